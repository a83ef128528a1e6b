// SPDX-License-Identifier: MIT
#include "orlune/adapters/youtube/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>

#include "orlune/adapters/youtube/reader_error.h"
#include "orlune/common/text.h"
#include "orlune/common/uri.h"

namespace orlune::adapters::youtube {

namespace {

// Room left behind a response body for parsers that read whole blocks.
constexpr std::size_t BODY_PADDING = 64;
// How long one wait for socket activity may last before the cancel flag is
// looked at again (curl_multi_wakeup usually ends the wait sooner).
constexpr int POLL_STEP_MS = 20;

// Setting up libcurl is a process-wide step, so constructors on several threads meet at this flag
// and only one of them runs it.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Redirects followed per request, as many as a browser meets on a consent or
// regional detour; a loop ends here.
constexpr int MAX_REDIRECTS = 5;

// One response as it arrives, and the limit of its body.
struct Transfer {
    // A reference, so the response must outlive the transfer; perform_once keeps both on its stack
    // until the handle is removed.
    HttpResponse& response;
    std::size_t max_body_bytes = 0;
    // Set by on_body, so that perform_once can tell its own abort from a real write error.
    bool too_large = false;
};

// Receives the body piece by piece, already decompressed, so the limit counts decompressed bytes
// and not those on the wire.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // The body never grows past the limit, so this subtraction cannot wrap, while adding the sizes
    // could. With a limit of 100 and 90 bytes held, a piece of 10 fits and one of 11 is refused
    // whole.
    if (bytes > transfer->max_body_bytes - transfer->response.body.size()) {
        // Returning less than was given makes libcurl end the transfer.
        transfer->too_large = true;
        return 0;
    }
    transfer->response.body.append(data, bytes);
    return bytes;
}

// Keeps the two headers the reader needs; names compare case-insensitively.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    HttpResponse* response = &static_cast<Transfer*>(user)->response;
    const size_t bytes = size * count;
    const std::string_view line(data, bytes);
    // Splits at the first colon only, since an HTTP date has colons of its own.
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        const std::string name = common::to_lower_ascii(line.substr(0, colon));
        const std::string value(common::trim_view(line.substr(colon + 1)));
        if (name == "date") {
            response->date = value;
        } else if (name == "retry-after") {
            response->retry_after = value;
        }
    } else if (line.rfind("HTTP/", 0) == 0) {
        // A new response after a redirect: forget the previous one's headers.
        response->date.clear();
        response->retry_after.clear();
    }
    // The full count is returned for ignored lines too; any other number would make libcurl fail
    // the transfer.
    return bytes;
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Whole units, rounded down: 8'000'000 gives "8 MB", 1'999'999 gives "1 MB" and 64'000 gives "64
// KB".
std::string size_text(std::size_t bytes) {
    if (bytes >= 1'000'000) {
        return std::to_string(bytes / 1'000'000) + " MB";
    }
    return std::to_string(bytes / 1'000) + " KB";
}

// Compares whole list entries, so "http" does not match within "https". For "https" in
// "http,https", the first entry ends at 4 and differs; the second starts at 5, has no comma after
// it, ends at the list's size of 10 and matches. Spaces are not trimmed, so the list must have
// none.
bool is_allowed_scheme(std::string_view scheme, std::string_view allowed) {
    std::size_t start = 0;
    while (start <= allowed.size()) {
        const std::size_t comma = std::min(allowed.find(',', start), allowed.size());
        if (allowed.substr(start, comma - start) == scheme) {
            return true;
        }
        start = comma + 1;
    }
    return false;
}

bool is_within(std::string_view host, std::string_view domain) {
    return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                              host[host.size() - domain.size() - 1] == '.');
}

}  // namespace

HttpBodyTooLarge::HttpBodyTooLarge(std::size_t limit)
    : ReaderError("YouTube sent more than " + size_text(limit) +
                  " in one answer, more than it ever sends; the answer was not read") {}

HttpRedirectRefused::HttpRedirectRefused(const std::string& host)
    : ReaderError("YouTube redirected the reader to another site (" + host +
                  "); the redirect was not followed") {}

struct HttpClient::Impl {
    HttpOptions options;
    CURLM* multi = nullptr;
    // Nothing sets this back to false, so a cancelled client stays cancelled.
    std::atomic<bool> cancel_requested{false};
    // Guards `multi` against a wakeup racing with destruction.
    std::mutex multi_lock;
};

// The multi handle lives as long as the client, which lets libcurl reuse connections between
// requests and redirect hops, though each hop has its own easy handle.
HttpClient::HttpClient(HttpOptions options) : _impl(std::make_unique<Impl>()) {
    global_init();
    _impl->options = std::move(options);
    _impl->multi = curl_multi_init();
    if (_impl->multi == nullptr) {
        throw ReaderError("Network failure: could not initialise libcurl");
    }
}

HttpClient::~HttpClient() {
    // Taken so that a wakeup already under way in cancel finishes before the handle goes.
    std::lock_guard lock(_impl->multi_lock);
    curl_multi_cleanup(_impl->multi);
    _impl->multi = nullptr;
}

void HttpClient::cancel() noexcept {
    // Stored before the wakeup, so that the loop in perform_once finds the flag set when its wait
    // ends.
    _impl->cancel_requested.store(true);
    std::lock_guard lock(_impl->multi_lock);
    if (_impl->multi != nullptr) {
        curl_multi_wakeup(_impl->multi);
    }
}

bool HttpClient::cancelled() const noexcept {
    return _impl->cancel_requested.load();
}

// Sends the request, then a changed copy of it for each redirect, until an answer is no redirect.
// The caller's request stays as it was, and time-outs and body limit apply to each hop separately.
HttpResponse HttpClient::perform(const HttpRequest& request) {
    // libcurl follows no redirect itself: each one is checked against the
    // allowed hosts first, so that no other site's answer is ever read.
    HttpRequest hop = request;
    for (int redirects = 0;; ++redirects) {
        std::string location;
        HttpResponse response = perform_once(hop, location);
        // A 3xx answer that names no target, such as a 304, goes back to the caller like any other
        // status.
        if (location.empty() || response.status < 300 || response.status >= 400) {
            return response;
        }
        // Checked after the answer came, so five redirects are followed with six requests in all,
        // and a sixth redirect throws.
        if (redirects == MAX_REDIRECTS) {
            throw ReaderError("Network failure: too many redirects");
        }
        // Must come before hop.url changes: this is the only check between a server's Location and
        // the next request.
        if (auto refused = refused_redirect(location, _impl->options)) {
            throw HttpRedirectRefused(*refused);
        }
        // As browsers do: 301, 302 and 303 turn a POST into a GET.
        if (hop.post && response.status <= 303) {
            hop.post = false;
            hop.body.clear();
        }
        hop.url = std::move(location);
    }
}

// Runs one transfer on a fresh easy handle, so no option leaks from one hop into the next. The
// handle must leave the multi handle on each way out after it was added, before its unique_ptr
// cleans it up.
HttpResponse HttpClient::perform_once(const HttpRequest& request, std::string& location) {
    if (cancelled()) {
        throw HttpCancelled();
    }
    HttpResponse response;
    Transfer transfer{response, request.max_body_bytes};
    // Declared before the easy handle, and so destroyed after it, because libcurl keeps a pointer
    // to this buffer.
    char error_text[CURL_ERROR_SIZE] = {};
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy) {
        throw ReaderError("Network failure: could not initialise libcurl");
    }
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const auto& header : request.headers) {
        // On failure append returns null and leaves the old list alone, so the unique_ptr still
        // owns and frees it. On success the result is usually the same head, so it is released
        // before the reset; a plain reset would free the list just grown.
        curl_slist* grown = curl_slist_append(headers.get(), header.c_str());
        if (grown == nullptr) {
            throw ReaderError("Network failure: out of memory");
        }
        (void)headers.release();
        headers.reset(grown);
    }

    CURL* h = easy.get();
    const auto& o = _impl->options;
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    // Keeps libcurl from using signals for its time-outs, which are unsafe in a program with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // A declared length over the limit ends the request before its body.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // every encoding libcurl decodes
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connect_timeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(o.request_timeout.count()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    // libcurl does not copy this list, so it has to live until the transfer is over.
    if (headers) {
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    }
    if (!request.cookie.empty()) {
        curl_easy_setopt(h, CURLOPT_COOKIE, request.cookie.c_str());
    }
    if (request.post) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // Not copied either: the body must stay unchanged during the transfer. The explicit size
        // below lets it contain zero bytes.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    }

    CURLM* multi = _impl->multi;
    if (curl_multi_add_handle(multi, h) != CURLM_OK) {
        throw ReaderError("Network failure: could not start the request");
    }
    CURLcode result = CURLE_OK;
    bool done = false;
    // Each round moves the transfer on, collects its result, looks at the cancel flag and only
    // then waits, so a finished request never waits for another step.
    while (!done) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            // Leaves through the common path below, which removes the handle and reports a network
            // failure.
            result = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == h) {
                result = message->data.result;
                done = true;
            }
        }
        if (done) {
            break;
        }
        if (cancelled()) {
            curl_multi_remove_handle(multi, h);
            throw HttpCancelled();
        }
        // A wakeup sent just before this call is not lost; it makes the poll return at once.
        curl_multi_poll(multi, nullptr, 0, POLL_STEP_MS, nullptr);
    }
    curl_multi_remove_handle(multi, h);
    // A cancel that arrives while the last bytes come in still wins over the finished answer.
    if (cancelled()) {
        throw HttpCancelled();
    }
    // Tested before the general failure, since an abort from on_body also arrives here as a
    // libcurl error. The second case is a declared length over the limit.
    if (transfer.too_large || result == CURLE_FILESIZE_EXCEEDED) {
        throw HttpBodyTooLarge(request.max_body_bytes);
    }
    if (result != CURLE_OK) {
        // The buffer has the more specific text but may be empty; then the general text for the
        // code is used.
        const std::string detail = error_text[0] != '\0' ? std::string(error_text)
                                                         : std::string(curl_easy_strerror(result));
        throw ReaderError("Network failure: " + detail);
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    char* effective = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK &&
        effective != nullptr) {
        response.effective_url = effective;
    }
    // libcurl gives the target as an absolute URL, with a relative Location already resolved,
    // which is the form refused_redirect needs.
    char* redirect = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect != nullptr) {
        location = redirect;
    }
    // Grows the capacity only: a body of 100 bytes still has size 100.
    response.body.reserve(response.body.size() + BODY_PADDING);
    return response;
}

std::optional<std::string> refused_redirect(std::string_view location, const HttpOptions& options) {
    const std::optional<common::UriParts> parts = common::split_uri(location);
    // A target without a host cannot be matched against the domains, so it is refused and named in
    // full. This also makes host.back() below valid.
    if (!parts || !parts->has_authority || parts->host.empty()) {
        return std::string(location);
    }
    std::string host = common::to_lower_ascii(parts->host);
    if (host.back() == '.') {
        host.pop_back();  // "youtube.com." is "youtube.com"
    }
    // Only the target's host is lowercased, so the configured domains must be in lower case. An
    // empty list allows no host.
    const bool host_allowed =
        std::any_of(options.redirect_domains.begin(), options.redirect_domains.end(),
                    [&](const std::string& d) { return is_within(host, d); });
    if (!host_allowed || parts->has_user_info ||
        !is_allowed_scheme(common::to_lower_ascii(parts->scheme), options.redirect_scheme)) {
        return host;
    }
    return std::nullopt;
}

std::string url_encode(std::string_view text) {
    // Upper-case digits, the form RFC 3986 recommends.
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // A plain char may be negative, and shifting it would then give an index outside HEX.
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            b == '-' || b == '.' || b == '_' || b == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            // High half first: a space, 0x20, becomes "%20", and the two UTF-8 bytes C3 A9 become
            // "%C3%A9".
            out.push_back(HEX[b >> 4]);
            out.push_back(HEX[b & 15]);
        }
    }
    return out;
}

}  // namespace orlune::adapters::youtube
