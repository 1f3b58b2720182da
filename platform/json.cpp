/*
 * Wraps nlohmann-json so that bad text comes back as an error message and a field can hold its
 * number as a JSON number or as text.
 */
#include "platform/json.h"

#include <charconv>

namespace platform {

JsonDecoded jsonDecode(std::string_view text) {
    JsonDecoded result;
    // With exceptions off, a failed parse returns a discarded value. The text "null" is valid
    // JSON, so it gives a set value holding null.
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
        result.error = text.empty() ? "empty JSON text" : "not valid JSON";
        return result;
    }
    result.value = std::move(value);
    return result;
}

std::string jsonEncode(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<double> jsonNumber(const Json& object, std::string_view key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (it->is_number()) return it->get<double>();
    if (!it->is_string()) return std::nullopt;
    const std::string& text = it->get_ref<const std::string&>();
    // Plain decimal text only: no blanks, no exponent, no hex, no "inf" or "nan".
    if (text.empty()) return std::nullopt;
    // "-2.5" passes with two digits and one dot; "1.2.3", "-" and "+1" do not.
    std::size_t digits = 0, dots = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') ++digits;
        else if (c == '.') ++dots;
        else if (!(c == '-' && i == 0)) return std::nullopt;
    }
    if (digits == 0 || dots > 1) return std::nullopt;
    double number = 0;
    // Parsing ignores the locale, and a number out of double's range gives no value.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return number;
}

}  // namespace platform
