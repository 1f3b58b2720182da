// Checks on what a client sends, made before anything is stored or any path is built.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace web {

// The e-mail pattern the game uses, searched anywhere in the text: a run of letters, digits and
// ".%+-", an "@", another such run, a "." and at least two letters or digits.
bool emailPatternFound(std::string_view text);

// Number of code points of valid UTF-8 text holding no control character (C0, DEL, C1);
// nothing for anything else.
std::optional<std::size_t> plainTextLength(std::string_view text);

// Limits of what an account holds, in code points (the e-mail address and password in bytes).
inline constexpr std::size_t maxNameLength = 32;
inline constexpr std::size_t maxEmailLength = 254;
inline constexpr std::size_t maxCountryLength = 64;
inline constexpr std::size_t maxPasswordLength = 256;

bool validPlayerName(std::string_view name);
bool validEmail(std::string_view email);
bool validCountry(std::string_view country);
// Any bytes but NUL; the hash takes them as they are.
bool validPassword(std::string_view password);

// A map picture's file name: letters, digits, "_" and "-", then ".jpg" once at the end.
bool validMapFileName(std::string_view name);

// A map base name as it appears in the settings' map list (the file name without ".jpg").
bool validMapBaseName(std::string_view name);

// Pieces of a request head as the standard writes them: a header name is a token (no white
// space, no control character, no separator); a header value holds no control character but the
// tab; a request target holds neither a space nor a control character.
bool validFieldName(std::string_view name);
bool validFieldValue(std::string_view value);
bool validRequestTarget(std::string_view target);

// A whole number written in decimal digits only, from 0 to most; nothing otherwise.
std::optional<std::int64_t> wholeNumberUpTo(std::string_view text, std::int64_t most);

}  // namespace web
