// SPDX-License-Identifier: MIT
#include "orlune/adapters/websocket/websocket_connector.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/fake_aggregor_process.h"

namespace orlune::adapters::websocket {
namespace {

using namespace std::chrono_literals;
using test_support::FakeAggregor;
using test_support::LogLine;
using zavro_client::WebSocketConnection;
using zavro_client::WebSocketError;
using zavro_client::WebSocketFailure;
using zavro_client::WebSocketMessage;
using zavro_client::WebSocketOptions;

std::shared_ptr<WebSocketConnection> connect(const std::string& uri,
                                             WebSocketOptions options = {}) {
    return make_websocket_connector()(uri, options);
}

// The failure that opening the URI gives; fails the test when it opens.
WebSocketError open_failure(const std::string& uri) {
    try {
        connect(uri);
    } catch (const WebSocketError& error) {
        return error;
    }
    ADD_FAILURE() << "opened " << uri;
    return WebSocketError(WebSocketFailure::other, "opened");
}

// Sends a speech request whose text steers the fake aggregor's answer.
void request(WebSocketConnection& connection, std::string_view steer, std::string_view id = "1") {
    connection.send_text(std::string(R"({"user": 4, "request": "Anna: )") + std::string(steer) +
                         R"(", "id": ")" + std::string(id) + "\"}");
}

WebSocketMessage receive_one(WebSocketConnection& connection) {
    auto message = connection.receive(5s);
    if (!message) {
        ADD_FAILURE() << "nothing received";
        return {};
    }
    return *message;
}

TEST(WebSocketConnector, TextAndBinaryMessagesTravelBothWays) {
    FakeAggregor aggregor({"--voices", R"(["Anna"])"});
    auto connection = connect(aggregor.uri());
    connection->send_text(R"({"user": 4})");
    const WebSocketMessage voices = receive_one(*connection);
    EXPECT_FALSE(voices.binary);
    EXPECT_EQ(voices.data, R"({"voices": ["Anna"]})");

    request(*connection, "hi \\u00e9");
    const WebSocketMessage frame = receive_one(*connection);
    EXPECT_TRUE(frame.binary);
    EXPECT_EQ(frame.data, std::string("\x05\x00q_1_xAnna: hi \xC3\xA9", 18));
    connection->close();
    connection->close();
    EXPECT_TRUE(aggregor.wait_for_log([](const auto& log) {
        return !log.empty() && log.back()[1] == "closed" && log.back()[2] == "1000";
    }));
}

TEST(WebSocketConnector, UserInformationIsSentAsDecodedBasicAuthentication) {
    FakeAggregor aggregor;
    // "anna:p@ss word:x" in base64.
    connect(aggregor.uri("anna:p%40ss%20word:x@"))->close();
    connect(aggregor.uri("%41nna@"))->close();
    const auto opens = aggregor.events("open");
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0][3], "Basic YW5uYTpwQHNzIHdvcmQ6eA==");
    EXPECT_EQ(opens[1][3], "Basic QW5uYTo=");
}

TEST(WebSocketConnector, UnusableUrisAreRefusedWithoutShowingThePassword) {
    const std::string uris[] = {"ws://anna:secret@/path", "ws://anna:secret@host:99999/",
                                "http://anna:secret@host/", "ws://anna:secret@[::1/"};
    for (const std::string& uri : uris) {
        const WebSocketError error = open_failure(uri);
        EXPECT_EQ(error.kind(), WebSocketFailure::invalid_uri) << uri << ": " << error.what();
        EXPECT_EQ(std::string(error.what()).find("secret"), std::string::npos) << error.what();
    }
}

TEST(WebSocketConnector, RefusedHandshakeCarriesStatusReasonAndBody) {
    FakeAggregor aggregor({"--connections", "refuse", "--refuse-status", "403", "--refuse-reason",
                           "Not Today", "--refuse-body", "  go away \xFF\n"});
    const WebSocketError error = open_failure(aggregor.uri());
    EXPECT_EQ(error.kind(), WebSocketFailure::handshake_refused);
    EXPECT_EQ(std::string(error.what()), "server rejected WebSocket connection: HTTP 403");
    EXPECT_EQ(error.reason_phrase(), "Not Today");
    EXPECT_EQ(error.body(), "  go away \xFF\n");
}

TEST(WebSocketConnector, RefusedPortIsAnOtherFailure) {
    const WebSocketError error =
        open_failure("ws://127.0.0.1:" + std::to_string(test_support::unused_port()) + "/");
    EXPECT_EQ(error.kind(), WebSocketFailure::other);
    EXPECT_NE(std::string(error.what()).find("connect"), std::string::npos) << error.what();
}

TEST(WebSocketConnector, EndingsAreToldApart) {
    struct Case {
        std::string steer;
        WebSocketFailure kind;
        std::string text;
    };
    const Case cases[] = {
        {"!close", WebSocketFailure::normal_close, "the service closed the connection"},
        {"!close-1011", WebSocketFailure::other,
         "the service closed the connection with code 1011: internal error"},
        {"!drop", WebSocketFailure::other, "connection lost: "},
    };
    for (const Case& c : cases) {
        FakeAggregor aggregor;
        auto connection = connect(aggregor.uri());
        request(*connection, c.steer);
        try {
            connection->receive(5s);
            ADD_FAILURE() << c.steer << ": the connection did not end";
        } catch (const WebSocketError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.steer;
            EXPECT_TRUE(std::string(error.what()).starts_with(c.text)) << error.what();
        }
        EXPECT_THROW(connection->send_text("{}"), WebSocketError) << c.steer;
    }
}

TEST(WebSocketConnector, ReceiveTimesOutAndPingsReachTheService) {
    FakeAggregor aggregor;
    auto connection = connect(aggregor.uri());
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(connection->receive(150ms));
    const auto waited = std::chrono::steady_clock::now() - begin;
    EXPECT_GE(waited, 140ms);
    EXPECT_LT(waited, 1s);
    connection->ping();
    EXPECT_TRUE(aggregor.wait_for_log(
        [](const auto& log) { return !log.empty() && log.back()[1] == "ping"; }));
}

TEST(WebSocketConnector, CloseFromAnotherThreadEndsAWaitingReceive) {
    FakeAggregor aggregor;
    auto connection = connect(aggregor.uri());
    std::thread closer([&] {
        std::this_thread::sleep_for(100ms);
        connection->close();
    });
    const auto begin = std::chrono::steady_clock::now();
    try {
        connection->receive(10s);
        ADD_FAILURE() << "receive returned";
    } catch (const WebSocketError& error) {
        EXPECT_EQ(error.kind(), WebSocketFailure::normal_close) << error.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 3s);
    closer.join();
    connection->close();
}

TEST(WebSocketConnector, LargeMessagesAndFullQueuesLoseNothing) {
    FakeAggregor aggregor;
    WebSocketOptions options;
    options.max_queued_messages = 8;
    auto connection = connect(aggregor.uri(), options);
    request(*connection, "!big 20000000");
    EXPECT_EQ(receive_one(*connection).data.size(), 7u + 20000000u);

    request(*connection, "!flood 40");
    std::this_thread::sleep_for(200ms);  // lets the queue fill and reading pause
    for (int i = 1; i <= 40; ++i) {
        EXPECT_EQ(receive_one(*connection).data, "{\"status\": \"" + std::to_string(i) + "\"}");
    }
}

TEST(WebSocketConnector, AQueueFullInBytesPausesReadingAndLosesNothing) {
    FakeAggregor aggregor;
    WebSocketOptions options;
    options.max_queued_bytes = 1024 * 1024;
    auto connection = connect(aggregor.uri(), options);
    // 40 messages of about 200 KB: reading pauses after the first five or so.
    request(*connection, "!storm 40 200000");
    std::this_thread::sleep_for(300ms);
    for (int i = 1; i <= 40; ++i) {
        const WebSocketMessage message = receive_one(*connection);
        ASSERT_FALSE(message.binary) << i;
        EXPECT_TRUE(message.data.starts_with(i % 2 ? "{\"voices\": [\"v" + std::to_string(i)
                                                   : "{\"status\": \"" + std::to_string(i)))
            << i;
    }
    EXPECT_TRUE(receive_one(*connection).binary) << "the storm's clip comes last";
}

TEST(WebSocketConnector, AMessageOverTheLimitEndsTheConnectionOnItsHeader) {
    FakeAggregor aggregor;
    WebSocketOptions options;
    options.max_message_size = 1024 * 1024;
    auto connection = connect(aggregor.uri(), options);
    request(*connection, "!big 1048000");  // with its 7 bytes of metadata: under the limit
    EXPECT_EQ(receive_one(*connection).data.size(), 1048007u);
    // A header that claims 4 GiB, and only 16 bytes of payload behind it.
    request(*connection, "!stall 4294967296", "2");
    try {
        connection->receive(5s);
        ADD_FAILURE() << "the connection did not end";
    } catch (const WebSocketError& error) {
        EXPECT_EQ(error.kind(), WebSocketFailure::other);
        EXPECT_EQ(std::string(error.what()),
                  "the service sent a message larger than 1 MiB, the limit for one message");
    }
}

}  // namespace
}  // namespace orlune::adapters::websocket
