#include "orlune/adapters/youtube/http_client.h"

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <stdexcept>

#include "orlune/adapters/youtube/reader_error.h"
#include "orlune/common/text.h"

namespace orlune::adapters::youtube {

namespace {

// Room left behind a response body for parsers that read whole blocks.
constexpr std::size_t BODY_PADDING = 64;
// How long one wait for socket activity may last before the cancel flag is
// looked at again (curl_multi_wakeup usually ends the wait sooner).
constexpr int POLL_STEP_MS = 20;

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* response = static_cast<HttpResponse*>(user);
    const size_t bytes = size * count;
    response->body.append(data, bytes);
    return bytes;
}

// Keeps the two headers the reader needs; names compare case-insensitively.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* response = static_cast<HttpResponse*>(user);
    const size_t bytes = size * count;
    const std::string_view line(data, bytes);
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
    return bytes;
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

struct HttpClient::Impl {
    HttpOptions options;
    CURLM* multi = nullptr;
    std::atomic<bool> cancel_requested{false};
    // Guards `multi` against a wakeup racing with destruction.
    std::mutex multi_lock;
};

HttpClient::HttpClient(HttpOptions options) : impl_(std::make_unique<Impl>()) {
    global_init();
    impl_->options = std::move(options);
    impl_->multi = curl_multi_init();
    if (impl_->multi == nullptr) {
        throw ReaderError("Network failure: could not initialise libcurl");
    }
}

HttpClient::~HttpClient() {
    std::lock_guard lock(impl_->multi_lock);
    curl_multi_cleanup(impl_->multi);
    impl_->multi = nullptr;
}

void HttpClient::cancel() noexcept {
    impl_->cancel_requested.store(true);
    std::lock_guard lock(impl_->multi_lock);
    if (impl_->multi != nullptr) {
        curl_multi_wakeup(impl_->multi);
    }
}

bool HttpClient::cancelled() const noexcept {
    return impl_->cancel_requested.load();
}

HttpResponse HttpClient::perform(const HttpRequest& request) {
    if (cancelled()) {
        throw HttpCancelled();
    }
    HttpResponse response;
    char error_text[CURL_ERROR_SIZE] = {};
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy) {
        throw ReaderError("Network failure: could not initialise libcurl");
    }
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const auto& header : request.headers) {
        curl_slist* grown = curl_slist_append(headers.get(), header.c_str());
        if (grown == nullptr) {
            throw ReaderError("Network failure: out of memory");
        }
        (void)headers.release();
        headers.reset(grown);
    }

    CURL* h = easy.get();
    const auto& o = impl_->options;
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, o.redirect_scheme.c_str());
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // every encoding libcurl decodes
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connect_timeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(o.request_timeout.count()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &response);
    if (headers) {
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    }
    if (!request.cookie.empty()) {
        curl_easy_setopt(h, CURLOPT_COOKIE, request.cookie.c_str());
    }
    if (request.post) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    }

    CURLM* multi = impl_->multi;
    if (curl_multi_add_handle(multi, h) != CURLM_OK) {
        throw ReaderError("Network failure: could not start the request");
    }
    CURLcode result = CURLE_OK;
    bool done = false;
    while (!done) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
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
        curl_multi_poll(multi, nullptr, 0, POLL_STEP_MS, nullptr);
    }
    curl_multi_remove_handle(multi, h);
    if (cancelled()) {
        throw HttpCancelled();
    }
    if (result != CURLE_OK) {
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
    response.body.reserve(response.body.size() + BODY_PADDING);
    return response;
}

std::string url_encode(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            b == '-' || b == '.' || b == '_' || b == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(HEX[b >> 4]);
            out.push_back(HEX[b & 15]);
        }
    }
    return out;
}

}  // namespace orlune::adapters::youtube
