/*
 * Builds request URLs and turns HTTP responses into WebReply values. Each sender passes its
 * arguments to the matching URL method, then takes one of three routes: request() where the caller
 * wants the answer, httpFire for game results, httpDownload for map pictures. Whatever returns
 * through request() is checked by readReply, so callers see network failures, bad statuses and
 * malformed bodies in one shape.
 */
#include "screens/webService.h"

#include <initializer_list>
#include <utility>

#include "platform/files.h"
#include "platform/settings.h"

WebServiceClient webService;

namespace {

using Pair = std::pair<std::string_view, std::string_view>;

/// "/data2.php?action=<action>" and the pairs in the order given, each value percent-encoded.
std::string actionPath(std::string_view action, std::initializer_list<Pair> pairs) {
    // The action comes first, so each pair can start with '&'. Without pairs the path ends here,
    // as in "/data2.php?action=settings".
    std::string path = "/data2.php?action=" + platform::urlEncode(action);
    for (const auto& [key, value] : pairs) {
        path += '&';
        path += key;
        path += '=';
        // Encoding keeps a value from starting a new pair: "a&b" goes out as "a%26b". Keys are
        // written unencoded, so they must be plain literals.
        path += platform::urlEncode(value);
    }
    return path;
}

}  // namespace

std::string WebServiceClient::baseUrl() const {
    // Looked up anew for each URL, so a changed address applies from the next request on.
    return baseUrl_.empty() ? platform::settings().webBaseUrl() : baseUrl_;
}

std::string WebServiceClient::registerUrl(std::string_view playername, std::string_view password,
                                          std::string_view email, std::string_view country) const {
    return baseUrl() + actionPath("register", {{"playername", playername},
                                               {"password", password},
                                               {"email", email},
                                               {"country", country}});
}

std::string WebServiceClient::loginUrl(LoginKey key, std::string_view id, std::string_view password) const {
    // Only the name of the key differs; the id is sent as given in both cases.
    const std::string_view idKey = key == LoginKey::email ? "email" : "playername";
    return baseUrl() + actionPath("login", {{idKey, id}, {"password", password}});
}

std::string WebServiceClient::settingsUrl() const { return baseUrl() + actionPath("settings", {}); }

std::string WebServiceClient::winUrl(std::string_view playername, std::string_view token) const {
    return baseUrl() + actionPath("win", {{"playername", playername}, {"token", token}});
}

std::string WebServiceClient::incpointsUrl(std::string_view playername, std::int64_t points,
                                           std::string_view token) const {
    // The pair holds only a view, so the digits need a local that outlives the call.
    const std::string number = std::to_string(points);
    return baseUrl() + actionPath("incpoints", {{"playername", playername}, {"points", number}, {"token", token}});
}

std::string WebServiceClient::lostUrl(std::string_view playername, std::string_view token) const {
    return baseUrl() + actionPath("lost", {{"playername", playername}, {"token", token}});
}

std::string WebServiceClient::mapUrl(std::string_view fileName) const {
    return baseUrl() + "/maps/" + platform::urlEncode(fileName);
}

// The checks run from the transport inwards. The first that fails sets the error and returns at
// once, leaving the record null and the result 0.
WebReply WebServiceClient::readReply(const platform::HttpResponse& response) {
    WebReply reply;
    if (!response.ok()) {
        reply.error = response.error;
        return reply;
    }
    if (response.status < 200 || response.status > 299) {
        reply.error = "HTTP status " + std::to_string(response.status);
        return reply;
    }
    auto decoded = platform::jsonDecode(response.body);
    // The value is tested before it is dereferenced. A valid JSON array or bare number is refused
    // as well, since find() below needs an object.
    if (!decoded.value || !decoded.value->is_object()) {
        reply.error = "the reply is not a JSON object";
        return reply;
    }
    const auto result = decoded.value->find("result");
    // A missing key is caught before the iterator is read. A quoted "200" is a string and fails
    // too.
    if (result == decoded.value->end() || !result->is_number()) {
        reply.error = "the reply's result is not a number";
        return reply;
    }
    // Read before the move below, because the iterator points into the object that is moved away.
    // A result of 400 still leaves ok() true; only succeeded() tells it from 200.
    reply.result = result->get<double>();
    reply.record = std::move(*decoded.value);
    return reply;
}

platform::HttpRequestId WebServiceClient::request(std::string url, WebReplyCallback onReply) {
    // The closure owns the callback until the response arrives; anything the callback refers to
    // must live that long too.
    return platform::httpGet(url, [onReply = std::move(onReply)](const platform::HttpResponse& response) {
        if (onReply) onReply(readReply(response));
    });
}

platform::HttpRequestId WebServiceClient::registerPlayer(std::string_view playername, std::string_view password,
                                                         std::string_view email, std::string_view country,
                                                         WebReplyCallback onReply) {
    // The views are copied into the URL during this call, so the caller's text need not last until
    // the reply.
    return request(registerUrl(playername, password, email, country), std::move(onReply));
}

platform::HttpRequestId WebServiceClient::login(LoginKey key, std::string_view id, std::string_view password,
                                                WebReplyCallback onReply) {
    return request(loginUrl(key, id, password), std::move(onReply));
}

platform::HttpRequestId WebServiceClient::loadSettings(WebReplyCallback onReply) {
    return request(settingsUrl(), std::move(onReply));
}

void WebServiceClient::sendWin(std::string_view playername, std::string_view token) {
    // Takes no callback and returns no id, so the caller cannot learn the outcome or refer to the
    // request later.
    platform::httpFire(winUrl(playername, token));
}

void WebServiceClient::sendIncpoints(std::string_view playername, std::int64_t points, std::string_view token) {
    platform::httpFire(incpointsUrl(playername, points, token));
}

void WebServiceClient::sendLost(std::string_view playername, std::string_view token) {
    platform::httpFire(lostUrl(playername, token));
}

platform::HttpRequestId WebServiceClient::downloadMap(const std::string& fileName, platform::DownloadListener listener,
                                                      std::optional<std::filesystem::path> directory) {
    if (!directory) directory = platform::documentsDirectory();
    // The name serves twice: encoded within the URL, and as given for the local file.
    return platform::httpDownload(mapUrl(fileName), fileName, std::move(listener), std::move(directory));
}
