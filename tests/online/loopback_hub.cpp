/*
 * Passes each call on to a running hub fixture kept behind a pointer, so the hub's headers stay
 * out of loopback_hub.h.
 */
#include "loopback_hub.h"

#include "../hub/hub_fixture.h"

struct LoopbackHub::Impl {
    hubtest::RunningHub hub;
};

LoopbackHub::LoopbackHub() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
LoopbackHub::~LoopbackHub() = default;
int LoopbackHub::port() const { return impl_->hub.port(); }
bool LoopbackHub::waitSubscribers(std::size_t n) { return impl_->hub.waitSubscribers(n); }
std::size_t LoopbackHub::framesOut() const { return impl_->hub.counters().framesIn.load(); }
