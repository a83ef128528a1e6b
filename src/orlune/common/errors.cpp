// SPDX-License-Identifier: MIT
#include "orlune/common/errors.h"

namespace orlune::common {

std::string describe_current_exception() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace orlune::common
