// SPDX-License-Identifier: MIT
// The remote password entry in the Secret Service, through libsecret.

#include <libsecret/secret.h>

#include <mutex>

#include "orlune/adapters/credential_store/credential_store.h"

namespace orlune::adapters {

namespace {

constexpr const char* APPLICATION_KEY = "application";
constexpr const char* APPLICATION = "orlune";
constexpr const char* SETTING_KEY = "setting";
constexpr const char* SETTING = "zavro_uri";
constexpr const char* LABEL = "Orlune: password of the ZAVRO URI";

const SecretSchema* schema() {
    static const SecretSchema value = [] {
        SecretSchema s{};
        s.name = "org.orlune.Orlune.ZavroPassword";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {APPLICATION_KEY, SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {SETTING_KEY, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &value;
}

// The error's own text may describe the service, never the password; it is
// dropped all the same, since callers ignore store failures.
bool succeeded(GError* error) {
    if (error == nullptr) {
        return true;
    }
    g_error_free(error);
    return false;
}

class SecretServiceStore final : public speech::CredentialStore {
public:
    std::optional<std::string> read_password() override {
        const std::lock_guard lock(_mutex);
        GError* error = nullptr;
        gchar* password = secret_password_lookup_sync(schema(), nullptr, &error, APPLICATION_KEY,
                                                      APPLICATION, SETTING_KEY, SETTING, nullptr);
        if (!succeeded(error) || password == nullptr) {
            return std::nullopt;
        }
        std::string result(password);
        secret_password_free(password);  // wipes the service's copy
        return result;
    }

    bool write_password(std::string_view password) override {
        const std::lock_guard lock(_mutex);
        const std::string text(password);
        GError* error = nullptr;
        const gboolean stored = secret_password_store_sync(
            schema(), SECRET_COLLECTION_DEFAULT, LABEL, text.c_str(), nullptr, &error,
            APPLICATION_KEY, APPLICATION, SETTING_KEY, SETTING, nullptr);
        return succeeded(error) && stored;
    }

    bool remove_password() override {
        const std::lock_guard lock(_mutex);
        GError* error = nullptr;
        // False without an error means there was no entry: that is success.
        secret_password_clear_sync(schema(), nullptr, &error, APPLICATION_KEY, APPLICATION,
                                   SETTING_KEY, SETTING, nullptr);
        return succeeded(error);
    }

private:
    std::mutex _mutex;
};

}  // namespace

std::unique_ptr<speech::CredentialStore> make_credential_store() {
    return std::make_unique<SecretServiceStore>();
}

}  // namespace orlune::adapters
