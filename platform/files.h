#pragma once
// The two directories of the game. Resources: the environment variable KOLVANE_RESOURCE_DIR, else
// the folder "resources" next to the executable, else the build's resource folder, else the
// installed one. Documents: KOLVANE_DOCUMENTS_DIR, else $XDG_DATA_HOME/kolvane, else
// ~/.local/share/kolvane; made on first use.
//
// File names are relative to their directory. A name that is absolute or climbs out of its
// directory ("..") is refused: nothing is read or written and no path is given for it.
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

enum class BaseDir { resource, documents };

/// The resource directory (see above). May be called at any time, also without a runtime.
std::filesystem::path resourceDirectory();
/// The documents directory, created when missing.
std::filesystem::path documentsDirectory();
/// Tests: point a directory elsewhere (an empty path returns to the normal rule).
void overrideResourceDirectory(const std::filesystem::path& dir);
void overrideDocumentsDirectory(const std::filesystem::path& dir);

/// Full path of `name` in `dir`, or nothing when the name is empty, absolute or leaves the dir.
std::optional<std::filesystem::path> pathForFile(const std::string& name, BaseDir dir = BaseDir::resource);
/// Whether `name` can be opened for reading in `dir` (the resources by default).
bool fileExists(const std::string& name, BaseDir dir = BaseDir::resource);
/// Whole contents of a file, or nothing when it cannot be read.
std::optional<std::string> readFile(const std::string& name, BaseDir dir = BaseDir::resource);
/// Writes (replaces) a file in the documents directory, creating sub-folders; false on failure.
bool writeFile(const std::string& name, const std::string& data);
/// Removes a file from the documents directory; false when there was none or it failed.
bool removeFile(const std::string& name);

}  // namespace platform
