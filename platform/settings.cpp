/*
 * Fills the settings in two passes, compiled-in values first and environment variables over them;
 * settings() keeps the first result for the rest of the process. Ports go through one strict
 * parser where 0 means rejected, so a bad one leaves the earlier value standing.
 */
#include "platform/settings.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

void overrideText(std::string& value, const char* name) {
    // A variable that is set but empty still counts and blanks the value.
    if (const char* env = std::getenv(name)) value = env;
}

int parsePort(std::string_view text) {
    int port = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    // The whole text must be the number: "8080" gives 8080, while "80a", " 80", "" and "70000" all
    // give 0.
    if (ec != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535) return 0;
    return port;
}

void overridePort(int& value, const char* name) {
    const char* env = std::getenv(name);
    if (!env) return;
    if (int port = parsePort(env)) value = port;
    else std::fprintf(stderr, "%s=\"%s\" is not a port; keeping %d\n", name, env, value);
}

}  // namespace

std::string BuildSettings::webBaseUrl() const {
    std::string url = "http://" + serverAddress;
    if (webPort != 80) url += ":" + std::to_string(webPort);
    return url;
}

BuildSettings readSettings() {
    BuildSettings s;
    s.serverAddress = KOLVANE_SERVER_ADDRESS;
    s.webPort = parsePort(KOLVANE_WEB_PORT);
    s.hubPort = parsePort(KOLVANE_HUB_PORT);
    // Defaults go in before the environment is read, so a rejected override still leaves a usable
    // port.
    if (!s.webPort) s.webPort = 80;
    if (!s.hubPort) s.hubPort = 1337;
    s.adProvider = KOLVANE_AD_PROVIDER;
    s.adBannerId = KOLVANE_AD_BANNER_ID;
    s.adInterstitialId = KOLVANE_AD_INTERSTITIAL_ID;
    s.socialAppId = KOLVANE_SOCIAL_APP_ID;
    s.socialPageUrl = KOLVANE_SOCIAL_PAGE_URL;
    s.storeUrl = KOLVANE_STORE_URL;

    overrideText(s.serverAddress, "KOLVANE_SERVER_ADDRESS");
    overridePort(s.webPort, "KOLVANE_WEB_PORT");
    overridePort(s.hubPort, "KOLVANE_HUB_PORT");
    overrideText(s.adProvider, "KOLVANE_AD_PROVIDER");
    overrideText(s.adBannerId, "KOLVANE_AD_BANNER_ID");
    overrideText(s.adInterstitialId, "KOLVANE_AD_INTERSTITIAL_ID");
    overrideText(s.socialAppId, "KOLVANE_SOCIAL_APP_ID");
    overrideText(s.socialPageUrl, "KOLVANE_SOCIAL_PAGE_URL");
    overrideText(s.storeUrl, "KOLVANE_STORE_URL");
    return s;
}

const BuildSettings& settings() {
    static const BuildSettings s = readSettings();
    return s;
}

}  // namespace platform
