#pragma once
// Lifetime of everything the platform hands out. Every handle (display object, body, timer,
// transition, listener) shares ownership of a small state record that carries a "gone" flag.
// Removing, cancelling or the end of the runtime sets the flag; from then on every operation
// through any copy of the handle does nothing and every read gives a neutral answer (0, false,
// empty, a null handle). Handles are cheap to copy, compare by identity and may be kept anywhere,
// also in callbacks that run after the thing is gone.
#include <cstddef>
#include <functional>
#include <memory>

namespace platform {

namespace detail {
/// The state shared by a cancellable handle and its owner inside the runtime.
struct Life {
    bool gone = false;
    virtual ~Life() = default;
};
}  // namespace detail

/// A listener, timer or transition: something that can be cancelled once. A default-constructed
/// handle is null. Cancelling twice, cancelling a fired one or cancelling from inside its own
/// callback is harmless.
class Cancellable {
public:
    Cancellable() = default;
    explicit Cancellable(std::shared_ptr<detail::Life> life) : life_(std::move(life)) {}

    /// True while the thing is attached, pending or running.
    bool active() const { return life_ && !life_->gone; }
    explicit operator bool() const { return active(); }
    /// Detaches or stops it. Nothing happens when it is null or already gone.
    void cancel() const {
        if (life_) life_->gone = true;
    }
    bool operator==(const Cancellable& o) const { return life_ == o.life_; }
    /// Identity for hashing; 0 for a null handle.
    std::size_t id() const { return reinterpret_cast<std::size_t>(life_.get()); }

    const std::shared_ptr<detail::Life>& life() const { return life_; }

private:
    std::shared_ptr<detail::Life> life_;
};

/// An attached callback (per-frame, touch, sprite, collision, key ...). `remove()` detaches it;
/// a callback being delivered when it is removed finishes, and is not called again.
class Listener : public Cancellable {
public:
    using Cancellable::Cancellable;
    void remove() const { cancel(); }
};

}  // namespace platform

template <>
struct std::hash<platform::Cancellable> {
    std::size_t operator()(const platform::Cancellable& c) const noexcept { return c.id(); }
};
