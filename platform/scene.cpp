/*
 * Keeps at most one scene change in progress, as the runtime's `fade` record: gotoScene fills it,
 * and finishChange consumes it within the same call or once runSceneFade finds its time used up.
 * Scene callbacks run with sceneEventDepth raised; a gotoScene for another scene at that depth is
 * only stored in pendingScene, and sceneEventDone starts it when the depth is back to zero.
 * currentScene switches when a change starts, so during a fade it already names the incoming
 * scene.
 */
#include "platform/runtime_impl.h"

namespace platform {

namespace {

/// Runs one scene event; a change asked for inside it waits until it returns.
template <class F>
void sceneEvent(Runtime::Impl& c, F&& f) {
    ++c.sceneEventDepth;
    f();
    --c.sceneEventDepth;
    if (c.sceneEventDepth == 0) detail::sceneEventDone();
}

Group viewOf(const detail::SceneEntry& e) { return detail::alive(e.view) ? Group(e.view) : Group(); }

// destroy() runs while the view is still in place. The scene object survives, so the next
// gotoScene calls create() again on the same object with a new view.
void discardView(Runtime::Impl& c, detail::SceneEntry& e) {
    Group view = viewOf(e);
    if (!view.valid()) return;
    if (e.scene) sceneEvent(c, [&] { e.scene->destroy(view); });
    view.removeSelf();
    e.view.reset();
}

void finishChange(Runtime::Impl& c) {
    if (!c.fade) return;
    auto fade = *c.fade;
    // Cleared before any event fires: a change started by destroy() or enter() goes through
    // gotoScene, which would otherwise find this fade and finish it a second time.
    c.fade.reset();
    if (fade.from) {
        auto it = c.scenes.find(*fade.from);
        if (it != c.scenes.end()) {
            if (c.purgeOnChange)
                discardView(c, it->second);
            else
                viewOf(it->second).setVisible(false);
        }
    }
    auto it = c.scenes.find(fade.to);
    if (it == c.scenes.end()) return;
    Group view = viewOf(it->second);
    view.setAlpha(1);
    if (it->second.scene && view.valid()) sceneEvent(c, [&] { it->second.scene->enter(view); });
}

}  // namespace

void detail::sceneEventDone() {
    auto* c = core();
    if (!c || !c->pendingScene) return;
    auto [name, ms] = *c->pendingScene;
    // Emptied first, so that the slot is free for a request made by the events of the change
    // started here. There is one slot: a later request replaces an earlier one.
    c->pendingScene.reset();
    gotoScene(name, ms);
}

void registerScene(const std::string& name, SceneFactory factory) {
    // Replaces only the factory; a scene object already made stays in use until removeScene drops
    // it.
    if (auto* c = detail::core()) c->scenes[name].factory = std::move(factory);
}

bool gotoScene(const std::string& name, double fadeMs) {
    auto* c = detail::core();
    if (!c) return false;
    auto it = c->scenes.find(name);
    if (it == c->scenes.end() || !it->second.factory) {
        logLine("platform: no scene named \"" + name + "\"");
        return false;
    }
    if (c->currentScene == name) return true;  // already shown, or being changed to
    if (c->sceneEventDepth > 0) {
        c->pendingScene = std::make_pair(name, fadeMs);
        return true;
    }
    if (c->fade) finishChange(*c);
    // Finishing the fade fires events, and a change they ask for runs before finishChange returns,
    // so the target may be current by now.
    if (c->currentScene == name) return true;

    auto old = c->currentScene;
    c->previousScene = old;
    c->currentScene = name;
    detail::SceneEntry& e = it->second;
    if (!e.scene) e.scene = e.factory();
    Group view = viewOf(e);
    ++c->sceneEventDepth;  // changes asked for by create/exit wait for this one
    if (!view.valid()) {
        view = newGroup(Group(c->scenesLayer));
        e.view = view.node();
        if (e.scene) e.scene->create(view);
    } else {
        Group(c->scenesLayer).insert(view);
        view.setVisible(true);
    }
    if (old) {
        auto o = c->scenes.find(*old);
        if (o != c->scenes.end() && o->second.scene && viewOf(o->second).valid()) {
            Group ov = viewOf(o->second);
            o->second.scene->exit(ov);
        }
        c->sceneExit.each([&](auto& fn) {
            fn(*old);
            return false;
        });
    }
    // With no old scene there is nothing to fade from, so the first scene appears at once whatever
    // fadeMs says.
    const bool fading = fadeMs > 0 && old.has_value();
    view.setAlpha(fading ? 0 : 1);
    c->fade = Runtime::Impl::Fade{old, name, c->time, fading ? fadeMs : 0};
    --c->sceneEventDepth;
    if (!fading) finishChange(*c);
    // After a fade has begun, this starts a change requested by create() or exit(), which finishes
    // the new fade at once.
    if (c->sceneEventDepth == 0) detail::sceneEventDone();
    return true;
}

void Runtime::Impl::runSceneFade() {
    if (!fade) return;
    // For a 400 ms fade, 100 ms in gives p = 0.25: old alpha 0.5, new 0. At 300 ms p = 0.75: old
    // 0, new 0.5. A zero length counts as done instead of dividing by zero.
    const double p = fade->ms <= 0 ? 1.0 : (time - fade->start) / fade->ms;
    Group newView;
    if (auto it = scenes.find(fade->to); it != scenes.end()) newView = viewOf(it->second);
    Group oldView;
    if (fade->from)
        if (auto it = scenes.find(*fade->from); it != scenes.end()) oldView = viewOf(it->second);
    // First half: the old view fades out; second half: the new one fades in.
    oldView.setAlpha(std::max(0.0, 1.0 - 2.0 * p));
    newView.setAlpha(std::clamp(2.0 * p - 1.0, 0.0, 1.0));
    if (p >= 1.0 - detail::eps) finishChange(*this);
}

std::optional<std::string> currentSceneName() {
    auto* c = detail::core();
    return c ? c->currentScene : std::nullopt;
}

std::optional<std::string> previousSceneName() {
    auto* c = detail::core();
    return c ? c->previousScene : std::nullopt;
}

Group sceneView(const std::string& name) {
    auto* c = detail::core();
    if (!c) return {};
    auto it = c->scenes.find(name);
    return it == c->scenes.end() ? Group() : viewOf(it->second);
}

void purgeScene(const std::string& name) {
    auto* c = detail::core();
    if (!c || c->currentScene == name) return;
    if (auto it = c->scenes.find(name); it != c->scenes.end()) discardView(*c, it->second);
}

void removeScene(const std::string& name) {
    auto* c = detail::core();
    if (!c) return;
    auto it = c->scenes.find(name);
    if (it == c->scenes.end()) return;
    if (c->fade && (c->fade->to == name || c->fade->from == name)) finishChange(*c);
    // Finishing the fade ran scene events, so the entry is looked up again.
    it = c->scenes.find(name);
    if (it == c->scenes.end()) return;
    discardView(*c, it->second);
    it->second.scene.reset();
    // Tested after destroy(), which may itself have led to another scene. Once cleared, the next
    // gotoScene has no old scene to exit or fade.
    if (c->currentScene == name) c->currentScene.reset();
}

void setPurgeOnSceneChange(bool purge) {
    // Read when a change finishes, so a call during a fade still decides what happens to the
    // outgoing view.
    if (auto* c = detail::core()) c->purgeOnChange = purge;
}

bool sceneChanging() {
    auto* c = detail::core();
    return c && c->fade.has_value();
}

Listener addSceneExitListener(std::function<void(const std::string&)> fn) {
    return detail::addListener(&Runtime::Impl::sceneExit, std::move(fn));
}

}  // namespace platform
