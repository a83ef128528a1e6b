// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "orlune/adapters/websocket/system_roots.h"
#include "orlune/adapters/websocket/websocket_connector.h"
#include "support/fake_aggregor_process.h"

namespace orlune::adapters::websocket {
namespace {

using namespace std::chrono_literals;
using test_support::FakeAggregor;
using test_support::run_command;
using test_support::TempDir;
using zavro_client::WebSocketError;
using zavro_client::WebSocketFailure;

// Two test certificate authorities, each with a server certificate for
// "localhost". Only the first is trusted: SSL_CERT_FILE names it before any
// thread starts, so OpenSSL's default trust store is that one file.
class TestAuthorities : public ::testing::Environment {
public:
    static inline TempDir* dir = nullptr;

    static std::string file(const std::string& name) { return (dir->path() / name).string(); }

    void SetUp() override {
        dir = new TempDir;
        std::ofstream(file("server.ext")) << "subjectAltName=DNS:localhost\n";
        for (const std::string ca : {"trusted", "untrusted"}) {
            make_authority(ca);
        }
        test_support::set_environment("SSL_CERT_FILE", file("trusted-ca.pem"));
    }

    void TearDown() override {
        delete dir;
        dir = nullptr;
    }

private:
    static void openssl(const std::vector<std::string>& arguments) {
        std::vector<std::string> command = {"/usr/bin/openssl"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        ASSERT_EQ(run_command(command), 0) << arguments.front();
    }

    static void make_authority(const std::string& ca) {
        const std::string ec[] = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                  "-nodes"};
        std::vector<std::string> make_ca = {"req",     "-x509",
                                            "-days",   "2",
                                            "-subj",   "/CN=Orlune test " + ca,
                                            "-keyout", file(ca + "-ca.key"),
                                            "-out",    file(ca + "-ca.pem")};
        make_ca.insert(make_ca.end(), std::begin(ec), std::end(ec));
        openssl(make_ca);
        std::vector<std::string> make_request = {"req",
                                                 "-subj",
                                                 "/CN=localhost",
                                                 "-keyout",
                                                 file(ca + "-server.key"),
                                                 "-out",
                                                 file(ca + "-server.csr")};
        make_request.insert(make_request.end(), std::begin(ec), std::end(ec));
        openssl(make_request);
        openssl({"x509", "-req", "-days", "2", "-in", file(ca + "-server.csr"), "-CA",
                 file(ca + "-ca.pem"), "-CAkey", file(ca + "-ca.key"), "-CAcreateserial",
                 "-extfile", file("server.ext"), "-out", file(ca + "-server.pem")});
    }
};

const auto* const AUTHORITIES = ::testing::AddGlobalTestEnvironment(new TestAuthorities);

FakeAggregor secure_aggregor(const std::string& ca) {
    return FakeAggregor({"--cert", TestAuthorities::file(ca + "-server.pem"), "--key",
                         TestAuthorities::file(ca + "-server.key"), "--voices", R"(["Anna"])"});
}

TEST(WebSocketTls, TrustedCertificateForTheHostNameIsAccepted) {
    FakeAggregor aggregor = secure_aggregor("trusted");
    auto connection = make_websocket_connector()(aggregor.uri("", "wss", "localhost"), {});
    connection->send_text(R"({"user": 4})");
    const auto message = connection->receive(5s);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->data, R"({"voices": ["Anna"]})");
    connection->close();
}

TEST(WebSocketTls, UntrustedOrMismatchedCertificatesAreRefused) {
    struct Case {
        std::string ca;
        std::string host;
    };
    const Case cases[] = {
        {"untrusted", "localhost"},  // signed by an authority nobody trusts
        {"trusted", "127.0.0.1"},    // trusted, but issued for another name
    };
    for (const Case& c : cases) {
        FakeAggregor aggregor = secure_aggregor(c.ca);
        try {
            make_websocket_connector()(aggregor.uri("", "wss", c.host), {});
            ADD_FAILURE() << c.ca << " " << c.host << ": opened";
        } catch (const WebSocketError& error) {
            EXPECT_EQ(error.kind(), WebSocketFailure::other);
            EXPECT_NE(std::string(error.what()).find("certificate verify failed"),
                      std::string::npos)
                << error.what();
        }
        EXPECT_TRUE(aggregor.events("open").empty()) << c.ca << " " << c.host;
    }
}

#ifdef _WIN32
// Windows keeps its trusted roots in the system certificate store, which
// OpenSSL does not read; the connector adds them to its own trust store.
TEST(SystemRoots, TheSystemStoreGivesRootsOpenSslCanRead) {
    const std::vector<std::string> roots = system_root_certificates();
    ASSERT_FALSE(roots.empty());
    for (const std::string& der : roots) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
        X509* certificate = d2i_X509(nullptr, &bytes, static_cast<long>(der.size()));
        EXPECT_NE(certificate, nullptr);
        X509_free(certificate);
    }
}
#endif

}  // namespace
}  // namespace orlune::adapters::websocket
