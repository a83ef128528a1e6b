// SPDX-License-Identifier: MIT
#pragma once

// A bounded memory of the item ids already delivered: the oldest ids are
// forgotten first once the capacity is reached. One thread at a time.

#include <cstddef>
#include <deque>
#include <string>
#include <unordered_set>
#include <vector>

namespace orlune::common {

class RecentIds {
public:
    explicit RecentIds(std::size_t capacity) : _capacity(capacity == 0 ? 1 : capacity) {}

    // True when `id` was not remembered (it is remembered now); false for a repeat.
    bool insert(const std::string& id) {
        if (!_seen.insert(id).second) {
            return false;
        }
        _order.push_back(id);
        if (_order.size() > _capacity) {
            _seen.erase(_order.front());
            _order.pop_front();
        }
        return true;
    }

    bool contains(const std::string& id) const { return _seen.contains(id); }

    std::size_t size() const { return _order.size(); }

    // The remembered ids, oldest first.
    std::vector<std::string> ids() const { return {_order.begin(), _order.end()}; }

private:
    std::size_t _capacity;
    std::unordered_set<std::string> _seen;
    std::deque<std::string> _order;
};

}  // namespace orlune::common
