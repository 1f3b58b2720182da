/*
 * Turns window events and injected events into calls to touch, tap, key, text and wheel listeners.
 * pollInput() queues SDL events in content coordinates and then drains the queue through
 * handleInput(). A touch goes to the object holding its focus, or else to the objects under it
 * from the top down and then to the global listeners; a short, still one also makes a tap. Raw
 * keys may steer imitated touches, which run through the same touch code, or become hardware keys.
 * Handlers may remove objects, unbind keys or change focus at any point, so state is stored or
 * copied before they are called.
 */
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "platform/device.h"
#include "platform/runtime_impl.h"

namespace platform {

using detail::Node;

namespace {

// The first pair limits a single press, from its start to its end; the second limits the gap
// between one tap and the next.
constexpr double tapDistance = 16, tapTime = 500;
constexpr double multiTapDistance = 30, multiTapTime = 300;
constexpr TouchId mouseTouch = 0;

// A hit-test entry. The shared pointer keeps the node's memory valid while handlers run, but the
// node may be gone by its turn, so users check alive() first.
struct Candidate {
    std::shared_ptr<Node> node;
    Bounds bounds;
    bool inScenes;
};

/// Objects that can be hit, in drawing order, a group before its children (so that walking the
/// list backwards meets children first).
void gather(const std::shared_ptr<Node>& n, const detail::Affine& parent, bool inScenes, const Node* scenesLayer,
            std::vector<Candidate>& out) {
    if (n->gone) return;
    const bool shown = n->visible && n->alpha > 0;
    // A hidden or fully transparent object drops out with its whole branch, unless it is marked as
    // hit-testable; then its children are still visited.
    if (!shown && !n->hitTestable) return;
    const detail::Affine m = parent * detail::localTransform(*n);
    // Once true it stays true for the whole branch below the scenes layer.
    inScenes = inScenes || n.get() == scenesLayer;
    // Objects without touch or tap listeners are not candidates, but their children are still
    // searched.
    if (!n->touch.empty() || !n->tap.empty()) {
        Bounds b;
        if (detail::boundsUnder(*n, m, b)) out.push_back({n, b, inScenes});
    }
    for (auto& c : n->children) gather(c, m, inScenes, scenesLayer, out);
}

std::vector<Candidate> candidatesAt(Runtime::Impl& c, double x, double y) {
    std::vector<Candidate> all, hit;
    gather(c.root, {}, false, c.scenesLayer.get(), all);
    // While a fade runs, objects inside the scenes layer cannot be hit; those outside it still
    // can.
    const bool fading = c.fade.has_value();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->bounds.contains(x, y) && !(fading && it->inScenes)) hit.push_back(*it);
    return hit;
}

void dispatchTouch(Runtime::Impl& c, TouchEvent ev) {
    auto& at = c.touches[ev.id];
    // A focused object gets the event wherever the touch is, and its listeners' results are
    // ignored. Neither objects under the touch nor global listeners hear of it. If the focused
    // object is gone, the normal search below applies.
    if (auto focus = at.focus.lock(); detail::alive(focus)) {
        ev.target = DisplayObject(focus);
        focus->touch.each([&](auto& fn) {
            fn(ev);
            return false;
        });
        return;
    }
    for (auto& cand : candidatesAt(c, ev.x, ev.y)) {
        // A handler called earlier in this loop may have removed this object.
        if (!detail::alive(cand.node)) continue;
        ev.target = DisplayObject(cand.node);
        // A listener returning true takes the event; otherwise the next object below is tried.
        if (cand.node->touch.each([&](auto& fn) { return fn(ev); })) return;
    }
    ev.target = {};
    c.globalTouch.each([&](auto& fn) {
        fn(ev);
        return false;
    });
}

void dispatchTap(Runtime::Impl& c, double x, double y) {
    // Each tap is measured against the one before it. Taps on one spot at times 1000, 1250 and
    // 1600 count 1, 2 and 1 again, as the last gap of 350 is over 300.
    if (c.time - c.lastTapTime <= multiTapTime && std::hypot(x - c.lastTapX, y - c.lastTapY) <= multiTapDistance)
        ++c.tapCount;
    else
        c.tapCount = 1;
    // Stored before the handlers run, and also when no object takes the tap.
    c.lastTapTime = c.time;
    c.lastTapX = x;
    c.lastTapY = y;
    TapEvent ev{x, y, c.tapCount, {}};
    for (auto& cand : candidatesAt(c, x, y)) {
        if (!detail::alive(cand.node)) continue;
        ev.target = DisplayObject(cand.node);
        if (cand.node->tap.each([&](auto& fn) { return fn(ev); })) return;
    }
}

void handleTouch(Runtime::Impl& c, const detail::TouchInput& t) {
    auto found = c.touches.find(t.id);
    if (t.phase == TouchPhase::began) {
        // The later moves and the end of a touch refused here find no record and are dropped as
        // well.
        if (!c.multitouch && !c.touches.empty()) return;
        if (found != c.touches.end()) return;  // already down
        c.touches[t.id] = detail::ActiveTouch{t.x, t.y, c.time, {}};
    } else if (found == c.touches.end()) {
        return;  // a touch we never saw begin (or ignored)
    }
    const auto& at = c.touches[t.id];
    // The start position and time are copied out, because the record is erased before the tap test
    // below needs them.
    TouchEvent ev{t.phase, t.id, t.x, t.y, at.xStart, at.yStart, {}, c.time};
    const double startTime = at.startTime;
    // Runs while the record still exists, so a focused object also receives the end of its touch.
    dispatchTouch(c, ev);
    if (t.phase == TouchPhase::ended || t.phase == TouchPhase::cancelled) {
        c.touches.erase(t.id);
        // Only start and end are compared. A press at (100, 100) released at (110, 110) moved
        // about 14.1 and is a tap if quick enough; released at (112, 112) it moved about 17 and is
        // not. A cancelled touch makes no tap.
        if (t.phase == TouchPhase::ended && c.time - startTime <= tapTime &&
            std::hypot(t.x - ev.xStart, t.y - ev.yStart) <= tapDistance)
            dispatchTap(c, t.x, t.y);
    }
}

void handleKey(Runtime::Impl& c, const detail::KeyInput& k) {
    KeyEvent ev{k.keyName, k.phase};
    // The newest dialog first: the one on top answers the back key.
    if (c.dialogKeys.each([&](auto& fn) { return fn(ev); }, true)) return;
    // Reached when no dialog listener took the key.
    if (c.keys.each([&](auto& fn) { return fn(ev); })) return;
    // The system's own handling of keys nobody took.
    if (k.phase != KeyPhase::down) return;
    if (k.keyName == "back") requestExit();
    if (k.keyName == "volumeUp") setVolume(volume() + 0.1);
    if (k.keyName == "volumeDown") setVolume(volume() - 0.1);
}

bool keyboardFocused(Runtime::Impl& c) { return detail::alive(c.keyboardFocus.lock()); }

/// On the stage, it and every group above it visible and not transparent.
bool shownOnStage(const Runtime::Impl& c, const Node* n) {
    // Climbs from the object to the root. Running out of parents without meeting the root means it
    // is not on the stage, and a null node gives false too.
    for (; n; n = n->parent) {
        if (n->gone || !n->visible || n->alpha <= 0) return false;
        if (n == c.root.get()) return true;
    }
    return false;
}

bool keyTouchMayBegin(const Runtime::Impl& c, const Runtime::Impl::KeyTouch& t) {
    // An open dialog stops new key touches; one already down can still be ended by releasing its
    // keys.
    if (!c.dialogKeys.empty()) return false;
    // No control means the keys work without a condition. A control that was given but has since
    // been destroyed fails the lock below and blocks them.
    if (!t.control) return true;
    auto control = t.control->lock();
    return control && shownOnStage(c, control.get());
}

/// Brings a key touch in line with its keys held: it begins with the first, moves to the sum of
/// their directions and ends (or is cancelled) with the last.
void steerKeyTouch(Runtime::Impl& c, TouchId id, TouchPhase last = TouchPhase::ended) {
    auto found = c.keyTouches.find(id);
    if (found == c.keyTouches.end()) return;
    auto& t = found->second;
    // Each direction counts once, however many of its keys are held (Down and S are one).
    std::set<std::pair<int, int>> directions;
    for (const auto& [name, b] : c.bindings)
        if (b.touch == id && b.held) directions.insert({b.dx, b.dy});
    // Tested on the set, not on the sum: Left and Right together add up to zero but still hold the
    // touch down, at the centre.
    const bool any = !directions.empty();
    int sx = 0, sy = 0;
    for (const auto& [dx, dy] : directions) {
        sx += dx;
        sy += dy;
    }
    // Set before the touch is handled: its handlers may unbind keys and so drop this record.
    if (!any) {
        // No touch had begun, for example when a key that is not held is unbound.
        if (!t.down) return;
        t.down = false;
        handleTouch(c, {last, id, t.atX, t.atY});
        return;
    }
    double x = t.x, y = t.y;
    // Dividing by the length keeps every direction at the same reach. Right and down with reach 50
    // give a length of 1.414 and an offset of about 35.4 each way, not 50. A zero sum leaves the
    // touch at the centre.
    if (const double length = std::hypot(sx, sy); length > 0) {
        x += t.reach * sx / length;
        y += t.reach * sy / length;
    }
    const bool began = !t.down;
    // The position is unchanged, as when a second key for the same direction goes down, so no move
    // is sent.
    if (!began && x == t.atX && y == t.atY) return;
    t.down = true;
    t.atX = x;
    t.atY = y;
    handleTouch(c, {began ? TouchPhase::began : TouchPhase::moved, id, x, y});
}

void handleRawKey(Runtime::Impl& c, const RawKeyEvent& ev) {
    // A raw listener that takes the key keeps it from bindings and hardware keys alike.
    if (c.rawKeys.each([&](auto& fn) { return fn(ev); })) return;
    const bool typing = keyboardFocused(c);
    // Repeats of a bound key skip this block and stop at the repeat test below.
    if (auto b = c.bindings.find(ev.keyName); b != c.bindings.end() && !ev.repeat) {
        auto& bind = b->second;
        const TouchId touch = bind.touch;
        // A release always ends what its press began, whatever has come up since.
        if (ev.phase == KeyPhase::up && bind.held) {
            bind.held = false;
            steerKeyTouch(c, touch);
            return;
        }
        // Outside text entry a bound key ends here even if its touch may not begin, so a bound
        // Escape does not also act as "back". During text entry it goes on to the hardware keys.
        if (!typing) {
            auto t = c.keyTouches.find(touch);
            if (ev.phase == KeyPhase::down && !bind.held && t != c.keyTouches.end() && keyTouchMayBegin(c, t->second)) {
                bind.held = true;
                steerKeyTouch(c, touch);
            }
            return;
        }
    }
    if (ev.repeat) return;
    const SDL_Keycode k = ev.keyCode;
    std::string hw;
    // Escape still means "back" during text entry, while plus and minus are then left to the text.
    if (k == SDLK_ESCAPE || k == SDLK_AC_BACK)
        hw = "back";
    else if (!typing && (k == SDLK_PLUS || k == SDLK_EQUALS || k == SDLK_KP_PLUS))
        hw = "volumeUp";
    else if (!typing && (k == SDLK_MINUS || k == SDLK_KP_MINUS))
        hw = "volumeDown";
    if (!hw.empty()) handleKey(c, {hw, ev.phase});
}

}  // namespace

// An event holds one kind of input, so one of these branches runs. Text and wheel listeners have
// no say in who hears the event next.
void Runtime::Impl::handleInput(const detail::InputEvent& ev) {
    if (auto* t = std::get_if<detail::TouchInput>(&ev)) handleTouch(*this, *t);
    if (auto* k = std::get_if<detail::KeyInput>(&ev)) handleKey(*this, *k);
    if (auto* r = std::get_if<detail::RawKeyInput>(&ev)) handleRawKey(*this, r->event);
    if (auto* s = std::get_if<detail::TextInput>(&ev)) {
        TextInputEvent te{s->text};
        textInput.each([&](auto& fn) {
            fn(te);
            return false;
        });
    }
    if (auto* w = std::get_if<detail::WheelInput>(&ev)) {
        WheelEvent we{w->x, w->y, w->amount};
        wheel.each([&](auto& fn) {
            fn(we);
            return false;
        });
    }
}

void Runtime::Impl::pollInput() {
    // Without a window SDL is not asked, and just the injected events are handled.
    if (window) {
        int ww = 1, wh = 1;
        SDL_GetWindowSize(window, &ww, &wh);
        // Scales window positions to content units: in a window 1600 wide showing content 800
        // wide, a click at 1000 lands at 500. The lower limit of 1 avoids dividing by zero.
        const double sx = static_cast<double>(contentWidth) / std::max(1, ww);
        const double sy = static_cast<double>(contentHeight) / std::max(1, wh);
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT: exit = true; break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                    // SDL also makes mouse events out of finger touches; without this test a
                    // finger would count twice.
                    if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                    input.push_back(detail::TouchInput{e.type == SDL_MOUSEBUTTONDOWN ? TouchPhase::began : TouchPhase::ended,
                                                       mouseTouch, e.button.x * sx, e.button.y * sy});
                    break;
                case SDL_MOUSEMOTION:
                    // Moving the mouse with the left button up is hovering, not a touch.
                    if (e.motion.which == SDL_TOUCH_MOUSEID || !(e.motion.state & SDL_BUTTON_LMASK)) break;
                    input.push_back(detail::TouchInput{TouchPhase::moved, mouseTouch, e.motion.x * sx, e.motion.y * sy});
                    break;
                // SDL gives finger positions as fractions of the window, so they are multiplied by
                // the content size instead of using the window scale.
                case SDL_FINGERDOWN:
                case SDL_FINGERUP:
                case SDL_FINGERMOTION: {
                    TouchPhase ph = e.type == SDL_FINGERDOWN ? TouchPhase::began
                                    : e.type == SDL_FINGERUP ? TouchPhase::ended
                                                             : TouchPhase::moved;
                    // Finger ids start at 1 so that they never meet the mouse's 0.
                    input.push_back(detail::TouchInput{ph, static_cast<TouchId>(e.tfinger.fingerId) + 1,
                                                       e.tfinger.x * contentWidth, e.tfinger.y * contentHeight});
                    break;
                }
                case SDL_KEYDOWN:
                case SDL_KEYUP: {
                    RawKeyEvent r;
                    r.keyCode = e.key.keysym.sym;
                    // Bindings are looked up by this name, so they must use SDL's spelling.
                    r.keyName = SDL_GetKeyName(e.key.keysym.sym);
                    r.phase = e.type == SDL_KEYDOWN ? KeyPhase::down : KeyPhase::up;
                    r.repeat = e.key.repeat != 0;
                    r.mod = e.key.keysym.mod;
                    input.push_back(detail::RawKeyInput{r});
                    break;
                }
                case SDL_MOUSEWHEEL: {
                    // A "flipped" (natural scrolling) device reports the opposite sign.
                    const int rows = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
                    if (rows == 0) break;  // sideways only
#if SDL_VERSION_ATLEAST(2, 26, 0)
                    const int mx = e.wheel.mouseX, my = e.wheel.mouseY;
#else
                    int mx = 0, my = 0;
                    // Older SDL events carry no pointer position, so the current one is used.
                    SDL_GetMouseState(&mx, &my);
#endif
                    input.push_back(detail::WheelInput{mx * sx, my * sy, rows});
                    break;
                }
                case SDL_TEXTINPUT: input.push_back(detail::TextInput{e.text.text}); break;
                default: break;
            }
        }
    }
    // Events that handlers inject while these run wait for the next frame.
    auto batch = std::move(input);
    // A moved-from container need not be empty, so it is cleared before handlers can add to it.
    input.clear();
    for (auto& ev : batch) handleInput(ev);
}

// Sends the later events of a touch that is down to one object. A null handle takes the focus away
// again, and the focus ends with the touch.
void setFocus(const DisplayObject& object, TouchId id) {
    auto* c = detail::core();
    if (!c) return;
    if (object.node() && !object.valid()) return;  // a removed object: nothing to give or take
    auto it = c->touches.find(id);
    if (it == c->touches.end()) return;  // not a touch that is down
    it->second.focus = object.valid() ? object.node() : nullptr;
}

void releaseFocus(const DisplayObject& object) {
    auto* c = detail::core();
    if (!c) return;
    // The touches themselves stay down; their next events are sent by position again.
    for (auto& [id, t] : c->touches)
        if (t.focus.lock() == object.node()) t.focus.reset();
}

DisplayObject focusOf(TouchId id) {
    auto* c = detail::core();
    if (!c) return {};
    auto it = c->touches.find(id);
    if (it == c->touches.end()) return {};
    auto n = it->second.focus.lock();
    return detail::alive(n) ? DisplayObject(n) : DisplayObject();
}

// The functions that add listeners differ in the list they join, named by a member pointer. Here
// the result of `fn` is ignored, since dispatchTouch() goes through the whole list.
Listener addGlobalTouchListener(std::function<bool(const TouchEvent&)> fn) {
    return detail::addListener(&Runtime::Impl::globalTouch, std::move(fn));
}
Listener addKeyListener(std::function<bool(const KeyEvent&)> fn) {
    return detail::addListener(&Runtime::Impl::keys, std::move(fn));
}
Listener addRawKeyListener(std::function<bool(const RawKeyEvent&)> fn) {
    return detail::addListener(&Runtime::Impl::rawKeys, std::move(fn));
}
Listener addTextInputListener(std::function<void(const TextInputEvent&)> fn) {
    return detail::addListener(&Runtime::Impl::textInput, std::move(fn));
}
Listener addKeyboardFocusListener(std::function<void(const DisplayObject&)> fn) {
    return detail::addListener(&Runtime::Impl::focusListeners, std::move(fn));
}
Listener addWheelListener(std::function<void(const WheelEvent&)> fn) {
    return detail::addListener(&Runtime::Impl::wheel, std::move(fn));
}

void bindKeysToPad(const std::vector<PadKey>& keys, double x, double y, double reach, const DisplayObject& control) {
    auto* c = detail::core();
    // With no keys, a touch record would be left that no unbinding could remove.
    if (!c || keys.empty()) return;
    // Releases the keys from older bindings first, which cancels a touch that a key was holding
    // there alone.
    for (const auto& k : keys) unbindKey(k.keyName);
    Runtime::Impl::KeyTouch t;
    t.x = x;
    t.y = y;
    t.reach = reach;
    // Left unset for a null handle, which keyTouchMayBegin() reads as no condition.
    if (control.node()) t.control = control.node();
    // All keys of the pad share one touch id, and this is what lets steerKeyTouch() add up their
    // directions.
    const TouchId id = c->nextKeyTouchId++;
    c->keyTouches[id] = t;
    for (const auto& k : keys) c->bindings[k.keyName] = Runtime::Impl::Binding{id, k.dx, k.dy, false};
}

void bindKeyToPoint(const std::string& keyName, double x, double y, const DisplayObject& control) {
    // A pad of one key with direction (0, 0) and reach 0, so its touch stays exactly at the point.
    bindKeysToPad({{keyName, 0, 0}}, x, y, 0, control);
}

void unbindKey(const std::string& keyName) {
    auto* c = detail::core();
    if (!c) return;
    auto it = c->bindings.find(keyName);
    if (it == c->bindings.end()) return;
    const TouchId touch = it->second.touch;
    // Erased before steering, so the key no longer counts as held. `keyName` may refer to the key
    // inside this very entry, as it does from unbindAllKeys(), so it must not be read after this.
    c->bindings.erase(it);
    const bool othersBound =
        std::ranges::any_of(c->bindings, [&](const auto& kv) { return kv.second.touch == touch; });
    // A touch held by the key is let go as cancelled; a pad's other keys may still steer it.
    steerKeyTouch(*c, touch, TouchPhase::cancelled);
    // The touch record goes with its last key.
    if (!othersBound) c->keyTouches.erase(touch);
}

// Starts again from the first binding each time, since cancelling a touch runs handlers that may
// change the bindings.
void unbindAllKeys() {
    auto* c = detail::core();
    if (!c) return;
    while (!c->bindings.empty()) unbindKey(c->bindings.begin()->first);
}

Listener addDialogKeyListener(std::function<bool(const KeyEvent&)> fn) {
    return detail::addListener(&Runtime::Impl::dialogKeys, std::move(fn));
}

bool dialogOpen() {
    auto* c = detail::core();
    // A dialog counts as open for as long as a dialog key listener is attached.
    return c && !c->dialogKeys.empty();
}

void setKeyboardFocus(const DisplayObject& object) {
    auto* c = detail::core();
    if (!c || (object.node() && !object.valid())) return;  // as for touches: a removed object changes nothing
    auto now = object.valid() ? object.node() : nullptr;
    // Setting the same focus again does not notify the listeners.
    if (c->keyboardFocus.lock() == now) return;
    // Stored before the listeners run, so keyboardFocus() already gives them the new object.
    c->keyboardFocus = now;
    if (c->window) {
        if (now)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    }
    // Listeners get a null handle when the focus is given up.
    DisplayObject focus(now);
    c->focusListeners.each([&](auto& fn) {
        fn(focus);
        return false;
    });
}

DisplayObject keyboardFocus() {
    auto* c = detail::core();
    if (!c) return {};
    auto n = c->keyboardFocus.lock();
    // A removed object that still holds the focus is reported as none.
    return detail::alive(n) ? DisplayObject(n) : DisplayObject();
}

void setMultitouch(bool on) {
    // Switching it off leaves touches that are already down alone; it is the next touch to begin
    // that is refused.
    if (auto* c = detail::core()) c->multitouch = on;
}

}  // namespace platform
