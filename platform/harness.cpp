/*
 * Drives a headless runtime from test code. The input methods append events to the runtime's own
 * queue, the one pollInput() drains, so injected input takes the same path as real input once a
 * frame runs. Look-ups filter the live objects, and the picture methods draw into the runtime's
 * target surface and read it back.
 */
#include "platform/harness.h"

#include <SDL_image.h>

#include <stdexcept>

#include "platform/device.h"
#include "platform/runtime_impl.h"

namespace platform {

Harness::Harness(const HarnessOptions& options) {
    RuntimeOptions ro;
    ro.headless = true;
    ro.renderEveryFrame = options.renderEveryFrame;
    runtime_ = Runtime::create(ro);
    if (!runtime_) throw std::runtime_error("headless runtime cannot start (is another one alive?)");
    // Seeded before the harness steps its first frame, so tests with equal seeds start from the
    // same random state.
    seed(options.seed);
}

Harness::~Harness() = default;

Runtime& Harness::runtime() { return *runtime_; }

void Harness::frames(int n) {
    for (int i = 0; i < n; ++i) runtime_->step();
}

// With maxFrames 3, `cond` is asked up to four times around three steps; with 0 it is asked once
// and no frame runs.
bool Harness::runUntil(const std::function<bool()>& cond, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (cond()) return true;
        runtime_->step();
    }
    return cond();
}

namespace {
void queueTouch(Runtime& rt, TouchPhase ph, TouchId id, double x, double y) {
    rt.impl().input.push_back(detail::TouchInput{ph, id, x, y});
}
}  // namespace

void Harness::touchBegan(TouchId id, double x, double y) { queueTouch(*runtime_, TouchPhase::began, id, x, y); }
void Harness::touchMoved(TouchId id, double x, double y) { queueTouch(*runtime_, TouchPhase::moved, id, x, y); }
void Harness::touchEnded(TouchId id, double x, double y) { queueTouch(*runtime_, TouchPhase::ended, id, x, y); }
void Harness::touchCancelled(TouchId id, double x, double y) { queueTouch(*runtime_, TouchPhase::cancelled, id, x, y); }

// Both events sit in the queue before the one frame, so they share its time and position and meet
// the tap limits. Events queued earlier are handled first in that same frame.
void Harness::tap(double x, double y, TouchId id) {
    touchBegan(id, x, y);
    touchEnded(id, x, y);
    frames(1);
}

// Enters as a hardware key, so raw-key listeners and key bindings do not see it.
void Harness::key(const std::string& keyName, KeyPhase phase) {
    runtime_->impl().input.push_back(detail::KeyInput{keyName, phase});
}

void Harness::rawKey(const std::string& keyName, KeyPhase phase) {
    RawKeyEvent ev;
    ev.keyCode = SDL_GetKeyFromName(keyName.c_str());
    // SDL's own spelling is used when it knows the key, so "a" becomes "A" as from a real
    // keyboard. An unknown name is kept, so listeners and bindings can still match it.
    ev.keyName = ev.keyCode != SDLK_UNKNOWN ? SDL_GetKeyName(ev.keyCode) : keyName;
    ev.phase = phase;
    runtime_->impl().input.push_back(detail::RawKeyInput{ev});
}

void Harness::textInput(const std::string& text) { runtime_->impl().input.push_back(detail::TextInput{text}); }

void Harness::wheel(double x, double y, int amount) {
    runtime_->impl().input.push_back(detail::WheelInput{x, y, amount});
}

std::vector<DisplayObject> Harness::findAll(const std::string& name) const {
    return findObjects([&](const DisplayObject& o) { return o.name() == name; });
}

DisplayObject Harness::find(const std::string& name) const {
    auto all = findAll(name);
    return all.empty() ? DisplayObject() : all.back();
}

Text Harness::findText(const std::string& text) const {
    auto all = findObjects([&](const DisplayObject& o) { return Text::from(o).valid() && Text::from(o).text() == text; });
    return all.empty() ? Text() : Text::from(all.back());
}

std::vector<Text> Harness::shownTexts() const {
    // Takes its object by value because the loop replaces it with each parent until there is none.
    auto shown = [](DisplayObject o) {
        for (; o.valid(); o = o.parent())
            if (!o.isVisible() || o.alpha() <= 0) return false;
        return true;
    };
    std::vector<Text> out;
    for (const auto& o : findObjects([&](const DisplayObject& o) { return Text::from(o).valid() && shown(o); }))
        out.push_back(Text::from(o));
    return out;
}

bool Harness::renderPng(const std::string& path) {
    auto& im = runtime_->impl();
    im.render();
    return im.target && IMG_SavePNG(im.target, path.c_str()) == 0;
}

Color Harness::pixelAt(int x, int y) {
    render();
    return pixel(x, y);
}

void Harness::render() { runtime_->impl().render(); }

Color Harness::pixel(int x, int y) const {
    auto& im = runtime_->impl();
    if (!im.target || x < 0 || y < 0 || x >= im.target->w || y >= im.target->h) return {0, 0, 0, 0};
    // The pitch counts bytes and may exceed the visible width, so the row is found in bytes first
    // and then indexed as 32-bit pixels. The target must therefore use four bytes per pixel.
    auto* row = static_cast<const Uint8*>(im.target->pixels) + y * im.target->pitch;
    Uint32 px = reinterpret_cast<const Uint32*>(row)[x];
    Color c;
    SDL_GetRGBA(px, im.target->format, &c.r, &c.g, &c.b, &c.a);
    return c;
}

}  // namespace platform
