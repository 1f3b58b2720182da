/*
 * Draws placeholder ads and reports what happens to them, with all state in one service record.
 * `adsInit` fills in the provider, default unit and listener, and has to run before `adsShow` will
 * draw anything. `adsShow` clears the previous ad, builds a new group, stores it as the one
 * showing and then sends the event. Closing an interstitial runs through `adsHide` and then
 * reports "closed", whereas a direct `adsHide` stays silent.
 */
#include "platform/ads.h"

#include "platform/display.h"
#include "platform/input.h"
#include "platform/runtime.h"
#include "platform/ui_button.h"
#include "platform/ui_style.h"

namespace platform {

namespace {

// `shown` and `shownUnit` are set and cleared together. `backKey` is filled only for an
// interstitial.
struct AdService {
    bool initialised = false;
    std::string provider, defaultUnit;
    AdListener listener;
    Group shown;
    std::string shownUnit;
    Listener backKey;
};

// Built on first use, so it doesn't depend on the order in which other files' globals are
// initialised.
AdService& service() {
    static AdService s;
    return s;
}

// Calls the listener directly, so it runs before the `adsShow` call or close action that caused
// the event has returned.
void emit(const AdEvent& e) {
    if (service().listener) service().listener(e);
}

Text label(const Group& g, const std::string& text, double left, double top, double width, double size, bool bold) {
    TextOptions t;
    t.text = text;
    t.left = left;
    t.top = top;
    t.width = width;
    t.fontSize = size;
    t.font = bold ? systemFontBold : systemFont;
    t.align = TextAlign::center;
    t.color = {40, 40, 40, 255};
    return newText(g, t);
}

const char* kindName(AdKind kind) { return kind == AdKind::banner ? "banner" : "interstitial"; }

}  // namespace

void adsInit(const std::string& provider, const std::string& unitId, AdListener listener) {
    AdService& s = service();
    s.initialised = true;
    s.provider = provider;
    s.defaultUnit = unitId;
    s.listener = std::move(listener);
    logLine("ads: " + provider + " initialised with unit " + unitId + " (placeholder ads, no network)");
}

bool adsInitialised() { return service().initialised; }

void adsShow(AdKind kind, double x, double y, const std::string& unitId) {
    AdService& s = service();
    // Only logged, because the listener arrives with `adsInit` and there is nobody to send a
    // "failed" event to yet.
    if (!s.initialised) {
        logLine(std::string("ads: ") + kindName(kind) + " asked for before the service was initialised");
        return;
    }
    // Comes before the checks below, so a request that then fails still takes the old ad off the
    // screen, without a "closed" event for it.
    adsHide();
    std::string unit = unitId.empty() ? s.defaultUnit : unitId;
    if (unit.empty()) {
        emit({"failed", kind, unit, "no ad unit id"});
        return;
    }
    if (!stage()) {
        emit({"failed", kind, unit, "no display"});
        return;
    }
    logLine(std::string("ads: showing ") + kindName(kind) + " placeholder for unit " + unit);
    Group g = newGroup();
    g.setName(kind == AdKind::banner ? "adBanner" : "adInterstitial");
    const std::string caption = "AD PLACEHOLDER \xC2\xB7 " + s.provider + " \xC2\xB7 " + unit;
    if (kind == AdKind::banner) {
        Shape strip = newRect(g, x, y, 320, 50);
        strip.setFillColor({255, 214, 64, 255});
        strip.setStrokeColor({40, 40, 40, 255});
        strip.setStrokeWidth(2);
        strip.addTouch([](const TouchEvent&) { return true; });
        // The two lines fit the 50-high strip: with y = 430 they start at 434 and 456, and the
        // strip ends at 480.
        label(g, "AD PLACEHOLDER", x, y + 4, 320, 16, true);
        label(g, s.provider + " \xC2\xB7 " + unit, x, y + 26, 320, 13, false);
    } else {
        // An interstitial ignores `x` and `y` and starts at the content's origin.
        Shape cover = newRect(g, 0, 0, contentWidth, contentHeight);
        cover.setFillColor({255, 214, 64, 255});
        cover.setHitTestable(true);
        cover.addTouch([](const TouchEvent&) { return true; });
        cover.addTap([](const TapEvent&) { return true; });
        label(g, "INTERSTITIAL AD PLACEHOLDER", 0, contentHeight / 2.0 - 60, contentWidth, 44, true);
        label(g, caption, 0, contentHeight / 2.0 + 10, contentWidth, 22, false);
        ButtonOptions close;
        close.id = "adClose";
        close.label = "\xC3\x97";  // a multiplication sign as the close cross
        // The button is 64 wide, so an offset of 84 leaves a margin of 20 on the right, equal to
        // the one at the top.
        close.left = contentWidth - 84;
        close.top = 20;
        close.width = close.height = 64;
        close.fontSize = 36;
        // Holds its own copy of `unit`, because `adsHide` clears `shownUnit` before the event is
        // sent. Hiding first also means the listener finds no ad showing and can ask for the next
        // one.
        auto closeAd = [unit] {
            adsHide();
            emit({"closed", AdKind::interstitial, unit, {}});
        };
        close.onAction = [closeAd](const ButtonEvent&) { closeAd(); };
        newButton(g, close);
        // The back key closes it as its close control does, before any screen sees the key.
        s.backKey = addDialogKeyListener([closeAd](const KeyEvent& e) {
            if (e.keyName != "back") return false;
            // Closes on release but claims the press as well, so no half of the keystroke is left
            // for the screen below.
            if (e.phase == KeyPhase::up) closeAd();
            return true;
        });
    }
    // Stored before the event goes out, so a listener that asks `adShowing` during "shown" gets
    // true.
    s.shown = g;
    s.shownUnit = unit;
    emit({"shown", kind, unit, {}});
}

// Also called by `adsShow` when nothing is showing, so it has to work on empty handles.
void adsHide() {
    AdService& s = service();
    s.backKey.remove();
    s.shown.removeSelf();
    s.shown = {};
    s.shownUnit.clear();
}

bool adShowing() { return service().shown.valid(); }
std::string adShowingUnit() { return adShowing() ? service().shownUnit : std::string(); }

}  // namespace platform
