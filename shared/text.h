#pragma once
// Texts cut by characters, not bytes: names, countries and chat lines are UTF-8.
#include <cstddef>
#include <string>

/// The first n characters of a UTF-8 text; a sequence cut off at the end is not a character.
inline std::string firstChars(const std::string& text, std::size_t n) {
    std::size_t i = 0, count = 0;
    while (i < text.size() && count < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        if (i + len > text.size()) break;
        i += len;
        ++count;
    }
    return text.substr(0, i);
}
