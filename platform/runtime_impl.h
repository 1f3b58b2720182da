#pragma once
// Private to the platform: the runtime's state and the records behind the handles.
#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/audio.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/runtime.h"
#include "platform/scene.h"
#include "platform/sprite.h"
#include "platform/timer.h"

namespace platform::detail {

constexpr double eps = 1e-6;

/// Callbacks with identities. Delivery walks a snapshot, so adding or removing inside a callback is
/// safe: the removed one is not called again, the added one waits for the next event.
template <class F>
struct ListenerSet {
    struct Entry {
        std::shared_ptr<Life> life;
        F fn;
    };
    std::vector<std::shared_ptr<Entry>> entries;

    Listener add(F fn) {
        prune();  // a set that is seldom delivered must not keep every removed callback
        auto e = std::make_shared<Entry>(Entry{std::make_shared<Life>(), std::move(fn)});
        entries.push_back(e);
        return Listener(e->life);
    }
    /// Calls `call(fn)` for each live entry, oldest first unless `newestFirst`; stops when it
    /// returns true. Returns whether it stopped.
    template <class Call>
    bool each(Call&& call, bool newestFirst = false) {
        if (entries.empty()) return false;
        auto snap = entries;
        if (newestFirst) std::reverse(snap.begin(), snap.end());
        bool stopped = false;
        for (auto& e : snap) {
            if (e->life->gone) continue;
            if (call(e->fn)) {
                stopped = true;
                break;
            }
        }
        prune();
        return stopped;
    }
    void prune() {
        std::erase_if(entries, [](const std::shared_ptr<Entry>& e) { return e->life->gone; });
    }
    bool empty() const {
        for (auto& e : entries)
            if (!e->life->gone) return false;
        return true;
    }
    void clear() {
        for (auto& e : entries) e->life->gone = true;
        entries.clear();
    }
};

/// A decoded picture in memory; its texture is made on first draw by the runtime's renderer.
struct Picture {
    SDL_Surface* surface = nullptr;
    SDL_Texture* texture = nullptr;
    bool opaque = false;  // every pixel has full alpha: drawn at full alpha it needs no blending
    ~Picture();
    void dropTexture();
};

struct SheetData {
    std::shared_ptr<Picture> picture;
    std::vector<SheetFrame> frames;
};

struct SpriteState {
    ImageSheet sheet;
    std::vector<SequenceData> sequences;
    std::size_t seq = 0;
    int frame = 1;
    bool playing = false;
    double elapsedMs = 0;  // time into the current play, from the sequence's start
    std::uint64_t startedFrame = 0;
    ListenerSet<std::function<void(const SpriteEvent&)>> listeners;
};

struct TextState {
    std::string text;
    std::string fontPath;
    int fontSize = 20;
    double boxWidth = 0, boxHeight = 0;
    TextAlign align = TextAlign::left;
    Color color;
};

struct Node : Life {
    ObjectKind kind = ObjectKind::none;
    Node* parent = nullptr;
    std::vector<std::shared_ptr<Node>> children;

    double x = 0, y = 0, xScale = 1, yScale = 1, rotation = 0, alpha = 1;
    bool visible = true, hitTestable = false;
    double width = 0, height = 0;  // the local box, [0, width] x [0, height]
    ReferencePoint ref = ReferencePoint::center;
    bool refIsFirstPoint = false;  // lines
    std::string name, type;

    // Pictures (images, sprites, texts): the part `src` of `picture` drawn at `dst` in the box.
    std::shared_ptr<Picture> picture;
    SDL_Rect src{0, 0, 0, 0};
    SDL_FRect dst{0, 0, 0, 0};

    // Shapes.
    Color fill{255, 255, 255, 255};
    Color stroke{255, 255, 255, 255};
    double strokeWidth = 0;
    double cornerRadius = 0;
    double lx1 = 0, ly1 = 0, lx2 = 0, ly2 = 0;  // line points in the box

    std::unique_ptr<SpriteState> sprite;
    std::unique_ptr<TextState> text;
    std::shared_ptr<struct BodyState> body;

    ListenerSet<std::function<bool(const TouchEvent&)>> touch;
    ListenerSet<std::function<bool(const TapEvent&)>> tap;

    /// Offset of the reference point inside the box.
    void refOffset(double& ox, double& oy) const;
};

bool alive(const std::shared_ptr<Node>& n);

/// 2D affine transform: (x, y) -> (a x + c y + e, b x + d y + f).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    Affine operator*(const Affine& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d, a * o.e + c * o.f + e,
                b * o.e + d * o.f + f};
    }
    void apply(double x, double y, double& ox, double& oy) const {
        ox = a * x + c * y + e;
        oy = b * x + d * y + f;
    }
};
/// The node's own transform: from its box to its parent's coordinates.
Affine localTransform(const Node& n);
/// From the node's box to content coordinates.
Affine worldTransform(const Node& n);
/// Bounds of the node's box (a group: of its children) under `m`; false when empty.
bool boundsUnder(const Node& n, const Affine& m, Bounds& out);

struct BodyState : Life {
    b2Body* body = nullptr;
    Node* node = nullptr;
    std::vector<b2Fixture*> fixtures;
    ListenerSet<std::function<void(const CollisionEvent&)>> listeners;
    // The engine keeps floats. What was last exchanged with it is kept here, so that a position or
    // velocity the engine did not change reads back exactly as the game set it.
    b2Vec2 syncedPosition{0, 0};
    b2Vec2 setVelocityF{0, 0};
    double setVelocityX = 0, setVelocityY = 0;
};

struct TimerState : Life {
    double due = 0, delay = 0;
    int iterations = 1, count = 0;
    std::uint64_t order = 0;
    std::function<void(const TimerEvent&)> fn;
};

struct TransitionState : Life {
    std::weak_ptr<Node> node;
    TransitionParams params;
    double start = 0;
    bool begun = false;
    double from[5] = {0, 0, 0, 0, 0};
};

struct SoundData {
    std::string file;
    bool stream = false;
    Mix_Chunk* chunk = nullptr;
    Mix_Music* music = nullptr;
    ~SoundData();
    void release();
};

struct TouchInput {
    TouchPhase phase;
    TouchId id;
    double x, y;
};
struct KeyInput {
    std::string keyName;
    KeyPhase phase;
};
struct RawKeyInput {
    RawKeyEvent event;
};
struct TextInput {
    std::string text;
};
struct WheelInput {
    double x, y;
    int amount;
};
using InputEvent = std::variant<TouchInput, KeyInput, RawKeyInput, TextInput, WheelInput>;

struct ActiveTouch {
    double xStart = 0, yStart = 0, startTime = 0;
    std::weak_ptr<Node> focus;
};

struct SceneEntry {
    SceneFactory factory;
    std::unique_ptr<Scene> scene;
    std::shared_ptr<Node> view;
};

struct PendingContact {
    CollisionPhase phase;
    std::weak_ptr<BodyState> a, b;
    int elementA, elementB;
};

class ContactRecorder : public b2ContactListener {
public:
    std::vector<PendingContact> pending;
    bool muted = false;  // while bodies are being destroyed
    void BeginContact(b2Contact* c) override { record(c, CollisionPhase::began); }
    void EndContact(b2Contact* c) override {
        if (!muted) record(c, CollisionPhase::ended);
    }
    void record(b2Contact* c, CollisionPhase phase);
};

}  // namespace platform::detail

namespace platform {

struct Runtime::Impl {
    RuntimeOptions options;
    bool exit = false;
    std::uint64_t frame = 0;
    double time = 0;

    // Video.
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Surface* target = nullptr;  // headless render target
    bool idleTimer = true;

    // Display.
    std::shared_ptr<detail::Node> root;        // stage()
    std::shared_ptr<detail::Node> scenesLayer;  // scene views, at the back of the stage
    std::map<std::string, std::shared_ptr<detail::Picture>> pictures;
    std::vector<std::weak_ptr<detail::Picture>> allPictures;
    std::size_t pictureSweepAt = 64;
    std::map<std::pair<std::string, int>, TTF_Font*> fonts;
    std::vector<std::weak_ptr<detail::Node>> sprites;
    std::deque<std::pair<std::weak_ptr<detail::Node>, SpriteEvent>> spriteEvents;

    // Loop.
    detail::ListenerSet<std::function<void(const FrameEvent&)>> enterFrame;
    detail::ListenerSet<std::function<void()>> pollers;
    std::vector<std::shared_ptr<detail::TimerState>> timers;
    std::uint64_t timerOrder = 0;
    std::vector<std::shared_ptr<detail::TransitionState>> transitions;

    // Physics.
    std::unique_ptr<b2World> world;
    detail::ContactRecorder contacts;
    bool physicsPaused = false;
    std::vector<std::weak_ptr<detail::BodyState>> bodies;
    detail::ListenerSet<std::function<void(const CollisionEvent&)>> collision;

    // Input.
    std::deque<detail::InputEvent> input;
    std::map<TouchId, detail::ActiveTouch> touches;
    bool multitouch = true;
    double lastTapTime = -1e9, lastTapX = 0, lastTapY = 0;
    int tapCount = 0;
    // A touch that bound keys hold: one key's point, or a pad steered by several keys.
    struct KeyTouch {
        double x = 0, y = 0;  // the point, or the pad's centre
        double reach = 0;
        std::optional<std::weak_ptr<detail::Node>> control;  // absent: pressed wherever it is
        bool down = false;
        double atX = 0, atY = 0;  // where it is while down
    };
    struct Binding {
        TouchId touch = 0;
        int dx = 0, dy = 0;
        bool held = false;
    };
    std::map<std::string, Binding> bindings;
    std::map<TouchId, KeyTouch> keyTouches;
    TouchId nextKeyTouchId = 1000000;
    detail::ListenerSet<std::function<bool(const KeyEvent&)>> dialogKeys;
    std::weak_ptr<detail::Node> keyboardFocus;
    detail::ListenerSet<std::function<bool(const TouchEvent&)>> globalTouch;
    detail::ListenerSet<std::function<bool(const KeyEvent&)>> keys;
    detail::ListenerSet<std::function<bool(const RawKeyEvent&)>> rawKeys;
    detail::ListenerSet<std::function<void(const TextInputEvent&)>> textInput;
    detail::ListenerSet<std::function<void(const DisplayObject&)>> focusListeners;
    detail::ListenerSet<std::function<void(const WheelEvent&)>> wheel;

    // Scenes.
    std::map<std::string, detail::SceneEntry> scenes;
    std::optional<std::string> currentScene, previousScene;
    bool purgeOnChange = true;
    int sceneEventDepth = 0;
    std::optional<std::pair<std::string, double>> pendingScene;
    detail::ListenerSet<std::function<void(const std::string&)>> sceneExit;
    struct Fade {
        std::optional<std::string> from;
        std::string to;
        double start = 0, ms = 0;
    };
    std::optional<Fade> fade;

    // Audio.
    bool audioOpen = false;
    double volume = 1.0;
    std::vector<AudioRecord> audioLog;
    std::vector<std::weak_ptr<detail::SoundData>> sounds;
    int nullChannel = 0;
    // Null backend: whether the stream was started and not stopped since (it never ends).
    bool nullStreamPlaying = false;

    // Phases (each in its own source file).
    void pollInput();
    void handleInput(const detail::InputEvent& ev);
    void runTimers();
    void runTransitions();
    void stepPhysics();
    void deliverContacts();
    void runSprites();
    void deliverSpriteEvents();
    void render();
    void runSceneFade();
    /// Makes the window and its renderer (null on failure): the accelerated one, unless it draws
    /// in software or KOLVANE_RENDERER says otherwise.
    void openWindow();

    // Pieces shared between files.
    void startAudio();
    void stopAudio();
    void removeBody(detail::BodyState& b);
    void removeNodeTree(detail::Node& n);
    TTF_Font* font(const std::string& path, int size);
    std::shared_ptr<detail::Picture> loadPicture(const std::string& file, BaseDir dir);
    void trackPicture(const std::shared_ptr<detail::Picture>& pic);
    SDL_Texture* textureOf(detail::Picture& p);
    void shutdown();
};

namespace detail {
/// Whether a GL_RENDERER string names a rasteriser that runs on the processor.
bool glDrawsInSoftware(std::string_view glRenderer);
/// The live runtime's state, or null.
Runtime::Impl* core();
/// Adds `fn` to one of the runtime's listener sets; a null listener without a runtime or callback.
template <class Set, class F>
Listener addListener(Set Runtime::Impl::*set, F&& fn) {
    auto* c = core();
    return c && fn ? (c->*set).add(std::forward<F>(fn)) : Listener();
}
/// Mark a new node's parent and put it into a group (the stage when null).
void attach(const std::shared_ptr<Node>& node, const Group& parent);
/// Ends every scene-event guard: run a change asked for inside an event.
void sceneEventDone();
/// Moves the body of a node to the node's position.
void syncBodyToNode(Node& n);
/// Re-renders a text node's picture.
void updateText(Node& n);
/// Applies the sprite's current frame to its picture rectangle and size.
void applySpriteFrame(Node& n);
}  // namespace detail

}  // namespace platform
