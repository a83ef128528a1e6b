// SPDX-License-Identifier: MIT
#pragma once

// Failures become text at the edge: one exception type for invalid input that
// carries a user-facing message, and one function that describes anything
// caught.

#include <exception>
#include <stdexcept>
#include <string>

namespace orlune::common {

// Input the user gave could not be used; what() is shown to the user unchanged.
class InvalidInputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text of a caught exception: what() for standard exceptions, a generic
// description for anything else. Call only inside a catch block.
std::string describe_current_exception();

}  // namespace orlune::common
