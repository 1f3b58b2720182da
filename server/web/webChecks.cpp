/*
 * Judges untrusted text byte by byte or code point by code point and answers with a yes or no, or
 * with an optional that is empty on refusal. Names and countries go through plainTextLength, which
 * decodes UTF-8 and counts as it goes; parts of a request head go through a table built at compile
 * time. The functions keep no changing state, so threads may call them at the same time.
 */
#include "server/web/webChecks.h"

#include <array>
#include <charconv>
#include <regex>

namespace web {

bool emailPatternFound(std::string_view text) {
    static const std::regex pattern(R"([A-Za-z0-9.%+\-]+@[A-Za-z0-9.%+\-]+\.[A-Za-z0-9]{2})");
    return std::regex_search(text.begin(), text.end(), pattern);
}

std::optional<std::size_t> plainTextLength(std::string_view text) {
    std::size_t count = 0;
    // count rises once per sequence while i moves by its length: the bytes C3 A9 give 3 << 6 |
    // 0x29 = 0xE9, one code point from two bytes.
    for (std::size_t i = 0; i < text.size(); ++count) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1, cp = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2, cp = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3, cp = lead & 0x07u;
        } else {
            // Stray continuation bytes (80 to BF) end here, as do C0, C1 and F5 upwards, which no
            // valid sequence starts with.
            return std::nullopt;
        }
        // Keeps text[i + k] in range below: E2 82 alone has i + extra = 2 and size 2, so the
        // cut-off sequence is refused.
        if (i + extra >= text.size()) return std::nullopt;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u) return std::nullopt;
            cp = (cp << 6) | (next & 0x3Fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        static constexpr std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        // least is indexed by the number of continuation bytes: E0 80 80 decodes to 0, below
        // 0x800, and is refused as overlong.
        if (cp < least[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return std::nullopt;
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return std::nullopt;
        i += extra + 1;
    }
    return count;
}

namespace {

bool lengthWithin(std::string_view text, std::size_t most) {
    const auto length = plainTextLength(text);
    return length && *length >= 1 && *length <= most;
}

}  // namespace

bool validPlayerName(std::string_view name) { return lengthWithin(name, maxNameLength); }

bool validEmail(std::string_view email) {
    // The byte limit comes first, so it bounds how much text the decoder and the regex have to
    // walk.
    return email.size() <= maxEmailLength && plainTextLength(email) && emailPatternFound(email);
}

bool validCountry(std::string_view country) { return lengthWithin(country, maxCountryLength); }

bool validPassword(std::string_view password) {
    return !password.empty() && password.size() <= maxPasswordLength &&
           password.find('\0') == std::string_view::npos;
}

bool validMapBaseName(std::string_view name) {
    if (name.empty() || name.size() > 100) return false;
    for (const char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

bool validMapFileName(std::string_view name) {
    constexpr std::string_view suffix = ".jpg";
    // The size test refuses a bare ".jpg". The base name may hold no dot, so "a.jpg.jpg" fails
    // too.
    return name.size() > suffix.size() && name.ends_with(suffix) &&
           validMapBaseName(name.substr(0, name.size() - suffix.size()));
}

namespace {

// What each byte may be, looked up once a byte: these run on every request's head.
enum : unsigned char { tokenByte = 1, valueByte = 2, targetByte = 4 };

// One byte can be several kinds: "A" gets 1 | 2 | 4 = 7, "/" gets 6, a space just 2. Bytes from
// 0x80 up count as value and target, not as token.
constexpr std::array<unsigned char, 256> byteKinds = [] {
    std::array<unsigned char, 256> kinds{};
    constexpr std::string_view marks = "!#$%&'*+-.^_`|~";
    for (int b = 0; b < 256; ++b) {
        const bool token = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                           marks.find(static_cast<char>(b)) != std::string_view::npos;
        const bool value = !((b < 0x20 && b != '\t') || b == 0x7f);
        const bool target = b > 0x20 && b != 0x7f;
        kinds[b] = (token ? tokenByte : 0) | (value ? valueByte : 0) | (target ? targetByte : 0);
    }
    return kinds;
}();

// The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed. Empty
// text passes, so callers that need at least one byte test for that themselves.
bool allBytes(std::string_view text, unsigned char kind) {
    for (const char c : text)
        if (!(byteKinds[static_cast<unsigned char>(c)] & kind)) return false;
    return true;
}

}  // namespace

bool validFieldName(std::string_view name) { return !name.empty() && allBytes(name, tokenByte); }

bool validFieldValue(std::string_view value) { return allBytes(value, valueByte); }

bool validRequestTarget(std::string_view target) { return !target.empty() && allBytes(target, targetByte); }

std::optional<std::int64_t> wholeNumberUpTo(std::string_view text, std::int64_t most) {
    // Eighteen digits stay below the int64 maximum of about 9.2e18, so from_chars cannot overflow
    // and its result needs no check. Leading zeros are accepted but count towards the 18.
    if (text.empty() || text.size() > 18) return std::nullopt;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value > most) return std::nullopt;
    return value;
}

}  // namespace web
