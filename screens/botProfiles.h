#pragma once
// The names and countries that bots are given before a match against them.
#include <array>
#include <string_view>

/// 127 nicknames, 4 to 17 characters each.
extern const std::array<std::string_view, 127> botNicknames;
/// 131 country names in alphabetical order, up to 22 characters each.
extern const std::array<std::string_view, 131> botCountries;
