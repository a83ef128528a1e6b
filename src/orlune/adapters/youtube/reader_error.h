// SPDX-License-Identifier: MIT
#pragma once

// The one failure type of the YouTube reader. what() is a user-facing text; the
// chat worker shows it after "Chat reader error: ".

#include <stdexcept>

namespace orlune::adapters::youtube {

class ReaderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace orlune::adapters::youtube
