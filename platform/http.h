#pragma once
// HTTP requests on libcurl's multi interface. Nothing here blocks: requests advance in httpPoll(),
// which the main loop runs once per frame as a frame poller (registered with the first request
// made while a runtime exists), and every callback runs inside that call. Without a runtime (tools,
// tests) the caller calls httpPoll() itself.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// The end of a GET: either `error` (no reply: refused, unreachable, timed out, cancelled) or the
/// reply's `status` and `body`. A 404 or 500 is a reply, not an error.
struct HttpResponse {
    std::string error;  ///< "" when a reply came.
    long status = 0;    ///< HTTP status of the reply; 0 with an error.
    std::string body;
    bool ok() const { return error.empty(); }
};
using HttpCallback = std::function<void(const HttpResponse&)>;

/// One event of a download.
struct DownloadEvent {
    enum class Phase { progress, completed, failed };
    Phase phase = Phase::progress;
    std::uint64_t bytes = 0;              ///< Bytes received so far.
    std::optional<std::uint64_t> total;   ///< Expected size, when the server said it.
    std::filesystem::path path;           ///< The final file (set on every event).
    long status = 0;                      ///< HTTP status, once known.
    std::string error;                    ///< Why it failed (phase failed only).
};
using DownloadListener = std::function<void(const DownloadEvent&)>;

/// Identifies a request for httpCancel; 0 is never used.
using HttpRequestId = std::uint64_t;

/// Starts a GET of `url`; `onDone` gets the reply or the error, once, from httpPoll().
HttpRequestId httpGet(const std::string& url, HttpCallback onDone);

/// Starts a GET whose reply nobody waits for (errors are logged).
void httpFire(const std::string& url);

/// Downloads `url` into `directory` / `fileName`. `directory` std::nullopt means the documents
/// directory. The body goes to a temporary name beside the file and is renamed on success, so a
/// failed download (no reply, a status other than 2xx, a write error) leaves no file under the
/// final name and keeps an older file of that name. Events: progress (as bytes arrive), then one
/// of completed or failed. A `fileName` with a directory part or ".." fails at once (from the next
/// poll), so a server-given name cannot write outside the directory.
HttpRequestId httpDownload(const std::string& url, const std::string& fileName, DownloadListener listener,
                           std::optional<std::filesystem::path> directory = std::nullopt);

/// Stops a request; its callback is not called. Harmless for a finished or unknown id.
void httpCancel(HttpRequestId id);

/// Advances every request and delivers the events of those that moved or finished. Never waits.
/// Callbacks may start or cancel requests.
void httpPoll();

/// Number of requests not yet finished.
std::size_t httpPending();

/// Percent-encodes a query value: every byte but A-Z a-z 0-9 - . _ ~ becomes %XX (a blank is %20).
std::string urlEncode(std::string_view value);

}  // namespace platform
