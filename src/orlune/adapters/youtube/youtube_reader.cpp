// SPDX-License-Identifier: MIT
#include "orlune/adapters/youtube/youtube_reader.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <mutex>

#include "orlune/adapters/youtube/channel_page.h"
#include "orlune/adapters/youtube/chat_delivery.h"
#include "orlune/adapters/youtube/chat_response.h"
#include "orlune/adapters/youtube/http_client.h"
#include "orlune/adapters/youtube/polling_pace.h"
#include "orlune/adapters/youtube/reader_error.h"
#include "orlune/adapters/youtube/watch_page.h"
#include "orlune/chat_client/stream_links.h"
#include "orlune/chat_client/stream_state.h"
#include "orlune/common/json_text.h"
#include "orlune/common/text.h"
#include "orlune/common/uri.h"

namespace orlune::adapters::youtube {

namespace {

using Clock = std::chrono::steady_clock;

// The browser of this system's users: YouTube serves each its own page.
#ifdef _WIN32
constexpr const char* USER_AGENT =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/122.0.0.0 Safari/537.36";
#else
constexpr const char* USER_AGENT =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/122.0.0.0 Safari/537.36";
#endif
// Pre-set consent choice, so that visitors from the EU get the page itself.
constexpr const char* CONSENT_COOKIE = "SOCS=CAI";
// Ids of recently delivered items that are remembered for de-duplication;
// one response holds at most a few hundred items.
constexpr std::size_t RECENT_ID_CAPACITY = 5'000;
// The most one answer may carry, after decompression. Recorded watch pages
// are 0.54 to 1.94 MB (2021 to 2026): 16 MB leaves eight times that.
constexpr std::size_t MAX_WATCH_PAGE_BYTES = 16'000'000;
// A recorded chat response is about 3 KB of envelope and 1.5 to 2.8 KB per
// item (138 KB for 49 items); a busy chat brings a few hundred items per
// poll, well under 1 MB. 8 MB holds about 3,000 items of that size, and a
// line per item is cut to a few hundred characters, so one answer can never
// flood the log or speech.
constexpr std::size_t MAX_CHAT_RESPONSE_BYTES = 8'000'000;
// Redirects lead only to YouTube's and Google's own sites (a consent page on
// consent.youtube.com, a sign-in on accounts.google.com); the origin's own
// host also counts, so that a testing origin may redirect within itself.
constexpr std::string_view REDIRECT_DOMAINS[] = {"youtube.com", "google.com"};

HttpOptions http_options(const std::string& origin, const YouTubeReaderTimings& timings) {
    HttpOptions options{timings.connect_timeout, timings.request_timeout,
                        origin.rfind("http://", 0) == 0 ? "http,https" : "https"};
    options.redirect_domains.assign(std::begin(REDIRECT_DOMAINS), std::end(REDIRECT_DOMAINS));
    if (const auto parts = common::split_uri(origin); parts && !parts->host.empty()) {
        options.redirect_domains.push_back(common::to_lower_ascii(parts->host));
    }
    return options;
}

std::string http_failure_text(long status) {
    if (status == 404) {
        return TEXT_NOT_FOUND;
    }
    if (status == 429) {
        return TEXT_REFUSED;
    }
    return "YouTube answered with HTTP status " + std::to_string(status);
}

std::int64_t now_unix() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

class YouTubeLiveChatReader final : public chat_client::LiveChatReader {
public:
    YouTubeLiveChatReader(const std::string& origin, const chat_client::StreamLink& stream,
                          const YouTubeReaderTimings& timings)
        : _origin(origin), _timings(timings), _http(http_options(origin, timings)) {
        if (stream.site != chat_client::ChatSite::youtube) {
            throw ReaderError("\"" + stream.id + "\" is not a YouTube stream");
        }
        const HttpResponse response = stream.target == chat_client::StreamTarget::channel
                                          ? fetch_channel_stream(stream.id)
                                          : fetch_watch_page(stream.id);
        _page = parse_watch_page(response.body, response.effective_url);
        if (_followed.video_id.empty()) {
            _followed.video_id = stream.id;
        }
        if (_followed.title.empty()) {
            _followed.title = _page.title;
        }
        if (_followed.channel.empty()) {
            _followed.channel = _page.channel;
        }
        _continuation = _page.continuation;
        // On a run's first connection, items sent before this moment are the
        // backlog. The server's clock is used so that a wrong local clock
        // neither drops nor repeats messages.
        const auto server_now = parse_http_date(response.date);
        _delivery = ChatDelivery(
            RECENT_ID_CAPACITY,
            chat_client::ChatTimePoint(std::chrono::seconds(server_now.value_or(now_unix()))));
        _next_poll = Clock::now();
    }

    std::optional<chat_client::ChatResumePoint> resume_point() const override {
        return _delivery.resume_point();
    }

    void resume_from(const chat_client::ChatResumePoint& point) override {
        // The backlog of the new connection holds what was sent meanwhile;
        // what the previous connections delivered is recognised by its time
        // and id, both the service's own.
        _delivery = ChatDelivery(RECENT_ID_CAPACITY, point);
    }

    bool is_alive() override { return !_terminated.load() && !_ended.load(); }

    chat_client::FollowedStream followed() const override { return _followed; }

    bool stream_ended() const override { return _stream_over.load(); }

    chat_client::ChatBatch get() override {
        chat_client::ChatBatch batch;
        if (!is_alive() || Clock::now() < _next_poll) {
            // Not due yet: the worker asks again after its own short pause, so
            // a call never blocks for longer than one request.
            return batch;
        }
        HttpResponse response;
        try {
            response = _http.perform(poll_request());
        } catch (const HttpCancelled&) {
            return batch;
        }
        const auto received = Clock::now();
        if (response.status == 429 || response.status >= 500) {
            ++_failures;
            _next_poll =
                received + backoff_delay(_failures,
                                         parse_retry_after(response.retry_after, now_unix()),
                                         _timings);
            return batch;
        }
        if (response.status != 200) {
            _ended.store(true);
            throw ReaderError(api_failure_text(response));
        }
        _failures = 0;
        ChatResponse parsed = _parser.parse(response.body);
        if (parsed.error) {
            _ended.store(true);
            throw ReaderError(api_failure_text(response));
        }
        const bool ended = !parsed.has_contents || !parsed.continuation;
        if (ended) {
            // YouTube's own end of a chat: the stream is over.
            _stream_over.store(true);
            _ended.store(true);
        } else {
            _continuation = std::move(*parsed.continuation);
            _next_poll = received + poll_delay(parsed.timeout_ms, _timings);
        }
        batch = _delivery.take(std::move(parsed),
                               std::chrono::time_point_cast<std::chrono::microseconds>(
                                   chat_client::ChatTimePoint::clock::now()));
        return batch;
    }

    void terminate() override {
        _terminated.store(true);
        _http.cancel();
    }

private:
    HttpResponse fetch_page(const std::string& url) {
        HttpRequest request;
        request.url = url;
        request.headers = {std::string("User-Agent: ") + USER_AGENT, "Accept-Language: en"};
        request.cookie = CONSENT_COOKIE;
        request.max_body_bytes = MAX_WATCH_PAGE_BYTES;
        try {
            return _http.perform(request);
        } catch (const HttpCancelled&) {
            throw ReaderError("The chat reader was stopped");
        }
    }

    HttpResponse fetch_watch_page(const std::string& video_id) {
        // The id goes into the watch link unescaped: only a YouTube video ID
        // may reach it.
        if (!chat_client::is_video_id(video_id)) {
            throw ReaderError("\"" + video_id + "\" is not a YouTube video ID");
        }
        HttpResponse response = fetch_page(_origin + "/watch?v=" + video_id + "&hl=en");
        if (response.status != 200) {
            throw ReaderError(http_failure_text(response.status));
        }
        return response;
    }

    // The channel's "/live" address answers with the watch page of its live
    // stream, whose chat is then read from that same page; anything else
    // means the channel is not live now.
    HttpResponse fetch_channel_stream(const std::string& channel_path) {
        std::string path;
        if (channel_path.starts_with('@') &&
            chat_client::is_channel_handle(std::string_view(channel_path).substr(1))) {
            path = "@" + url_encode(std::string_view(channel_path).substr(1));
        } else if (channel_path.starts_with("channel/") &&
                   chat_client::is_channel_id(std::string_view(channel_path).substr(8))) {
            path = channel_path;
        } else {
            throw ReaderError("\"" + channel_path + "\" is not a YouTube channel");
        }
        HttpResponse response = fetch_page(_origin + "/" + path + "/live?hl=en");
        if (response.status == 404) {
            throw ReaderError(TEXT_CHANNEL_NOT_FOUND);
        }
        if (response.status != 200) {
            throw ReaderError(http_failure_text(response.status));
        }
        const ChannelLivePage live = read_channel_live_page(response.body, response.effective_url);
        if (!live.live) {
            const std::string name = live.channel.empty() ? channel_path : live.channel;
            throw chat_client::StreamNotLive(
                chat_client::waiting_for_live_text(name, live.scheduled));
        }
        _followed = {live.video_id, live.title, live.channel};
        return response;
    }

    HttpRequest poll_request() const {
        HttpRequest request;
        request.post = true;
        request.url = _origin + "/youtubei/v1/live_chat/get_live_chat?";
        if (!_page.api_key.empty()) {
            request.url += "key=" + url_encode(_page.api_key) + "&";
        }
        request.url += "prettyPrint=false";
        request.max_body_bytes = MAX_CHAT_RESPONSE_BYTES;
        std::string body = "{\"context\":{\"client\":{\"clientName\":";
        common::append_json_string(body, _page.client_name);
        body += ",\"clientVersion\":";
        common::append_json_string(body, _page.client_version);
        body += ",\"hl\":\"en\"";
        if (!_page.visitor_data.empty()) {
            body += ",\"visitorData\":";
            common::append_json_string(body, _page.visitor_data);
        }
        body += "}},\"continuation\":";
        common::append_json_string(body, _continuation);
        body += "}";
        request.body = std::move(body);
        request.headers = {
            "Content-Type: application/json",
            std::string("User-Agent: ") + USER_AGENT,
            "Accept-Language: en",
            "Origin: " + _origin,
            "X-Youtube-Client-Name: " + _page.client_name_id,
            "X-Youtube-Client-Version: " + _page.client_version,
        };
        if (!_page.visitor_data.empty()) {
            request.headers.push_back("X-Goog-Visitor-Id: " + _page.visitor_data);
        }
        return request;
    }

    // The text of a refused poll: the API's own message when the body has one.
    std::string api_failure_text(const HttpResponse& response) {
        std::string text = response.status == 200 ? std::string("YouTube ended the chat")
                                                  : http_failure_text(response.status);
        try {
            const ChatResponse parsed = _parser.parse(response.body);
            if (parsed.error && !parsed.error->message.empty()) {
                text += ": " + parsed.error->message;
            }
        } catch (const ReaderError&) {
            // Not an API error body; the status alone describes it.
        }
        return text;
    }

    const std::string _origin;
    const YouTubeReaderTimings _timings;
    HttpClient _http;
    WatchPage _page;
    // Worker-thread state.
    std::string _continuation;
    ChatDelivery _delivery{RECENT_ID_CAPACITY, chat_client::ChatTimePoint{}};
    Clock::time_point _next_poll{};
    int _failures = 0;
    ChatResponseParser _parser;
    // Read by is_alive from the worker, set by terminate from any thread.
    std::atomic<bool> _terminated{false};
    std::atomic<bool> _ended{false};
    std::atomic<bool> _stream_over{false};
    chat_client::FollowedStream _followed;
};

}  // namespace

chat_client::LiveChatReaderFactory make_youtube_reader_factory(std::string origin,
                                                               YouTubeReaderTimings timings) {
    while (!origin.empty() && origin.back() == '/') {
        origin.pop_back();
    }
    return [origin = std::move(origin), timings](const chat_client::StreamLink& stream) {
        return std::shared_ptr<chat_client::LiveChatReader>(
            std::make_shared<YouTubeLiveChatReader>(origin, stream, timings));
    };
}

std::optional<std::string> accepted_youtube_origin(std::string_view value) {
    const std::string text = common::trim(value);
    const std::optional<common::UriParts> parts = common::split_uri(text);
    // An origin is a scheme and a host with an optional port: no user
    // information, and nothing after the authority but one "/".
    if (!parts || !parts->has_authority || parts->has_user_info ||
        (!parts->rest.empty() && parts->rest != "/") || parts->host.empty() ||
        parts->authority.find_first_of(" \t\\") != std::string_view::npos ||
        (parts->host_form != common::HostForm::name &&
         parts->host_form != common::HostForm::ip_literal)) {
        return std::nullopt;
    }
    if (parts->port) {
        const std::string_view port = *parts->port;
        if (port.empty() || port.size() > 5 ||
            port.find_first_not_of("0123456789") != std::string_view::npos ||
            std::stoi(std::string(port)) > 65535) {
            return std::nullopt;
        }
    }
    const std::string scheme = common::to_lower_ascii(parts->scheme);
    const std::string authority = common::to_lower_ascii(parts->host_and_port);
    std::string host = common::to_lower_ascii(parts->host);
    if (parts->host_form == common::HostForm::ip_literal) {
        host = "[" + host + "]";
    }
    if (scheme == "https" || (scheme == "http" && common::is_loopback_host(host))) {
        return scheme + "://" + authority;
    }
    return std::nullopt;
}

std::string youtube_origin_from_environment() {
    if (const char* value = std::getenv(YOUTUBE_ORIGIN_VARIABLE)) {
        if (auto origin = accepted_youtube_origin(value)) {
            return *origin;
        }
    }
    return std::string(DEFAULT_YOUTUBE_ORIGIN);
}

}  // namespace orlune::adapters::youtube
