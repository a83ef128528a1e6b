#pragma once

// A small HTTP client over libcurl for the reader: one request at a time,
// verified TLS, compressed responses, time-outs, the usual proxy environment
// variables, no signal handlers, and a cancel that ends a pending request from
// another thread within a few tens of milliseconds.
//
// Threads: perform on one thread at a time (the reader's worker thread);
// cancel and cancelled on any thread.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace orlune::adapters::youtube {

struct HttpOptions {
    std::chrono::milliseconds connect_timeout{10'000};
    std::chrono::milliseconds request_timeout{20'000};
    // Redirects are followed only to this scheme ("https" or "http").
    std::string redirect_scheme = "https";
};

struct HttpRequest {
    std::string url;
    bool post = false;
    std::string body;
    std::vector<std::string> headers;  // "Name: value"
    std::string cookie;                // "name=value; ..." or empty
};

struct HttpResponse {
    long status = 0;
    // The body, with spare capacity at its end so a JSON parser may read past it.
    std::string body;
    std::string date;         // the Date header, or empty
    std::string retry_after;  // the Retry-After header, or empty
    std::string effective_url;
};

// Thrown by perform when cancel was called before or during the request.
class HttpCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "request cancelled"; }
};

class HttpClient {
public:
    explicit HttpClient(HttpOptions options);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Runs one request. Throws ReaderError "Network failure: <libcurl's text>"
    // when no response arrives, HttpCancelled after cancel. Any HTTP status is
    // a response. Owning thread.
    HttpResponse perform(const HttpRequest& request);

    // Makes the pending and every later perform end with HttpCancelled. Any
    // thread, any number of times.
    void cancel() noexcept;
    bool cancelled() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// `text` with every byte outside A-Z a-z 0-9 - . _ ~ percent-encoded.
std::string url_encode(std::string_view text);

}  // namespace orlune::adapters::youtube
