// SPDX-License-Identifier: MIT
// Whatever text the remote URI holds, its parts join back into the same text,
// the URI without its password holds no password and takes one back, and
// putting the password back gives the URI that was split.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "orlune/common/uri.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orlune::common;
    const std::string_view uri(reinterpret_cast<const char*>(data), size);
    const auto parts = split_uri(uri);
    if (!parts) {
        if (uri_without_password(uri) != uri || uri_takes_password(uri)) {
            std::abort();
        }
        return 0;
    }
    if (join_uri(*parts) != uri) {
        std::abort();
    }
    const std::string without = uri_without_password(uri);
    const auto without_parts = split_uri(without);
    if (!without_parts || without_parts->password ||
        uri_takes_password(without) != parts->has_user_info) {
        std::abort();
    }
    if (parts->password && uri_with_password(without, *parts->password) != uri) {
        std::abort();
    }
    return 0;
}
