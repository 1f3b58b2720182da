/*
 * Runs GETs and file downloads side by side on one curl multi handle. Each request becomes a
 * Transfer that start() files under a new id; httpPoll() moves the data, gathers what ended and
 * passes it to finish(), which settles the body or file and calls back. The id travels in curl's
 * private pointer, so a finished handle leads back to its map entry. The shared engine has no
 * lock, so calls belong on one thread.
 */
#include "platform/http.h"

#include "platform/files.h"
#include "platform/runtime.h"

#include <curl/curl.h>

#include <cstdio>
#include <map>
#include <memory>
#include <system_error>
#include <vector>

namespace platform {

namespace {

enum class Kind { get, fire, download };

// One request from start to callback. `easy` stays null when the request failed before reaching
// curl. A non-null `file` means the temporary file is unfinished, and release() deletes it on that
// sign.
struct Transfer {
    Kind kind = Kind::get;
    CURL* easy = nullptr;
    std::string url;
    HttpCallback onDone;
    DownloadListener listener;
    std::string body;
    std::FILE* file = nullptr;
    std::filesystem::path finalPath, tempPath;
    // The two counts differ when data has arrived since the last progress event.
    std::uint64_t bytes = 0, reportedBytes = 0;
    // Set when a write to disk fails, since curl itself can only report a general write error.
    std::string writeError;
    std::string immediateError;  // fails on the next poll without touching the network
};

struct Engine {
    CURLM* multi = nullptr;
    // Goes inactive when its runtime ends, so start() can register again with a later one.
    Listener poller;  // the main loop's frame poller, while a runtime exists
    std::map<HttpRequestId, std::unique_ptr<Transfer>> transfers;
    HttpRequestId nextId = 1;

    Engine() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi = curl_multi_init();
    }
    ~Engine() {
        for (auto& [id, t] : transfers) release(*t);
        curl_multi_cleanup(multi);
        curl_global_cleanup();
    }
    // Frees what the transfer holds without calling back. The handle leaves the multi handle
    // before it is cleaned up, as curl requires, and the pointers are cleared so that a second
    // call does nothing.
    void release(Transfer& t) {
        if (t.easy) {
            curl_multi_remove_handle(multi, t.easy);
            curl_easy_cleanup(t.easy);
            t.easy = nullptr;
        }
        if (t.file) {
            std::fclose(t.file);
            t.file = nullptr;
            std::error_code ec;
            std::filesystem::remove(t.tempPath, ec);
        }
    }
};

Engine& engine() {
    static Engine e;
    return e;
}

// The URL without its query, for log lines: query values may hold a password.
std::string withoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

size_t collectBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->body.append(data, size * count);
    return size * count;
}

size_t writeFile(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    // Nothing is written for an error reply: its body is not the file.
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    // Claiming the bytes as taken lets an error reply run to its end, so finish() can report its
    // status instead of an aborted write.
    if (status < 200 || status >= 300) return n;
    if (std::fwrite(data, 1, n, t->file) != n) {
        t->writeError = "cannot write " + t->tempPath.string();
        return 0;  // aborts the transfer
    }
    t->bytes += n;
    return n;
}

std::optional<std::uint64_t> expectedSize(CURL* easy) {
    curl_off_t length = -1;
    // curl gives -1 when the server named no length, for instance with a chunked reply.
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(length);
}

HttpRequestId start(std::unique_ptr<Transfer> t) {
    Engine& e = engine();
    // Requests advance in the main loop's poller phase; without a runtime the caller polls.
    if (!e.poller.active() && currentRuntime()) e.poller = addFramePoller(httpPoll);
    HttpRequestId id = e.nextId++;
    // A request that already failed gets no curl handle but still enters the map, so its error
    // arrives from httpPoll() and not inside the caller's own call.
    if (t->immediateError.empty()) {
        CURL* easy = curl_easy_init();
        t->easy = easy;
        curl_easy_setopt(easy, CURLOPT_URL, t->url.c_str());
        // Keeps libcurl from using signals for its timeouts.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
        // The scheme limit covers redirects too: a reply pointing to a "file:" address ends in an
        // error.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 10L);
        // A stalled transfer ends with an error instead of hanging on for ever.
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Less than one byte per second for 30 seconds counts as stalled. There is no limit on the
        // total time, so a slow but moving download may take as long as it needs.
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 30L);
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 64L * 1024L);
        if (t->kind == Kind::download) {
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeFile);
        } else {
            t->body.reserve(16 * 1024);
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collectBody);
        }
        // curl keeps this raw pointer. It stays valid because moving the unique_ptr into the map
        // does not move the Transfer itself.
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(easy, CURLOPT_PRIVATE, reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
        curl_multi_add_handle(e.multi, easy);
    }
    e.transfers.emplace(id, std::move(t));
    return id;
}

DownloadEvent eventOf(const Transfer& t, DownloadEvent::Phase phase) {
    DownloadEvent ev;
    ev.phase = phase;
    ev.bytes = t.bytes;
    // Size and status come from the live handle, so an event must be built before release().
    if (t.easy) {
        ev.total = expectedSize(t.easy);
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &ev.status);
    }
    ev.path = t.finalPath;
    return ev;
}

// Ends a transfer that has left the multi handle (or never joined it) and calls its callback.
void finish(std::unique_ptr<Transfer> t, std::string error) {
    Engine& e = engine();
    long status = 0;
    if (t->easy) curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    if (t->kind == Kind::download) {
        // For a download a 404 is a failure, whereas a GET hands it over as an ordinary reply.
        if (error.empty() && (status < 200 || status >= 300)) error = "HTTP status " + std::to_string(status);
        // Closing flushes the last buffered bytes, so a full disk may show only here. Clearing
        // `file` afterwards stops release() from closing it again.
        if (t->file && std::fclose(t->file) != 0 && error.empty()) error = "cannot write " + t->tempPath.string();
        t->file = nullptr;
        std::error_code ec;
        if (error.empty()) {
            // Replaces an older file of that name in one step, after the new one is complete and
            // closed.
            std::filesystem::rename(t->tempPath, t->finalPath, ec);
            if (ec) error = "cannot rename to " + t->finalPath.string() + ": " + ec.message();
        }
        if (!error.empty()) std::filesystem::remove(t->tempPath, ec);
        DownloadEvent ev = eventOf(*t, error.empty() ? DownloadEvent::Phase::completed : DownloadEvent::Phase::failed);
        ev.error = error;
        e.release(*t);
        if (t->listener) t->listener(ev);
        return;
    }
    HttpResponse response;
    response.error = error;
    // With an error the status stays 0 and the body empty, even if part of a reply had come in.
    if (error.empty()) {
        response.status = status;
        response.body = std::move(t->body);
    }
    e.release(*t);
    if (t->kind == Kind::fire) {
        if (!error.empty()) std::fprintf(stderr, "HTTP request to %s failed: %s\n", withoutQuery(t->url).c_str(), error.c_str());
        return;
    }
    // The transfer is already out of the map and its handle freed, so the callback may start
    // requests or cancel its own id.
    if (t->onDone) t->onDone(response);
}

bool safeFileName(const std::string& name) {
    // Both slash kinds are refused, and so is a zero byte, which would cut the name short where it
    // is passed on as a C string.
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

HttpRequestId httpGet(const std::string& url, HttpCallback onDone) {
    auto t = std::make_unique<Transfer>();
    t->url = url;
    t->onDone = std::move(onDone);
    return start(std::move(t));
}

// The id is dropped, so the caller has no means to cancel this request.
void httpFire(const std::string& url) {
    auto t = std::make_unique<Transfer>();
    t->kind = Kind::fire;
    t->url = url;
    start(std::move(t));
}

HttpRequestId httpDownload(const std::string& url, const std::string& fileName, DownloadListener listener,
                           std::optional<std::filesystem::path> directory) {
    auto t = std::make_unique<Transfer>();
    t->kind = Kind::download;
    t->url = url;
    t->listener = std::move(listener);
    if (!directory) directory = documentsDirectory();
    if (!safeFileName(fileName)) {
        t->immediateError = "not a plain file name: \"" + fileName + "\"";
    } else if (directory->empty()) {
        t->immediateError = "no documents directory";
    } else {
        t->finalPath = *directory / fileName;
        // Unique per download, so two downloads of one name never write into the same file.
        static std::uint64_t serial = 0;
        // If "map.bin" is the third download to get here, it is written to ".map.bin.3.part".
        // Lying in the target directory, it can be renamed into place.
        t->tempPath = *directory / ("." + fileName + "." + std::to_string(++serial) + ".part");
        // Opened before any network traffic, so an unwritable directory is reported without
        // fetching anything.
        t->file = std::fopen(t->tempPath.c_str(), "wb");
        if (!t->file) t->immediateError = "cannot write " + t->tempPath.string();
    }
    return start(std::move(t));
}

void httpCancel(HttpRequestId id) {
    Engine& e = engine();
    auto it = e.transfers.find(id);
    if (it == e.transfers.end()) return;
    // Deletes a partial download too. During httpPoll() this is allowed because its loops look
    // each id up again and skip those that are gone.
    e.release(*it->second);
    e.transfers.erase(it);
}

void httpPoll() {
    Engine& e = engine();
    if (e.transfers.empty()) return;
    int running = 0;
    curl_multi_perform(e.multi, &running);

    // Endings are noted by id and handled after this loop, because freeing a handle makes curl's
    // messages for it invalid.
    std::vector<std::pair<HttpRequestId, std::string>> done;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(e.multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        void* priv = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
        auto id = static_cast<HttpRequestId>(reinterpret_cast<uintptr_t>(priv));
        auto it = e.transfers.find(id);
        std::string error;
        if (msg->data.result != CURLE_OK) {
            error = it != e.transfers.end() && !it->second->writeError.empty() ? it->second->writeError
                                                                                : curl_easy_strerror(msg->data.result);
        }
        done.emplace_back(id, error);
    }
    // curl knows nothing of these requests, so their errors are added by hand.
    for (auto& [id, t] : e.transfers) {
        if (!t->immediateError.empty()) done.emplace_back(id, t->immediateError);
    }

    // Progress first, then endings; callbacks may start or cancel requests, so look each one up.
    std::vector<HttpRequestId> downloads;
    // However many chunks arrived, a poll gives one progress event: three chunks of 16384 bytes
    // are reported together as 49152.
    for (auto& [id, t] : e.transfers) {
        if (t->kind == Kind::download && t->bytes != t->reportedBytes) downloads.push_back(id);
    }
    for (HttpRequestId id : downloads) {
        auto it = e.transfers.find(id);
        if (it == e.transfers.end()) continue;
        Transfer& t = *it->second;
        t.reportedBytes = t.bytes;
        if (t.listener) {
            // The copy keeps the function alive while it runs, as cancelling destroys the Transfer
            // that holds the original. For the same reason `t` is not touched after the call.
            DownloadListener listener = t.listener;  // may cancel itself
            listener(eventOf(t, DownloadEvent::Phase::progress));
        }
    }
    for (auto& [id, error] : done) {
        auto it = e.transfers.find(id);
        if (it == e.transfers.end()) continue;
        // Taken out of the map before its callback runs, so httpPending() no longer counts it
        // there.
        std::unique_ptr<Transfer> t = std::move(it->second);
        e.transfers.erase(it);
        finish(std::move(t), error);
    }
}

std::size_t httpPending() { return engine().transfers.size(); }

std::string urlEncode(std::string_view value) {
    char* escaped = curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size()));
    if (!escaped) return {};
    std::string out(escaped);
    // The escaped text belongs to curl and must go back through its own free function once copied.
    curl_free(escaped);
    return out;
}

}  // namespace platform
