// SPDX-License-Identifier: MIT
#include "orlune/adapters/websocket/system_roots.h"

namespace orlune::adapters::websocket {

std::vector<std::string> system_root_certificates() {
    return {};  // OpenSSL's default paths are the distribution's store
}

}  // namespace orlune::adapters::websocket
