#pragma once
// JSON text in and out, over nlohmann-json, without exceptions escaping to the caller.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

using Json = nlohmann::json;

/// What a decode gives: the value, or why the text is not JSON.
struct JsonDecoded {
    std::optional<Json> value;
    std::string error;  ///< "" when `value` is set.
};

/// Decodes `text`; bad or empty text is an error, never an exception.
JsonDecoded jsonDecode(std::string_view text);

/// Encodes `value` compactly (no line ends: those inside strings are escaped). Invalid UTF-8 in a
/// string is replaced by U+FFFD instead of failing.
std::string jsonEncode(const Json& value);

/// A field read as a number: a JSON number, or text that is a whole decimal number or a decimal
/// fraction ("3", "2.5"). std::nullopt when the field is missing, null, or anything else.
std::optional<double> jsonNumber(const Json& object, std::string_view key);

}  // namespace platform
