#pragma once
// Settings of the build: where the servers are and the ids of the outside services. Each comes from
// the CMake cache variable of the same name (KOLVANE_SERVER_ADDRESS, ...) and can be overridden at
// run time by the environment variable of that name. No secret is kept here.
#include <string>

namespace platform {

struct BuildSettings {
    std::string serverAddress;     ///< KOLVANE_SERVER_ADDRESS: host of the hub and the web service.
    int webPort = 80;              ///< KOLVANE_WEB_PORT: port of the web service.
    int hubPort = 1337;            ///< KOLVANE_HUB_PORT: port of the hub.
    std::string adProvider;        ///< KOLVANE_AD_PROVIDER: ad network name.
    std::string adBannerId;        ///< KOLVANE_AD_BANNER_ID: banner unit id ("" means no ads).
    std::string adInterstitialId;  ///< KOLVANE_AD_INTERSTITIAL_ID: interstitial unit id.
    std::string socialAppId;       ///< KOLVANE_SOCIAL_APP_ID: social network application id.
    std::string socialPageUrl;     ///< KOLVANE_SOCIAL_PAGE_URL: the game's page on the social network.
    std::string storeUrl;          ///< KOLVANE_STORE_URL: the store page for rating the game.

    /// "http://" + serverAddress, with ":" + webPort unless it is 80; no trailing slash.
    std::string webBaseUrl() const;
};

/// The settings, read once on first use (build values, then the environment).
const BuildSettings& settings();

/// Reads the settings afresh: the build values, each overridden by a set environment variable.
/// A port variable that is not a number from 1 to 65535 is ignored with a log line.
BuildSettings readSettings();

}  // namespace platform
