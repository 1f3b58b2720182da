#pragma once
// Ad service stand-in: no ad network can be reached, so it shows a clearly labelled placeholder of
// the usual size (a 320 x 50 banner strip; an interstitial over the whole screen with a close
// control, and the back key closes it too) and logs the unit id. Events go to the listener given
// to adsInit().
#include <functional>
#include <string>

namespace platform {

enum class AdKind { banner, interstitial };

struct AdEvent {
    std::string phase;   ///< "shown", "closed" (the interstitial's close control) or "failed".
    AdKind kind = AdKind::banner;
    std::string unitId;
    std::string error;   ///< With "failed": why.
};
using AdListener = std::function<void(const AdEvent&)>;

/// Initialises the service with the provider's name, the default unit id and the listener.
void adsInit(const std::string& provider, const std::string& unitId, AdListener listener);
bool adsInitialised();

/// Shows an ad of `kind` with its top-left corner at (x, y) (an interstitial covers the screen
/// anyway), hiding one already showing. An empty `unitId` takes the one given to adsInit().
/// Without adsInit() it only logs.
void adsShow(AdKind kind, double x, double y, const std::string& unitId = {});

/// Hides the ad showing, if any; no event.
void adsHide();

/// Whether a placeholder is on screen, and of which unit (for tests and the demo).
bool adShowing();
std::string adShowingUnit();

}  // namespace platform
