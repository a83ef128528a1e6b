// SPDX-License-Identifier: MIT
#pragma once

// The certificates the operating system trusts as roots for TLS, where
// OpenSSL cannot find them itself. On Linux OpenSSL's default paths are the
// system's own store; on Windows the trusted roots live in the system
// certificate store, which OpenSSL does not read, so without these a
// wss:// service could never be verified there.

#include <string>
#include <vector>

namespace orlune::adapters::websocket {

// Each certificate DER-encoded, as the system keeps it; empty where OpenSSL's
// default paths already hold the system's roots, or when the store cannot be
// opened.
std::vector<std::string> system_root_certificates();

}  // namespace orlune::adapters::websocket
