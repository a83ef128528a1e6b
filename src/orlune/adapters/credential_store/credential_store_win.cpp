// SPDX-License-Identifier: MIT
// The remote password entry in the Windows Credential Manager: one generic
// credential of the current user.

#include <windows.h>
// wincred.h needs the types of windows.h first.
#include <wincred.h>

#include <mutex>
#include <vector>

#include "orlune/adapters/credential_store/credential_store.h"

namespace orlune::adapters {

namespace {

// Keeps one password as a generic credential, with reads, writes and removals all addressing it by
// the same target name and type. Each call holds the store's mutex throughout, and failures come
// back as an empty optional or false. Changing the target name would leave an already stored
// password unfound. The arrays are not const because CREDENTIALW takes mutable pointers.
wchar_t CREDENTIAL_TARGET[] = L"Orlune/zavro_uri";
wchar_t CREDENTIAL_USER_NAME[] = L"Orlune";
wchar_t CREDENTIAL_COMMENT[] = L"Orlune: password of the ZAVRO URI";

class CredentialManagerStore final : public speech::CredentialStore {
public:
    std::optional<std::string> read_password() override {
        const std::lock_guard lock(_mutex);
        PCREDENTIALW credential = nullptr;
        if (!CredReadW(CREDENTIAL_TARGET, CRED_TYPE_GENERIC, 0, &credential)) {
            return std::nullopt;
        }
        // The blob carries a byte count and no terminator, so the length must be passed.
        std::string result(reinterpret_cast<const char*>(credential->CredentialBlob),
                           credential->CredentialBlobSize);
        // Wiping must come before CredFree, which releases this memory.
        SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
        CredFree(credential);
        return result;
    }

    bool write_password(std::string_view password) override {
        const std::lock_guard lock(_mutex);
        // The password is kept as its UTF-8 bytes, as the settings hold it.
        std::vector<BYTE> blob(password.begin(), password.end());
        CREDENTIALW credential{};
        credential.Type = CRED_TYPE_GENERIC;
        credential.TargetName = CREDENTIAL_TARGET;
        credential.Comment = CREDENTIAL_COMMENT;
        credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
        credential.CredentialBlob = blob.empty() ? nullptr : blob.data();
        credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
        credential.UserName = CREDENTIAL_USER_NAME;
        // Replaces an existing credential with the same target and type.
        const bool written = CredWriteW(&credential, 0) != FALSE;
        // Clears the temporary copy whether or not the write succeeded.
        if (!blob.empty()) {
            SecureZeroMemory(blob.data(), blob.size());
        }
        return written;
    }

    bool remove_password() override {
        const std::lock_guard lock(_mutex);
        // An entry that is already absent counts as removed; GetLastError is read only after a
        // failed delete.
        return CredDeleteW(CREDENTIAL_TARGET, CRED_TYPE_GENERIC, 0) != FALSE ||
               GetLastError() == ERROR_NOT_FOUND;
    }

private:
    std::mutex _mutex;
};

}  // namespace

std::unique_ptr<speech::CredentialStore> make_credential_store() {
    return std::make_unique<CredentialManagerStore>();
}

}  // namespace orlune::adapters
