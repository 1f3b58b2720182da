#include <SDL_image.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <thread>

#include "platform/device.h"
#include "platform/runtime_impl.h"

namespace platform {

namespace {
Runtime* liveRuntime = nullptr;
}

namespace detail {
Runtime::Impl* core() { return liveRuntime ? &liveRuntime->impl() : nullptr; }
}  // namespace detail

void logLine(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

Runtime::Runtime() : impl_(std::make_unique<Impl>()) {}

std::unique_ptr<Runtime> Runtime::create(const RuntimeOptions& options) {
    if (liveRuntime) {
        logLine("platform: a runtime already exists");
        return nullptr;
    }
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // Headless: no video or audio subsystem at all, so no display or sound card is looked for.
    Uint32 flags = SDL_INIT_EVENTS | SDL_INIT_TIMER;
    if (!options.headless) flags |= SDL_INIT_VIDEO;
    if (SDL_Init(flags) != 0) {
        logLine(std::string("platform: SDL cannot start: ") + SDL_GetError());
        return nullptr;
    }
    if (TTF_Init() != 0) {
        logLine(std::string("platform: SDL_ttf cannot start: ") + TTF_GetError());
        SDL_Quit();
        return nullptr;
    }
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);

    std::unique_ptr<Runtime> rt(new Runtime());
    Impl& im = *rt->impl_;
    im.options = options;
    if (options.headless) {
        im.target = SDL_CreateRGBSurfaceWithFormat(0, contentWidth, contentHeight, 32, SDL_PIXELFORMAT_ARGB8888);
        im.renderer = im.target ? SDL_CreateSoftwareRenderer(im.target) : nullptr;
    } else {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");  // the stretch to the window smooths
        im.openWindow();
    }
    if (!im.renderer) {
        logLine(std::string("platform: no renderer: ") + SDL_GetError());
        return nullptr;  // the runtime's end frees what was made and stops SDL
    }
    SDL_SetRenderDrawBlendMode(im.renderer, SDL_BLENDMODE_BLEND);

    im.root = std::make_shared<detail::Node>();
    im.root->kind = ObjectKind::group;
    im.root->name = "stage";
    im.scenesLayer = std::make_shared<detail::Node>();
    im.scenesLayer->kind = ObjectKind::group;
    im.scenesLayer->parent = im.root.get();
    im.root->children.push_back(im.scenesLayer);

    im.world = std::make_unique<b2World>(b2Vec2(0.0f, 9.8f));
    im.world->SetAllowSleeping(false);
    im.world->SetContactListener(&im.contacts);

    liveRuntime = rt.get();
    if (!options.headless && options.audio) im.startAudio();
    return rt;
}

namespace detail {

bool glDrawsInSoftware(std::string_view glRenderer) {
    std::string lower(glRenderer);
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const char* name : {"llvmpipe", "softpipe", "software rasterizer"})
        if (lower.find(name) != std::string::npos) return true;
    return false;
}

}  // namespace detail

namespace {

enum class RendererPath { automatic, gpu, software };

/// KOLVANE_RENDERER's value: "auto" (or unset), "gpu" or "software"; nothing for anything else.
std::optional<RendererPath> rendererPathNamed(std::string_view name) {
    if (name.empty() || name == "auto") return RendererPath::automatic;
    if (name == "gpu") return RendererPath::gpu;
    if (name == "software") return RendererPath::software;
    return std::nullopt;
}

/// What the GL driver calls the thing that draws (GL_RENDERER), or empty for a renderer not on GL.
std::string glRendererOf(const SDL_RendererInfo& info) {
    if (!info.name || std::string_view(info.name).rfind("opengl", 0) != 0 || !SDL_GL_GetCurrentContext()) return {};
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* text = getString ? getString(0x1F01) : nullptr;  // GL_RENDERER
    return text ? reinterpret_cast<const char*>(text) : "";
}

/// SDL's software renderer on the window, asked for by name: SDL_RENDER_DRIVER, which would
/// otherwise win over the flags, does not turn it into another.
SDL_Renderer* softwareRenderer(SDL_Window* window) {
    for (int i = 0, n = SDL_GetNumRenderDrivers(); i < n; ++i) {
        SDL_RendererInfo info{};
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name && std::string_view(info.name) == "software")
            return SDL_CreateRenderer(window, i, SDL_RENDERER_SOFTWARE);
    }
    SDL_SetError("SDL has no software renderer");
    return nullptr;
}

}  // namespace

void Runtime::Impl::openWindow() {
    const char* env = std::getenv("KOLVANE_RENDERER");
    auto path = rendererPathNamed(env ? env : "");
    if (!path) {
        logLine(std::string("platform: KOLVANE_RENDERER is auto, gpu or software, not \"") + env + "\": auto");
        path = RendererPath::automatic;
    }
    // Hidden until its renderer is chosen: a window given up for another does not flash.
    auto makeWindow = [&] {
        return SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                options.windowWidth, options.windowHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    };
    // The software renderer's pixels go straight to the window; unset, SDL would present them
    // through a GL texture, which costs about as much as drawing with GL. SDL decides this once,
    // at the first window surface, so it is said before any renderer is made.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    window = makeWindow();
    if (!window) return;
    auto accelerated = [&] { return SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC); };
    // Says which renderer the window has, and why, and shows the window.
    auto chosen = [&](const std::string& why) {
        SDL_RendererInfo info{};
        if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) info.name = "?";
        const std::string gl = glRendererOf(info);
        logLine(std::string("platform: renderer ") + info.name + (gl.empty() ? "" : " on " + gl) + (why.empty() ? "" : ": " + why));
        SDL_ShowWindow(window);
    };
    std::string why = "KOLVANE_RENDERER=software";
    bool acceleratedFailed = false;
    if (*path != RendererPath::software) {
        renderer = accelerated();
        SDL_RendererInfo info{};
        if (renderer && SDL_GetRendererInfo(renderer, &info) != 0) info = SDL_RendererInfo{};
        const std::string gl = renderer ? glRendererOf(info) : "";
        if (!renderer) {
            acceleratedFailed = true;
            why = std::string("no accelerated renderer (") + SDL_GetError() + ")";
        } else if (info.flags & SDL_RENDERER_SOFTWARE) {
            chosen("SDL's choice");  // SDL_RENDER_DRIVER, or nothing else to be had
            return;
        } else if (*path == RendererPath::automatic && detail::glDrawsInSoftware(gl)) {
            // A GL that rasterises on the processor fills every pixel of every frame through its
            // shader pipeline; SDL's own blitters cost a fraction of that.
            why = "OpenGL draws in software (" + gl + ")";
            SDL_DestroyRenderer(renderer);
            renderer = nullptr;
            // The window was remade for GL; a plain one takes the pixels as they are.
            SDL_DestroyWindow(window);
            window = makeWindow();
            if (!window) return;
        } else {
            chosen("");
            return;
        }
    }
    renderer = softwareRenderer(window);
    if (renderer) {
        chosen(why);
        return;
    }
    if (acceleratedFailed) return;  // nothing draws on this display
    // Some windows take no pixels straight from the processor (a display of 30 bits, Wayland's):
    // the accelerated renderer after all, dearer but drawing.
    const std::string softwareError = SDL_GetError();
    renderer = accelerated();
    if (renderer) chosen("no software renderer for this window (" + softwareError + ")");
}

std::string rendererName() {
    auto* c = detail::core();
    SDL_RendererInfo info{};
    if (!c || !c->window || !c->renderer || SDL_GetRendererInfo(c->renderer, &info) != 0 || !info.name) return {};
    return info.name;
}

Runtime::~Runtime() {
    impl_->shutdown();
    liveRuntime = nullptr;
}

void Runtime::Impl::shutdown() {
    // Everything handed out goes inert; resources go before the renderer and the device. A
    // runtime that could not start has no stage.
    if (root) removeNodeTree(*root);
    for (auto& t : timers) {
        t->gone = true;
        t->fn = nullptr;  // handles may outlive the runtime
    }
    timers.clear();
    for (auto& t : transitions) {
        t->gone = true;
        t->params.onComplete = nullptr;
    }
    transitions.clear();
    enterFrame.clear();
    pollers.clear();
    collision.clear();
    globalTouch.clear();
    keys.clear();
    dialogKeys.clear();
    rawKeys.clear();
    textInput.clear();
    focusListeners.clear();
    wheel.clear();
    spriteEvents.clear();
    sceneExit.clear();
    scenes.clear();
    world.reset();
    for (auto& w : allPictures)
        if (auto p = w.lock()) p->dropTexture();
    pictures.clear();
    for (auto& [key, f] : fonts) TTF_CloseFont(f);
    fonts.clear();
    stopAudio();
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    if (target) SDL_FreeSurface(target);
    if (!idleTimer) SDL_EnableScreenSaver();
    IMG_Quit();
    TTF_Quit();
    SDL_Quit();
}

bool Runtime::headless() const { return impl_->options.headless; }
bool Runtime::exitRequested() const { return impl_->exit; }

void Runtime::step() {
    Impl& im = *impl_;
    // The order of this function is the frame order documented in runtime.h.
    ++im.frame;                                              // 1. clock
    im.time = static_cast<double>(im.frame) * 1000.0 / framesPerSecond;
    im.pollInput();                                          // 2. input
    im.pollers.each([](auto& fn) { fn(); return false; });    // 3. pollers
    im.runTimers();                                          // 4. timers
    im.runTransitions();                                     // 5. transitions, scene fade
    im.runSceneFade();
    im.stepPhysics();                                        // 6. physics
    im.deliverContacts();                                    // 7. contacts
    im.runSprites();                                         // 8. sprites
    FrameEvent fe{im.time, im.frame};                        // 9. per-frame listeners
    im.enterFrame.each([&](auto& fn) { fn(fe); return false; });
    if (!im.options.headless || im.options.renderEveryFrame) im.render();  // 10. render
}

int Runtime::run() {
    using clock = std::chrono::steady_clock;
    auto next = clock::now();
    const auto frameLen = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double, std::milli>(frameMs));
    while (!impl_->exit) {
        step();
        // Headless, nothing reads SDL's events, so SIGINT/SIGTERM (which SDL turns into a quit
        // event) would otherwise be swallowed.
        if (impl_->options.headless && SDL_QuitRequested()) impl_->exit = true;
        next += frameLen;
        auto now = clock::now();
        if (next > now)
            std::this_thread::sleep_until(next);
        else if (now - next > std::chrono::milliseconds(100))
            next = now;  // far behind (a blocking call): do not race to catch up
    }
    return 0;
}

Runtime* currentRuntime() { return liveRuntime; }

double getTimer() {
    auto* c = detail::core();
    return c ? c->time : 0.0;
}

std::uint64_t frameCount() {
    auto* c = detail::core();
    return c ? c->frame : 0;
}

Listener addEnterFrame(std::function<void(const FrameEvent&)> fn) {
    return detail::addListener(&Runtime::Impl::enterFrame, std::move(fn));
}

Listener addFramePoller(std::function<void()> fn) {
    return detail::addListener(&Runtime::Impl::pollers, std::move(fn));
}

int runProgram(const RuntimeOptions& options, const std::function<void()>& setup) {
    auto rt = Runtime::create(options);
    if (!rt) return 1;
    if (setup) setup();
    return rt->run();
}

void requestExit() {
    if (auto* c = detail::core()) c->exit = true;
}

void setIdleTimer(bool enabled) {
    auto* c = detail::core();
    if (!c) return;
    c->idleTimer = enabled;
    if (c->options.headless) return;
    if (enabled)
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
}

bool idleTimer() {
    auto* c = detail::core();
    return c ? c->idleTimer : true;
}

}  // namespace platform
