// SPDX-License-Identifier: MIT
#include "orlune/adapters/websocket/websocket_connector.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "orlune/adapters/websocket/system_roots.h"
#include "orlune/common/text.h"
#include "orlune/common/uri.h"
#include "orlune/zavro_client/zavro_protocol.h"

namespace orlune::adapters::websocket {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace ws = beast::websocket;
namespace http = beast::http;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using beast::error_code;
using zavro_client::WebSocketError;
using zavro_client::WebSocketFailure;
using zavro_client::WebSocketMessage;
using zavro_client::WebSocketOptions;

using PlainStream = ws::stream<beast::tcp_stream>;
using SecureStream = ws::stream<beast::ssl_stream<beast::tcp_stream>>;

// ---------------------------------------------------------------- the URI

struct Target {
    bool secure = false;
    std::string host;         // without IPv6 brackets, for resolving and TLS
    std::string port;         // decimal
    std::string host_header;  // host[:port] as the Host header shows it
    std::string path;         // path and query, at least "/"
    // The whole header value, empty when the URI names no user; start_upgrade then sends no
    // Authorization header.
    std::string authorization;
};

// Packs three bytes into 24 bits and writes them as four 6-bit digits, so "Man" becomes "TWFu".
std::string base64(std::string_view bytes) {
    static constexpr char ALPHABET[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size() - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) {
            out.push_back(ALPHABET[(v >> shift) & 0x3F]);
        }
    }
    // One byte left over gives two digits and "==", two give three digits and "=": "M" becomes
    // "TQ==" and "Ma" becomes "TWE=". The missing low bits count as zero.
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) {
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        out.push_back(ALPHABET[(v >> 18) & 0x3F]);
        out.push_back(ALPHABET[(v >> 12) & 0x3F]);
        out.push_back(i + 1 < bytes.size() ? ALPHABET[(v >> 6) & 0x3F] : '=');
        out.push_back('=');
    }
    return out;
}

// Never returns, so parse_target may use what it has just checked without an else branch.
[[noreturn]] void refuse_uri(const std::string& why) {
    throw WebSocketError(WebSocketFailure::invalid_uri, why);
}

Target parse_target(std::string_view uri) {
    Target target;
    const auto parts = common::split_uri(uri);
    const std::string scheme = parts ? common::to_lower_ascii(parts->scheme) : std::string();
    if (!parts || !parts->has_authority || (scheme != "ws" && scheme != "wss")) {
        refuse_uri("the URI is not a ws:// or wss:// URI");
    }
    target.secure = scheme == "wss";
    // The request target is the path and query; the fragment stays here.
    target.path = std::string(parts->rest.substr(0, parts->rest.find('#')));
    // A request target must begin with a slash: "?x=1#top" has lost its fragment above and becomes
    // "/?x=1" here, and an empty rest becomes "/".
    if (target.path.empty() || target.path.front() != '/') {
        target.path.insert(0, "/");
    }
    if (parts->has_user_info) {
        // Both parts are percent-decoded before they are joined and encoded, since the header
        // carries the real characters and not the URI's escapes. Without a password the colon
        // still follows the user.
        const std::string password =
            parts->password ? common::percent_decode(*parts->password) : std::string();
        target.authorization =
            "Basic " + base64(common::percent_decode(parts->user) + ":" + password);
    }
    if (parts->host_form == common::HostForm::unclosed_ip_literal) {
        refuse_uri("the URI has an unterminated IPv6 address");
    }
    if (parts->host_form == common::HostForm::text_after_ip_literal) {
        refuse_uri("the URI has text after its IPv6 address");
    }
    const std::string_view host = parts->host;
    if (host.empty()) {
        refuse_uri("the URI has no host name");
    }
    const std::string_view default_port = target.secure ? "443" : "80";
    std::string_view port = parts->port.value_or(std::string_view());
    if (port.empty()) {
        port = default_port;
    }
    // The length and digit checks come first, so that std::stoi gets one to five digits and can
    // neither throw nor overflow. 65535 passes; 0 and 65536 are refused.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos ||
        std::stoi(std::string(port)) == 0 || std::stoi(std::string(port)) > 65535) {
        refuse_uri("the URI has an invalid port");
    }
    target.host = std::string(host);
    target.port = std::string(port);
    // A host with a colon is an IPv6 address. The Host header needs its brackets back, or the
    // address would run into the port.
    const bool ipv6 = host.find(':') != std::string_view::npos;
    target.host_header = ipv6 ? "[" + target.host + "]" : target.host;
    // The scheme's own port is left out: 443 adds nothing to a wss host, while 9443 adds ":9443".
    if (port != default_port) {
        target.host_header += ":" + target.port;
    }
    return target;
}

// ---------------------------------------------------------------- the connection

// The read buffer keeps at most this much between messages.
constexpr std::size_t KEPT_READ_BUFFER = 1024 * 1024;

// "8 MiB" for whole mebibytes, else the byte count.
std::string describe_size(std::uint64_t bytes) {
    constexpr std::uint64_t MiB = 1024 * 1024;
    // The lower bound matters for 0, which would otherwise pass the remainder test and read "0
    // MiB". 262144 is below one mebibyte and reads "262144 bytes".
    if (bytes >= MiB && bytes % MiB == 0) {
        return std::to_string(bytes / MiB) + " MiB";
    }
    return std::to_string(bytes) + " bytes";
}

// OpenSSL's default paths (SSL_CERT_FILE and SSL_CERT_DIR among them), and
// the roots of the system's own store where OpenSSL does not read it.
void trust_system_roots(ssl::context& tls) {
    tls.set_default_verify_paths();
    // The store still belongs to the context, so it is not freed here.
    X509_STORE* store = SSL_CTX_get_cert_store(tls.native_handle());
    for (const std::string& der : system_root_certificates()) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
        // d2i_X509 moves the pointer it is given, hence the separate variable. It returns null for
        // bytes it cannot parse, and that certificate is skipped.
        X509* certificate = d2i_X509(nullptr, &bytes, static_cast<long>(der.size()));
        if (certificate != nullptr) {
            X509_STORE_add_cert(store, certificate);  // a duplicate is only refused
            // The store holds a reference of its own to what it accepted, so this one is released
            // whether or not the add succeeded.
            X509_free(certificate);
        }
    }
}

// A text waiting to be written, with the promise that send_text blocks on. The promise lives on
// the sender's stack: it must be settled exactly once and not touched afterwards.
struct Outgoing {
    std::string text;
    std::promise<void>* sent;
};

// One connection. Its I/O thread runs every Beast operation; other threads
// only post to it and meet it under _mutex (the inbox and the end state).
class BeastConnection final : public zavro_client::WebSocketConnection {
public:
    // Creates just one of the two streams and starts the I/O thread last, when the stream it will
    // work on exists. Nothing is connected until open is called.
    BeastConnection(Target target, WebSocketOptions options, WebSocketTimeouts timeouts)
        : _target(std::move(target)), _options(options), _timeouts(timeouts) {
        if (_target.secure) {
            trust_system_roots(_tls);
            _secure = std::make_unique<SecureStream>(_io, _tls);
        } else {
            _plain = std::make_unique<PlainStream>(_io);
        }
        _thread = std::thread([this] { _io.run(); });
    }

    // Handlers hold a bare this, so the I/O thread has to be joined before any member is
    // destroyed. close comes first, to give the closing handshake its limited time.
    ~BeastConnection() override {
        close();
        // Beast keeps its handshake timer armed after a refused upgrade; only
        // destroying the stream (on the I/O thread) disarms it, so that run returns.
        net::post(_io, [this] {
            force_close();
            _plain.reset();
            _secure.reset();
        });
        // While the work guard is held, run never returns and the join would hang. Without it, run
        // returns once the last pending handler is done.
        _work.reset();
        _thread.join();
    }

    // Runs the opening steps and waits for them. Caller's thread.
    void open() {
        // The I/O thread settles this local promise through _open_promise, and get keeps the stack
        // frame alive until then. A failure in any opening step is rethrown here as the
        // WebSocketError given to fail_open.
        std::promise<void> opened;
        auto result = opened.get_future();
        net::post(_io, [this, &opened] {
            _open_promise = &opened;
            on_start();
        });
        result.get();
    }

    // Blocks until the frame is written or has failed, and throws in the second case. It must not
    // run on the I/O thread, which would then wait for itself. A connection that ends after the
    // first check is still noticed, because write_next fails the queued item.
    void send_text(std::string_view text) override {
        throw_if_ended();
        std::promise<void> sent;
        auto result = sent.get_future();
        net::post(_io, [this, text = std::string(text), &sent] {
            _outbox.push_back(Outgoing{text, &sent});
            write_next();
        });
        result.get();
    }

    // Queued messages come before the end: what arrived before a connection broke is still handed
    // out, and only an empty inbox makes this throw. A timeout of zero polls, and nothing is
    // returned when no message came in time.
    std::optional<WebSocketMessage> receive(std::chrono::milliseconds timeout) override {
        std::unique_lock lock(_mutex);
        _changed.wait_for(lock, timeout, [this] { return !_inbox.empty() || _ended; });
        if (!_inbox.empty()) {
            WebSocketMessage message = std::move(_inbox.front());
            _inbox.pop_front();
            _queued_bytes -= message.data.size();
            // The flag is cleared under the lock, so one pause leads to one new read; Beast allows
            // only one at a time. If the queue is still over its byte limit, on_read pauses again
            // after the next message.
            if (_read_paused) {
                _read_paused = false;
                net::post(_io, [this] { read_next(); });
            }
            return message;
        }
        if (_ended) {
            throw *_ended;
        }
        return std::nullopt;
    }

    // Returns without waiting for the ping to be sent, and a failed ping is not reported here.
    void ping() override {
        throw_if_ended();
        net::post(_io, [this] { on_ping(); });
    }

    // Only the first call posts the closing, but each call waits until it is done. The I/O thread
    // forces the end after _timeouts.close; the extra second lets it say so before this wait gives
    // up. Like send_text, it must not be called on the I/O thread.
    void close() noexcept override {
        std::unique_lock lock(_mutex);
        if (!_close_requested) {
            _close_requested = true;
            net::post(_io, [this] { on_close(); });
        }
        _changed.wait_for(lock, _timeouts.close + std::chrono::seconds(1),
                          [this] { return _closed; });
    }

private:
    // Runs a step on whichever stream this connection has; none once destroyed.
    template <class Step>
    void with_stream(Step&& step) {
        // The two streams have different types, so a step is a generic lambda that must compile
        // for both.
        if (_secure) {
            step(*_secure);
        } else if (_plain) {
            step(*_plain);
        }
    }

    // The recorded error goes first, so that a caller learns why the connection ended rather than
    // just that it is closing.
    void throw_if_ended() {
        std::lock_guard lock(_mutex);
        if (_ended) {
            throw *_ended;
        }
        if (_close_requested) {
            throw WebSocketError(WebSocketFailure::normal_close, "the connection is closing");
        }
    }

    // --- opening, each step on the I/O thread

    void on_start() {
        // This timer covers name resolution only. Connecting and the TLS handshake share a second
        // period of _timeouts.open, and the upgrade gets a third, so opening may take longer than
        // one period.
        _timer.expires_after(_timeouts.open);
        // A cancelled timer also calls its handler, with an error set; only a real expiry may
        // cancel the resolver.
        _timer.async_wait([this](error_code ec) {
            if (!ec) {
                _resolver.cancel();
            }
        });
        _resolver.async_resolve(_target.host, _target.port,
                                [this](error_code ec, tcp::resolver::results_type results) {
                                    on_resolve(ec, std::move(results));
                                });
    }

    void on_resolve(error_code ec, tcp::resolver::results_type results) {
        _timer.cancel();
        if (ec) {
            return fail_open("resolve: " + ec.message());
        }
        with_stream([&](auto& stream) {
            auto& tcp_stream = beast::get_lowest_layer(stream);
            // Set once for both the connect and the TLS handshake; it stays in force until
            // start_upgrade lifts it.
            tcp_stream.expires_after(_timeouts.open);
            tcp_stream.async_connect(results, [this](error_code connect_ec, const tcp::endpoint&) {
                on_connect(connect_ec);
            });
        });
    }

    void on_connect(error_code ec) {
        if (ec) {
            return fail_open("connect: " + ec.message());
        }
        if (!_secure) {
            return start_upgrade(*_plain);
        }
        auto& tls = _secure->next_layer();
        error_code ip_ec;
        // The address itself is not used. The call only tells the two kinds of host apart: ip_ec
        // stays clear for a literal such as ::1 and is set for a name.
        net::ip::make_address(_target.host, ip_ec);
        // SNI carries host names only, never address literals.
        if (ip_ec && !SSL_set_tlsext_host_name(tls.native_handle(), _target.host.c_str())) {
            return fail_open("TLS: the host name cannot be sent");
        }
        // A client that does not ask for verify_peer completes the handshake with any certificate.
        // This demands a chain to a trusted root, and the callback below a certificate issued for
        // this host; both must be set before the handshake starts.
        tls.set_verify_mode(ssl::verify_peer);
        tls.set_verify_callback(ssl::host_name_verification(_target.host));
        tls.async_handshake(ssl::stream_base::client,
                            [this](error_code tls_ec) { on_tls_handshake(tls_ec); });
    }

    void on_tls_handshake(error_code ec) {
        if (ec) {
            return fail_open("TLS handshake: " + ec.message());
        }
        start_upgrade(*_secure);
    }

    template <class Stream>
    void start_upgrade(Stream& stream) {
        // The websocket stream has timeouts of its own. The deadline left from connecting has to
        // go, or it would later cut off a working connection.
        beast::get_lowest_layer(stream).expires_never();
        ws::stream_base::timeout timeout{};
        timeout.handshake_timeout = _timeouts.open;
        // A silent connection is not ended from here and no pings are sent by themselves; whoever
        // uses the connection decides when to call ping.
        timeout.idle_timeout = ws::stream_base::none();
        timeout.keep_alive_pings = false;
        stream.set_option(timeout);
        stream.set_option(ws::stream_base::decorator(
            [authorization = _target.authorization](ws::request_type& request) {
                request.set(http::field::user_agent, "Orlune");
                if (!authorization.empty()) {
                    request.set(http::field::authorization, authorization);
                }
            }));
        // Zero lifts Beast's limit on the size of an incoming message.
        stream.read_message_max(_options.max_message_size.value_or(0));
        // The answer is kept in a member because it must outlive this call, and because on_upgrade
        // reads the status and body of a refusal from it.
        stream.async_handshake(_response, _target.host_header, _target.path,
                               [this](error_code ec) { on_upgrade(ec); });
    }

    void on_upgrade(error_code ec) {
        if (ec == ws::error::upgrade_declined) {
            return fail_open(WebSocketError(WebSocketFailure::handshake_refused,
                                            "server rejected WebSocket connection: HTTP " +
                                                std::to_string(_response.result_int()),
                                            std::string(_response.reason()), _response.body()));
        }
        if (ec) {
            return fail_open("WebSocket handshake: " + ec.message());
        }
        _open = true;
        _open_promise->set_value();
        read_next();
    }

    void fail_open(const std::string& message) {
        fail_open(WebSocketError(WebSocketFailure::other, message));
    }

    // Every failed opening step ends here. _closed stays unset, so the destructor's close still
    // goes through on_close, which finds _open false and marks the end without a handshake.
    void fail_open(const WebSocketError& error) {
        force_close();
        {
            std::lock_guard lock(_mutex);
            _ended = error;
        }
        // Settled last: the promise is on the stack of open, which may be gone as soon as its
        // caller wakes.
        _open_promise->set_exception(std::make_exception_ptr(error));
    }

    // --- reading

    void read_next() {
        // One read runs at a time, started by on_upgrade, by on_read after each message, or by
        // receive after a pause. Beast handles incoming pings and close frames during a read, so
        // they wait while reading is paused.
        if (_io_ended) {
            return;
        }
        with_stream([&](auto& stream) {
            stream.async_read(_read_buffer, [this](error_code ec, std::size_t) { on_read(ec); });
        });
    }

    void on_read(error_code ec) {
        if (ec) {
            return end_connection(ec);
        }
        WebSocketMessage message;
        with_stream([&](auto& stream) { message.binary = stream.got_binary(); });
        message.data = beast::buffers_to_string(_read_buffer.data());
        _read_buffer.clear();
        // Clearing keeps the capacity, so one 5 MiB message would otherwise hold 5 MiB for as long
        // as the connection lasts.
        if (_read_buffer.capacity() > KEPT_READ_BUFFER) {
            _read_buffer.shrink_to_fit();  // one large clip does not stay resident
        }
        bool go_on = true;
        {
            std::lock_guard lock(_mutex);
            // Counted before the move, which would leave no reliable size. The limits are checked
            // after the message is queued, so the last one may overshoot: with a limit of 100
            // bytes and 90 queued, 50 more make 140 and then reading pauses.
            _queued_bytes += message.data.size();
            _inbox.push_back(std::move(message));
            // A full queue pauses reading until receive takes a message.
            if (_inbox.size() >= _options.max_queued_messages ||
                _queued_bytes >= _options.max_queued_bytes) {
                // Set under the same lock as the push. Otherwise receive could empty the inbox
                // before seeing the flag, and nobody would start the next read.
                _read_paused = true;
                go_on = false;
            }
        }
        _changed.notify_all();
        if (go_on) {
            read_next();
        }
    }

    WebSocketError describe_end(error_code ec) {
        // Checked first, because closing from this side makes the pending read fail with an error
        // that says nothing useful.
        if (_close_started) {
            return WebSocketError(WebSocketFailure::normal_close, "the connection was closed");
        }
        if (ec == ws::error::closed) {
            ws::close_reason reason;
            with_stream([&](auto& stream) { reason = stream.reason(); });
            const auto code = reason.code;
            // A close frame without a code, 1000 and 1001 count as a normal end. Others, such as
            // 1011, are reported with their number and the service's reason, if it gave one.
            if (code == ws::close_code::none || code == ws::close_code::normal ||
                code == ws::close_code::going_away) {
                return WebSocketError(WebSocketFailure::normal_close,
                                      "the service closed the connection");
            }
            std::string text = "the service closed the connection with code " +
                               std::to_string(static_cast<unsigned>(code));
            if (!reason.reason.empty()) {
                text += ": " + std::string(reason.reason.data(), reason.reason.size());
            }
            return WebSocketError(WebSocketFailure::other, text);
        }
        if (ec == ws::error::message_too_big && _options.max_message_size) {
            return WebSocketError(WebSocketFailure::other,
                                  "the service sent a message larger than " +
                                      describe_size(*_options.max_message_size) +
                                      ", the limit for one message");
        }
        return WebSocketError(WebSocketFailure::other, "connection lost: " + ec.message());
    }

    void end_connection(error_code ec) {
        const WebSocketError error = describe_end(ec);
        force_close();
        {
            std::lock_guard lock(_mutex);
            // The first recorded reason stays. _closed is set in either case, so a waiting close
            // returns too.
            if (!_ended) {
                _ended = error;
            }
            _closed = true;
        }
        _changed.notify_all();
    }

    // --- writing, one text frame at a time; pings beside them

    void write_next() {
        // Safe to call at any time: after a push, after a write and on closing. A write in
        // progress is left alone even when closing, since its text is still in use; on_write then
        // calls here again and the rest is dealt with.
        if (_writing || _outbox.empty()) {
            return;
        }
        if (_close_started || _io_ended) {
            const WebSocketError error =
                _close_started
                    ? WebSocketError(WebSocketFailure::normal_close, "the connection was closed")
                    : ended_error();
            // Each waiting send_text is woken with the error, so no sender stays blocked on a
            // connection that will write nothing more.
            for (Outgoing& item : _outbox) {
                item.sent->set_exception(std::make_exception_ptr(error));
            }
            _outbox.clear();
            return;
        }
        _writing = true;
        with_stream([&](auto& stream) {
            stream.text(true);
            // The buffer only points at the text. Adding to the back of a deque does not move its
            // elements, so senders may queue more while this one is written.
            stream.async_write(net::buffer(_outbox.front().text),
                               [this](error_code ec, std::size_t) { on_write(ec); });
        });
    }

    void on_write(error_code ec) {
        _writing = false;
        // The front is the item just written, and it must leave the queue before write_next looks
        // for the next one.
        Outgoing item = std::move(_outbox.front());
        _outbox.pop_front();
        if (ec) {
            // A send cut short because the connection ended (the socket is
            // closed when a read fails) tells why it ended, not that it was cut.
            const WebSocketError error =
                _close_started
                    ? WebSocketError(WebSocketFailure::normal_close, "the connection was closed")
                : _io_ended ? ended_error()
                            : WebSocketError(WebSocketFailure::other, "send: " + ec.message());
            item.sent->set_exception(std::make_exception_ptr(error));
        } else {
            item.sent->set_value();
        }
        write_next();
    }

    WebSocketError ended_error() {
        // Takes _mutex, so it must not be called with the lock held. The fallback covers an end
        // that is marked in _io_ended but has no error in _ended yet.
        std::lock_guard lock(_mutex);
        return _ended ? *_ended
                      : WebSocketError(WebSocketFailure::other, "the connection has ended");
    }

    void on_ping() {
        // Beast allows one ping at a time, so a second request during the first is dropped. The
        // ping's own error is ignored.
        if (_ping_pending || _close_started || _io_ended || !_open) {
            return;
        }
        _ping_pending = true;
        with_stream([&](auto& stream) {
            stream.async_ping({}, [this](error_code) { _ping_pending = false; });
        });
    }

    // --- closing

    void on_close() {
        // Without a finished upgrade, or with the socket already shut, there is nobody to shake
        // hands with, and the waiting close is released at once.
        if (!_open || _io_ended) {
            force_close();
            mark_closed();
            return;
        }
        // Set before the handshake begins, so that reads and writes it cuts short are reported as
        // a normal close.
        _close_started = true;
        _close_timer.expires_after(_timeouts.close);
        // A service that never answers would keep async_close waiting. Shutting the socket makes
        // it finish with an error, and its handler then marks the end.
        _close_timer.async_wait([this](error_code ec) {
            if (!ec) {
                force_close();
            }
        });
        with_stream([&](auto& stream) {
            stream.async_close(ws::close_code::normal, [this](error_code) {
                _close_timer.cancel();
                force_close();
                mark_closed();
            });
        });
        write_next();  // fails whatever still waits to be sent
    }

    void mark_closed() {
        {
            std::lock_guard lock(_mutex);
            // An earlier error is kept, so receive goes on giving the original cause after a
            // close.
            if (!_ended) {
                _ended =
                    WebSocketError(WebSocketFailure::normal_close, "the connection was closed");
            }
            _closed = true;
        }
        _changed.notify_all();
    }

    // Shuts the socket and every timer; pending operations end with errors.
    void force_close() {
        // May run more than once, since cancelling an idle timer or closing a closed socket does
        // nothing. It belongs on the I/O thread, as the streams are not made for use from several
        // threads.
        _io_ended = true;
        _timer.cancel();
        _close_timer.cancel();
        _resolver.cancel();
        with_stream([](auto& stream) {
            error_code ignored;
            beast::get_lowest_layer(stream).socket().close(ignored);
        });
    }

    const Target _target;
    const WebSocketOptions _options;
    const WebSocketTimeouts _timeouts;

    // Declared before the streams: they must be destroyed first.
    net::io_context _io;
    net::executor_work_guard<net::io_context::executor_type> _work{_io.get_executor()};
    ssl::context _tls{ssl::context::tls_client};
    tcp::resolver _resolver{_io};
    net::steady_timer _timer{_io};
    net::steady_timer _close_timer{_io};
    // Pointers, so that the constructor can choose one and the destructor can drop it on the I/O
    // thread before the join.
    std::unique_ptr<PlainStream> _plain;
    std::unique_ptr<SecureStream> _secure;
    // Started in the constructor's body, when the members declared below it are initialised as
    // well.
    std::thread _thread;

    // I/O thread only.
    std::promise<void>* _open_promise = nullptr;
    ws::response_type _response;
    beast::flat_buffer _read_buffer;
    std::deque<Outgoing> _outbox;
    // Set when the upgrade succeeds and not cleared afterwards; whether the socket is still usable
    // is told by _io_ended.
    bool _open = false;
    bool _writing = false;
    bool _ping_pending = false;
    bool _close_started = false;
    bool _io_ended = false;

    // Shared, under _mutex.
    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<WebSocketMessage> _inbox;
    std::size_t _queued_bytes = 0;  // of the messages in _inbox
    // What receive, send_text and ping throw once the connection is over; empty while it lasts.
    std::optional<WebSocketError> _ended;
    bool _read_paused = false;
    // Set by the thread that calls close, while _closed below is set by the I/O thread when the
    // end is reached.
    bool _close_requested = false;
    bool _closed = false;
};

}  // namespace

zavro_client::WebSocketConnector make_websocket_connector(WebSocketTimeouts timeouts) {
    // Each call makes a connection with its own I/O thread and blocks until it is open. A bad URI
    // throws before any thread starts; when opening fails, the error leaves through here and the
    // last reference goes, which joins the thread.
    return [timeouts](const std::string& uri, const WebSocketOptions& options)
               -> std::shared_ptr<zavro_client::WebSocketConnection> {
        auto connection =
            std::make_shared<BeastConnection>(parse_target(common::trim(uri)), options, timeouts);
        connection->open();
        return connection;
    };
}

}  // namespace orlune::adapters::websocket
