// SPDX-License-Identifier: MIT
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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/adapters/youtube/reader_error.h"

namespace orlune::adapters::youtube {

struct HttpOptions {
    std::chrono::milliseconds connect_timeout{10'000};
    std::chrono::milliseconds request_timeout{20'000};
    // Redirects are followed only to these schemes ("https" or "http,https").
    std::string redirect_scheme = "https";
    // ...and only to these hosts and their subdomains ("youtube.com" also
    // allows "www.youtube.com"). Empty: no redirect is followed.
    std::vector<std::string> redirect_domains{};
};

struct HttpRequest {
    std::string url;
    bool post = false;
    std::string body;
    std::vector<std::string> headers;  // "Name: value"
    std::string cookie;                // "name=value; ..." or empty
    // The most body bytes (after decompression) read; a longer body, also an
    // endless one, ends the request with HttpBodyTooLarge.
    std::size_t max_body_bytes = 8'000'000;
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

// Thrown by perform when the body is longer than the request allows.
class HttpBodyTooLarge : public ReaderError {
public:
    explicit HttpBodyTooLarge(std::size_t limit);
};

// Thrown by perform for a redirect to a host or scheme the options do not allow.
class HttpRedirectRefused : public ReaderError {
public:
    explicit HttpRedirectRefused(const std::string& host);
};

class HttpClient {
public:
    explicit HttpClient(HttpOptions options);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Runs one request, following up to five redirects within the allowed
    // hosts. Throws ReaderError "Network failure: <libcurl's text>" when no
    // response arrives, HttpBodyTooLarge, HttpRedirectRefused, HttpCancelled
    // after cancel. Any other HTTP status is a response. Owning thread.
    HttpResponse perform(const HttpRequest& request);

    // Makes the pending and every later perform end with HttpCancelled. Any
    // thread, any number of times.
    void cancel() noexcept;
    bool cancelled() const noexcept;

private:
    // One request without following its redirect; `location` gets the
    // redirect's target, when the response names one.
    HttpResponse perform_once(const HttpRequest& request, std::string& location);

    struct Impl;
    std::unique_ptr<Impl> _impl;
};

// Nothing when `options` allow a redirect to `location` (an absolute URL): a
// scheme they name, no user information, a host among their domains or under
// one of them. Otherwise the host (or the location, when it has none) to name
// in the refusal. Any thread.
std::optional<std::string> refused_redirect(std::string_view location, const HttpOptions& options);

// `text` with every byte outside A-Z a-z 0-9 - . _ ~ percent-encoded.
std::string url_encode(std::string_view text);

}  // namespace orlune::adapters::youtube
