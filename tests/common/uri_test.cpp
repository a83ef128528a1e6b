// SPDX-License-Identifier: MIT
#include "orlune/common/uri.h"

#include <gtest/gtest.h>

namespace orlune::common {
namespace {

using std::nullopt;
using Opt = std::optional<std::string>;

std::optional<std::string> copy(std::optional<std::string_view> view) {
    return view ? Opt(std::string(*view)) : nullopt;
}

TEST(Uri, IsSplitIntoTheAuthorityPartsAndJoinsBackUnchanged) {
    struct Case {
        std::string uri;
        std::string authority;
        std::string user;
        Opt password;
        std::string host;
        HostForm form;
        Opt port;
        std::string rest;
    };
    const auto name = HostForm::name;
    const auto literal = HostForm::ip_literal;
    const Case cases[] = {
        {"ws://host", "host", "", nullopt, "host", name, nullopt, ""},
        {"wss://host:8443/p?q=1#f", "host:8443", "", nullopt, "host", name, "8443", "/p?q=1#f"},
        {"ws://anna@host/", "anna@host", "anna", nullopt, "host", name, nullopt, "/"},
        {"ws://anna:@host/", "anna:@host", "anna", "", "host", name, nullopt, "/"},
        {"ws://anna:s3cret@host:1/", "anna:s3cret@host:1", "anna", "s3cret", "host", name, "1",
         "/"},
        // The password runs from the first colon to the last at sign.
        {"ws://anna:a:b@host/", "anna:a:b@host", "anna", "a:b", "host", name, nullopt, "/"},
        {"ws://anna:p@ss@host/", "anna:p@ss@host", "anna", "p@ss", "host", name, nullopt, "/"},
        {"ws://an%20na:s%40x@h", "an%20na:s%40x@h", "an%20na", "s%40x", "h", name, nullopt, ""},
        // A "/", "?" or "#" ends the authority even before an at sign.
        {"ws://host/a:b@c", "host", "", nullopt, "host", name, nullopt, "/a:b@c"},
        {"ws://host?u:p@x", "host", "", nullopt, "host", name, nullopt, "?u:p@x"},
        {"ws://host#u:p@x", "host", "", nullopt, "host", name, nullopt, "#u:p@x"},
        {"ws://u:p@host/x?y=a:b@c", "u:p@host", "u", "p", "host", name, nullopt, "/x?y=a:b@c"},
        // IP literals, with and without a port; without brackets the last
        // colon starts the port.
        {"ws://[::1]:8765/", "[::1]:8765", "", nullopt, "::1", literal, "8765", "/"},
        {"ws://u:p@[fe80::1%25lo]/", "u:p@[fe80::1%25lo]", "u", "p", "fe80::1%25lo", literal,
         nullopt, "/"},
        {"ws://::1:8765", "::1:8765", "", nullopt, "::1", name, "8765", ""},
        {"ws://[::1/x", "[::1", "", nullopt, "::1", HostForm::unclosed_ip_literal, nullopt, "/x"},
        {"ws://[::1]x:1", "[::1]x:1", "", nullopt, "::1", HostForm::text_after_ip_literal, nullopt,
         ""},
        {"ws://[::1]:8]", "[::1]:8]", "", nullopt, "::1", HostForm::stray_bracket, "8]", ""},
        {"ws://a]b", "a]b", "", nullopt, "a]b", HostForm::stray_bracket, nullopt, ""},
        // Empty parts.
        {"ws://", "", "", nullopt, "", name, nullopt, ""},
        {"ws://:8765", ":8765", "", nullopt, "", name, "8765", ""},
        {"ws://host:", "host:", "", nullopt, "host", name, "", ""},
        {"ws://u:p@", "u:p@", "u", "p", "", name, nullopt, ""},
        {"WSS://HOST", "HOST", "", nullopt, "HOST", name, nullopt, ""},
    };
    for (const Case& c : cases) {
        const auto parts = split_uri(c.uri);
        ASSERT_TRUE(parts) << c.uri;
        EXPECT_TRUE(parts->has_authority) << c.uri;
        EXPECT_EQ(parts->authority, c.authority) << c.uri;
        EXPECT_EQ(parts->has_user_info, c.authority.find('@') != std::string::npos) << c.uri;
        EXPECT_EQ(parts->user, c.user) << c.uri;
        EXPECT_EQ(copy(parts->password), c.password) << c.uri;
        EXPECT_EQ(parts->host, c.host) << c.uri;
        EXPECT_EQ(parts->host_form, c.form) << c.uri;
        EXPECT_EQ(copy(parts->port), c.port) << c.uri;
        EXPECT_EQ(parts->rest, c.rest) << c.uri;
        EXPECT_EQ(join_uri(*parts), c.uri);
    }
}

TEST(Uri, TextWithoutASchemeOrAuthorityHasNoUserInformation) {
    EXPECT_FALSE(split_uri("localhost"));
    EXPECT_FALSE(split_uri("1ws://host"));
    EXPECT_FALSE(split_uri("w s://host"));
    EXPECT_FALSE(split_uri("://host"));
    const auto parts = split_uri("ws:u:p@host/x");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->scheme, "ws");
    EXPECT_FALSE(parts->has_authority);
    EXPECT_FALSE(parts->has_user_info);
    EXPECT_EQ(parts->rest, "u:p@host/x");
    EXPECT_EQ(join_uri(*parts), "ws:u:p@host/x");
}

TEST(Uri, PasswordIsTakenOutAndPutBackByTheSameRule) {
    struct Case {
        std::string uri;
        std::string without;
        std::string with_pw;  // uri_with_password(without, "pw")
    };
    const Case cases[] = {
        {"wss://anna:s%40cret@host:1/p?x=a:b@c", "wss://anna@host:1/p?x=a:b@c",
         "wss://anna:pw@host:1/p?x=a:b@c"},
        {"ws://anna:p@ss:x@[::1]:80/", "ws://anna@[::1]:80/", "ws://anna:pw@[::1]:80/"},
        {"ws://anna:@host/", "ws://anna@host/", "ws://anna:pw@host/"},
        {"ws://:secret@host/", "ws://@host/", "ws://:pw@host/"},
        {"ws://anna@host/", "ws://anna@host/", "ws://anna:pw@host/"},
        {"ws://host/a:b@c", "ws://host/a:b@c", "ws://host/a:b@c"},
        {"ws://host?a:b@c", "ws://host?a:b@c", "ws://host?a:b@c"},
        {"ws:u:p@host", "ws:u:p@host", "ws:u:p@host"},
        {"not a uri u:p@host", "not a uri u:p@host", "not a uri u:p@host"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(uri_without_password(c.uri), c.without) << c.uri;
        EXPECT_EQ(uri_with_password(c.without, "pw"), c.with_pw) << c.uri;
        EXPECT_EQ(uri_takes_password(c.without), c.with_pw != c.without) << c.uri;
    }
    // A URI that holds a password keeps it.
    EXPECT_EQ(uri_with_password("ws://u:old@h/", "new"), "ws://u:old@h/");
}

}  // namespace
}  // namespace orlune::common

namespace orlune::common {
namespace {

TEST(LoopbackHost, OnlyThisMachinesNamesAndAddressesCount) {
    struct Case {
        const char* host;
        bool loopback;
    };
    const Case cases[] = {
        {"localhost", true},
        {"::1", true},
        {"[::1]", true},
        {"127.0.0.1", true},
        {"127.255.1.9", true},
        {"127.0.0", false},
        {"127.0.0.256", false},
        {"127.0.0.1.5", false},
        {"127..0.1", false},
        {"127.0.0.0001", false},
        {"128.0.0.1", false},
        {"localhost.example", false},
        {"127.0.0.1.example", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_loopback_host(c.host), c.loopback) << c.host;
    }
}

}  // namespace
}  // namespace orlune::common
