#pragma once

// Runs the toolkit's event loop inside tests.

#include <chrono>
#include <functional>

namespace orlune::test {

// Dispatches UI events (timers, posted calls, media events) until `done`
// holds or `limit` has passed; returns whether `done` held.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

// Dispatches UI events for a while.
void pump_for(std::chrono::milliseconds duration);

}  // namespace orlune::test
