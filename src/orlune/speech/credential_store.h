// SPDX-License-Identifier: MIT
#pragma once

// The port to the operating system's credential store: one entry that belongs
// to the current user and to this program and holds the password of the remote
// speech URI. The adapter fixes the entry's identifier.

#include <optional>
#include <string>
#include <string_view>

namespace orlune::speech {

// Called from whichever thread loads or saves the settings (the speaker's);
// implementations serialise their own access. No operation may put the
// password into a log, a message or an exception text. Callers ignore every
// failure, so implementations report them only through the results.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // The stored password; nothing when there is no entry or it cannot be read.
    virtual std::optional<std::string> read_password() = 0;
    // Stores the password, replacing any earlier value. False on failure.
    virtual bool write_password(std::string_view password) = 0;
    // Removes the entry; true when it is gone (or was never there).
    virtual bool remove_password() = 0;
};

}  // namespace orlune::speech
