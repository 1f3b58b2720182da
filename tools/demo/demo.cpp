// A small demo of the platform layer: walkers animating over a sheet drawn here, a ball falling
// onto a line, a fade between two scenes every few seconds, and a box that follows a touch.
//   kolvane-demo                      opens a window
//   kolvane-demo --png out.png [N]    runs N frames headless (default 150) and writes the last one
//   kolvane-demo --controls           the controls demo instead (buttons, picker, fields, alert, ads)
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/device.h"
#include "platform/files.h"
#include "platform/harness.h"
#include "platform/physics.h"
#include "platform/runtime.h"
#include "platform/scene.h"
#include "platform/sprite.h"
#include "platform/timer.h"
#include "platform/ui_demo.h"

using namespace platform;

namespace {

constexpr int frameW = 64, frameH = 96, walkFrames = 8;
const char* sheetFile = "demo/walker.png";

/// Draws an 8-frame walk cycle: a body, a head and two legs that swing.
bool writeWalkerSheet() {
    auto path = pathForFile(sheetFile, BaseDir::documents);
    if (!path) return false;
    std::filesystem::create_directories(path->parent_path());
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, frameW * walkFrames, frameH, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return false;
    SDL_FillRect(s, nullptr, 0x00000000);
    const int swing[walkFrames] = {-12, -8, 0, 8, 12, 8, 0, -8};
    for (int i = 0; i < walkFrames; ++i) {
        const int ox = i * frameW;
        SDL_Rect head{ox + 20, 4 + (i % 2), 24, 24}, body{ox + 16, 30, 32, 36};
        SDL_Rect legA{ox + 22 + swing[i] / 2, 66, 8, 28}, legB{ox + 34 - swing[i] / 2, 66, 8, 28};
        SDL_FillRect(s, &head, 0xFFFFD0A0);
        SDL_FillRect(s, &body, 0xFF3070E0);
        SDL_FillRect(s, &legA, 0xFF202040);
        SDL_FillRect(s, &legB, 0xFF404070);
    }
    bool ok = IMG_SavePNG(s, path->c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

ImageSheet walkerSheet() { return newImageSheet(sheetFile, gridSheet(frameW, frameH, walkFrames, frameW * walkFrames, frameH), BaseDir::documents); }

Text label(Group& g, const std::string& text, double left, double top, double size = 28) {
    TextOptions o;
    o.text = text;
    o.left = left;
    o.top = top;
    o.fontSize = size;
    o.font = systemFontBold;
    return newText(g, o);
}

/// The arena: walkers, a ball that drops onto a line, and a box to drag.
struct ArenaScene : Scene {
    void create(Group& view) override {
        auto back = newRect(view, 0, 0, contentWidth, contentHeight);
        back.setFillColor({30, 40, 60, 255});
        label(view, "Kolvane platform demo: drag the orange box", 40, 30).setName("title");

        auto sheet = walkerSheet();
        for (int i = 0; i < 3; ++i) {
            auto w = newSprite(view, sheet, {SequenceData{"walk", {}, 1, walkFrames, 800, 0}});
            w.setPosition(200 + i * 120, 560);
            if (i == 1) w.setXScale(-1);
            w.setName("walker");
            w.play();
        }
        auto floor = newLine(view, 0, 620, contentWidth, 620);
        floor.setStrokeColor({200, 200, 200, 255});
        floor.setStrokeWidth(4);
        BodyDef ground;
        ground.type = BodyType::staticBody;
        addBody(floor, ground);

        auto ball = newCircle(view, 760, 120, 30);
        ball.setFillColor({240, 220, 60, 255});
        ball.setStrokeColor({120, 90, 0, 255});
        ball.setStrokeWidth(4);
        ball.setName("ball");
        BodyDef bd;
        FixtureDef f;
        f.radius = 30;
        f.bounce = 0.4;
        bd.fixtures = {f};
        addBody(ball, bd);

        auto box = newRoundedRect(view, 840, 400, 100, 100, 16);
        box.setFillColor({240, 140, 40, 255});
        box.setName("box");
        box.addTouch([box](const TouchEvent& e) {
            DisplayObject b = box;
            if (e.phase == TouchPhase::began) setFocus(b, e.id);
            if (e.phase == TouchPhase::ended || e.phase == TouchPhase::cancelled) setFocus({}, e.id);
            b.setPosition(e.x, e.y);
            return true;
        });
    }
    void enter(Group&) override {
        next = performWithDelay(4000, [](const TimerEvent&) { gotoScene("calm", 600); });
    }
    void exit(Group&) override { next.cancel(); }
    Timer next;
};

/// The second scene: one walker on a quiet background.
struct CalmScene : Scene {
    void create(Group& view) override {
        auto back = newRect(view, 0, 0, contentWidth, contentHeight);
        back.setFillColor({20, 70, 40, 255});
        label(view, "Second scene", 40, 30);
        auto w = newSprite(view, walkerSheet(), {SequenceData{"walk", {}, 1, walkFrames, 600, 0}});
        w.setPosition(512, 420);
        w.setScale(2, 2);
        w.play();
    }
    void enter(Group&) override {
        next = performWithDelay(3000, [](const TimerEvent&) { gotoScene("arena", 600); });
    }
    void exit(Group&) override { next.cancel(); }
    Timer next;
};

void setup() {
    setGravity(0, 9.8);
    setIdleTimer(false);
    if (!writeWalkerSheet()) logLine("demo: cannot write the walker sheet");
    registerScene("arena", [] { return std::make_unique<ArenaScene>(); });
    registerScene("calm", [] { return std::make_unique<CalmScene>(); });
    gotoScene("arena");
    // Outside every scene, above them: survives the fades.
    Group top = stage();
    label(top, "Esc quits", 880, 730, 18);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--controls") == 0) {
        RuntimeOptions o;
        o.headless = false;
        o.title = "Kolvane controls demo";
        return runProgram(o, [] { buildControlsDemo(); });
    }
    if (argc >= 3 && std::strcmp(argv[1], "--png") == 0) {
        const int frames = argc >= 4 ? std::atoi(argv[3]) : 150;
        Harness h;
        setup();
        // A touch drags the box to the left of the walkers.
        h.touchBegan(1, 890, 450);
        h.frames(1);
        h.touchMoved(1, 600, 300);
        h.frames(frames > 1 ? frames - 1 : 0);
        if (!h.renderPng(argv[2])) {
            std::fprintf(stderr, "demo: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    RuntimeOptions o;
    o.headless = false;
    o.title = "Kolvane platform demo";
    return runProgram(o, setup);
}
