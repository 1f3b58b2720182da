/*
 * Resolves relative file names against a resource or a documents directory, then checks, reads,
 * writes and removes files there. Names go through pathForFile(), which refuses a bad one before a
 * directory is looked up. Both directories are worked out afresh on each call, so a changed
 * override or environment variable counts from the next call on. The filesystem calls take an
 * error_code, so a disk error becomes a false, nullopt or fallback result instead of an exception.
 */
#include "platform/files.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

namespace {
fs::path resourceOverride, documentsOverride;

// An unset variable and one set to nothing both give "", so the callers' empty() tests move on to
// their next rule in either case.
std::string envOr(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

fs::path executableDir() {
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

/// A name stays inside its directory: relative, and no ".." part.
bool safeName(const std::string& name) {
    if (name.empty()) return false;
    fs::path p(name);
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
    // Whole parts are compared: "a..b" passes, while "a/../b" is refused although it would end up
    // inside the directory.
    for (const auto& part : p)
        if (part == "..") return false;
    return true;
}
}  // namespace

fs::path resourceDirectory() {
    if (!resourceOverride.empty()) return resourceOverride;
    // An override or environment value is returned without checking that it exists, unlike the
    // candidates below.
    if (auto env = envOr("KOLVANE_RESOURCE_DIR"); !env.empty()) return env;
    std::error_code ec;
    if (auto next = executableDir() / "resources"; !next.empty() && fs::is_directory(next, ec)) return next;
#ifdef KOLVANE_DEFAULT_RESOURCE_DIR
    if (fs::is_directory(KOLVANE_DEFAULT_RESOURCE_DIR, ec)) return KOLVANE_DEFAULT_RESOURCE_DIR;
#endif
#ifdef KOLVANE_INSTALL_RESOURCE_DIR
    return KOLVANE_INSTALL_RESOURCE_DIR;
#else
    return "resources";
#endif
}

fs::path documentsDirectory() {
    fs::path dir;
    if (!documentsOverride.empty())
        dir = documentsOverride;
    else if (auto env = envOr("KOLVANE_DOCUMENTS_DIR"); !env.empty())
        dir = env;
    else if (auto xdg = envOr("XDG_DATA_HOME"); !xdg.empty())
        dir = fs::path(xdg) / "kolvane";
    else
        dir = fs::path(envOr("HOME")) / ".local" / "share" / "kolvane";
    std::error_code ec;
    // A failure here is not reported: the path is returned all the same, and the later open or
    // write is what fails.
    fs::create_directories(dir, ec);
    return dir;
}

void overrideResourceDirectory(const fs::path& dir) { resourceOverride = dir; }
void overrideDocumentsDirectory(const fs::path& dir) { documentsOverride = dir; }

std::optional<fs::path> pathForFile(const std::string& name, BaseDir dir) {
    if (!safeName(name)) return std::nullopt;
    // Asking for a documents path also creates that directory, even for a mere existence check.
    return (dir == BaseDir::resource ? resourceDirectory() : documentsDirectory()) / name;
}

bool fileExists(const std::string& name, BaseDir dir) {
    auto p = pathForFile(name, dir);
    if (!p) return false;
    std::error_code ec;
    if (!fs::is_regular_file(*p, ec)) return false;
    return ::access(p->c_str(), R_OK) == 0;
}

std::optional<std::string> readFile(const std::string& name, BaseDir dir) {
    auto p = pathForFile(name, dir);
    if (!p) return std::nullopt;
    std::ifstream in(*p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    // An empty file inserts nothing and marks `ss` as failed, yet str() still gives "", so the
    // caller gets an empty string, not nullopt.
    ss << in.rdbuf();
    return ss.str();
}

bool writeFile(const std::string& name, const std::string& data) {
    auto p = pathForFile(name, BaseDir::documents);
    if (!p) return false;
    std::error_code ec;
    fs::create_directories(p->parent_path(), ec);
    // Write beside it and rename, so a failed write never leaves half a file.
    fs::path tmp = *p;
    // "save.dat" is written as "save.dat.part" in the same folder, which keeps the rename within
    // one directory.
    tmp += ".part";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        out.close();  // a small file goes out only here: its failure counts too
        if (!out) {
            fs::remove(tmp, ec);
            return false;
        }
    }
    fs::rename(tmp, *p, ec);
    if (!ec) return true;
    // The rename's failure is the answer, whatever removing the leftover gives.
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return false;
}

bool removeFile(const std::string& name) {
    auto p = pathForFile(name, BaseDir::documents);
    if (!p) return false;
    std::error_code ec;
    // remove() reports false without an error when nothing was there.
    return fs::remove(*p, ec);
}

}  // namespace platform
