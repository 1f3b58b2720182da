#pragma once
// Short-lived records (weapons in flight, tornadoes) that their own timers and transitions refer to
// only weakly, so that no callback and record hold each other when the runtime ends early. The
// list keeps each record until `finished` says its life is over; finished ones are let go on the
// next keep().
#include <functional>
#include <memory>
#include <vector>

template <class T>
class KeepAlive {
public:
    explicit KeepAlive(std::function<bool(const T&)> finished) : finished_(std::move(finished)) {}

    void keep(std::shared_ptr<T> record) {
        std::erase_if(records_, [this](const std::shared_ptr<T>& r) { return finished_(*r); });
        records_.push_back(std::move(record));
    }

    /// The first record kept for which `pred` holds, or null.
    template <class Pred>
    std::shared_ptr<T> find(Pred pred) const {
        for (const auto& r : records_)
            if (pred(*r)) return r;
        return nullptr;
    }

private:
    std::function<bool(const T&)> finished_;
    std::vector<std::shared_ptr<T>> records_;
};
