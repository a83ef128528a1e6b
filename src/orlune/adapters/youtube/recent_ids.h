#pragma once

// A bounded memory of the item ids already delivered: the oldest ids are
// forgotten first once the capacity is reached. One thread at a time.

#include <cstddef>
#include <deque>
#include <string>
#include <unordered_set>
#include <vector>

namespace orlune::adapters::youtube {

class RecentIds {
public:
    explicit RecentIds(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

    // True when `id` was not remembered (it is remembered now); false for a repeat.
    bool insert(const std::string& id) {
        if (!seen_.insert(id).second) {
            return false;
        }
        order_.push_back(id);
        if (order_.size() > capacity_) {
            seen_.erase(order_.front());
            order_.pop_front();
        }
        return true;
    }

    bool contains(const std::string& id) const { return seen_.contains(id); }

    std::size_t size() const { return order_.size(); }

    // The remembered ids, oldest first.
    std::vector<std::string> ids() const { return {order_.begin(), order_.end()}; }

private:
    std::size_t capacity_;
    std::unordered_set<std::string> seen_;
    std::deque<std::string> order_;
};

}  // namespace orlune::adapters::youtube
