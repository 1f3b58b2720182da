#pragma once
// Writing the sheet images and the frame tables that the game's data modules include.
#include <string>

namespace fighterart {

/// Draws "cat1.png", "cat2.png", "explosion.png" and "guy.png" into images and their frame tables
/// (cat1_frames.inc ...) into generated. False, with the reason on stderr, when one cannot be made.
bool writeAllSheets(const std::string& images, const std::string& generated);

}  // namespace fighterart
