#pragma once
// Scene manager. A scene is an object made by its factory the first time it is needed; its view is
// a group at the back of the top level. gotoScene(name, fadeMs):
//   - does nothing when that scene is already shown (or already being changed to);
//   - builds the new view and calls create(view) before it returns (when the view is absent);
//   - calls exit() on the old scene at once, fades the old view out and the new one in over fadeMs
//     (half each; touches to scene views are ignored meanwhile), then calls enter() on the new one
//     and purges the old view (destroy(), view removed) unless purging was turned off;
//   - with fadeMs 0 all of this happens inside the call.
// A change asked for from inside a scene event runs right after that event returns. A change
// asked for while a fade runs finishes that fade at once first.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/display.h"

namespace platform {

class Scene {
public:
    virtual ~Scene() = default;
    /// The view was made: build the screen into it.
    virtual void create(Group& view) { (void)view; }
    /// The scene is now shown (after its fade).
    virtual void enter(Group& view) { (void)view; }
    /// Another scene is being changed to.
    virtual void exit(Group& view) { (void)view; }
    /// The view is about to be removed (purge or removal).
    virtual void destroy(Group& view) { (void)view; }
};

using SceneFactory = std::function<std::unique_ptr<Scene>()>;

/// Makes a scene known by name (replacing an earlier registration of that name).
void registerScene(const std::string& name, SceneFactory factory);
/// Changes to a scene (see above). False (and a log line) for an unknown name.
bool gotoScene(const std::string& name, double fadeMs = 0);
/// The scene shown (or being changed to), and the one before it.
std::optional<std::string> currentSceneName();
std::optional<std::string> previousSceneName();
/// The view of a scene, or null when it has none.
Group sceneView(const std::string& name);
/// Discards a scene's view (destroy event); the scene object stays. Not for the current scene.
void purgeScene(const std::string& name);
/// Discards a scene's view and its object (the factory makes a new one next time). Removing the
/// current scene leaves nothing shown.
void removeScene(const std::string& name);
/// Whether the old view is purged after a change (default true).
void setPurgeOnSceneChange(bool purge);
/// True while a fade runs.
bool sceneChanging();
/// Called with a scene's name each time it is left for another, right after its exit event (what
/// belongs to the scene, such as its dialogs, goes with it).
Listener addSceneExitListener(std::function<void(const std::string&)> fn);

}  // namespace platform
