#pragma once
// The game's requests to the web service: sign-in, settings, results and map pictures, all HTTP
// GETs to "http://" + server address (+ ":" + port) from the build settings. Every query value is
// percent-encoded and the keys go in the order the service documents. Callbacks run from
// platform::httpPoll(), on the main loop.
//
//   webService.login(LoginKey::email, typedId, typedPassword, [](const WebReply& r) { ... });
//   webService.sendWin(loggedUser["playername"], loggedUser["token"]);
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http.h"
#include "platform/json.h"

/// What a "register", "login" or "settings" request gives its caller.
struct WebReply {
    /// "" when the service answered with a JSON object whose "result" is a number; otherwise why
    /// not (no reply, an HTTP status other than 2xx, a body that is not such an object).
    std::string error;
    platform::Json record;  ///< The reply object whole (userRecord, serverSettings); null on error.
    double result = 0;      ///< Its "result": 200 success, 400 name or e-mail taken, others failures.
    bool ok() const { return error.empty(); }
    bool succeeded() const { return ok() && result == 200; }
};
using WebReplyCallback = std::function<void(const WebReply&)>;

/// The key a login names its player by: the id typed, or the e-mail address.
enum class LoginKey { playername, email };

class WebServiceClient {
public:
    /// The service's address; "" (the default) means the build settings' webBaseUrl().
    void setBaseUrl(std::string url) { baseUrl_ = std::move(url); }
    std::string baseUrl() const;

    // The request URLs, for the senders below and for tests.
    std::string registerUrl(std::string_view playername, std::string_view password, std::string_view email,
                            std::string_view country) const;
    std::string loginUrl(LoginKey key, std::string_view id, std::string_view password) const;
    std::string settingsUrl() const;
    /// The three results carry the sign-in token ("token" of the login or register reply) last.
    std::string winUrl(std::string_view playername, std::string_view token) const;
    std::string incpointsUrl(std::string_view playername, std::int64_t points, std::string_view token) const;
    std::string lostUrl(std::string_view playername, std::string_view token) const;
    std::string mapUrl(std::string_view fileName) const;

    platform::HttpRequestId registerPlayer(std::string_view playername, std::string_view password,
                                           std::string_view email, std::string_view country,
                                           WebReplyCallback onReply);
    platform::HttpRequestId login(LoginKey key, std::string_view id, std::string_view password,
                                  WebReplyCallback onReply);
    platform::HttpRequestId loadSettings(WebReplyCallback onReply);

    // Results: sent, and nothing waits for the reply.
    void sendWin(std::string_view playername, std::string_view token);
    void sendIncpoints(std::string_view playername, std::int64_t points, std::string_view token);
    void sendLost(std::string_view playername, std::string_view token);

    /// Downloads a map picture or thumbnail ("bg_dojo.jpg", "bg_dojo_thumb.jpg") into the documents
    /// directory (or `directory`) under the same name, with progress, completion and failure events.
    platform::HttpRequestId downloadMap(const std::string& fileName, platform::DownloadListener listener,
                                        std::optional<std::filesystem::path> directory = std::nullopt);

    /// The rule every reply goes through (see WebReply::error).
    static WebReply readReply(const platform::HttpResponse& response);

private:
    platform::HttpRequestId request(std::string url, WebReplyCallback onReply);
    std::string baseUrl_;
};

/// The game's one web-service client.
extern WebServiceClient webService;
