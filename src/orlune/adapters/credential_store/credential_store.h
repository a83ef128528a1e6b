// SPDX-License-Identifier: MIT
#pragma once

// The operating system's credential store as the settings' password store:
// the Secret Service on Linux, the Credential Manager on Windows.

#include <memory>

#include "orlune/speech/credential_store.h"

namespace orlune::adapters {

// The remote password entry of the current user in the system's store. The
// entry's identifier names the program and the remote URI setting. Any thread;
// calls are serialised inside.
std::unique_ptr<speech::CredentialStore> make_credential_store();

}  // namespace orlune::adapters
