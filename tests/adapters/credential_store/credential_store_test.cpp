// SPDX-License-Identifier: MIT
#include "orlune/adapters/credential_store/credential_store.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>

#include "orlune/speech/speech_settings.h"
#include "speech/settings_test_support.h"

namespace orlune::adapters {
namespace {

// What the command prints on its standard output.
std::string output_of(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) {
        return out;
    }
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) {
        out += buffer.data();
    }
    return out;
}

class SecretServiceStore : public ::testing::Test {
protected:
    void SetUp() override {
        store = make_credential_store();
        ASSERT_TRUE(store->remove_password()) << "no Secret Service on the session bus";
    }
    void TearDown() override { store->remove_password(); }

    std::unique_ptr<speech::CredentialStore> store;
};

TEST_F(SecretServiceStore, StoresReplacesAndRemovesTheEntry) {
    EXPECT_EQ(store->read_password(), std::nullopt);
    ASSERT_TRUE(store->write_password("p@ss w\xC3\xB6rd:1%2F"));
    EXPECT_EQ(store->read_password(), "p@ss w\xC3\xB6rd:1%2F");
    ASSERT_TRUE(store->write_password("second"));
    EXPECT_EQ(make_credential_store()->read_password(), "second");
    EXPECT_TRUE(store->remove_password());
    EXPECT_EQ(store->read_password(), std::nullopt);
    EXPECT_TRUE(store->remove_password());
}

TEST_F(SecretServiceStore, TheEntryIsLabelledWithTheProgramAndTheRemoteUri) {
    ASSERT_TRUE(store->write_password("labelled"));
    const std::string listing =
        output_of("secret-tool search --all application orlune setting zavro_uri 2>&1");
    EXPECT_NE(listing.find("label = Orlune: password of the ZAVRO URI"), std::string::npos)
        << listing;
    EXPECT_NE(listing.find("org.orlune.Orlune.ZavroPassword"), std::string::npos) << listing;
}

TEST_F(SecretServiceStore, SettingsRoundTripKeepsThePasswordOnlyInTheStore) {
    const speech::testing::SettingsFolder folder;
    const speech::SpeechSettings record{speech::Engine::zavro,
                                        " Voice",
                                        "Speakers",
                                        4,
                                        -2,
                                        80,
                                        "wss://me:top%2Fsecret@tts.example:9000/ws",
                                        "nova"};
    speech::save_speech_settings(record, store.get());

    EXPECT_EQ(folder.read().find("top%2Fsecret"), std::string::npos) << folder.read();
    EXPECT_NE(folder.read().find(R"("zavro_uri": "wss://me@tts.example:9000/ws")"),
              std::string::npos)
        << folder.read();
    EXPECT_EQ(store->read_password(), "top%2Fsecret");
    EXPECT_EQ(speech::load_speech_settings(make_credential_store().get()), record);

    speech::SpeechSettings without = record;
    without.zavro_uri = "wss://tts.example:9000/ws";
    speech::save_speech_settings(without, store.get());
    EXPECT_EQ(store->read_password(), std::nullopt);
    EXPECT_EQ(speech::load_speech_settings(store.get()), without);
}

}  // namespace
}  // namespace orlune::adapters
