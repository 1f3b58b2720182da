/*
 * Reads single fields of a decoded JSON message and keeps the first fault. Every typed read goes
 * through field(), which returns null once a fault is stored, so later reads yield nullopt without
 * looking at the message. whole() builds on number() and oneOf() on text(), so the inner checks
 * report first. Two free functions check a channel name and make an action printable for the log.
 */
#include "net/peer_fields.h"

#include <cctype>
#include <cmath>

namespace peer {

const nlohmann::json* PeerFields::field(const char* key, Need need) {
    if (!ok()) return nullptr;
    if (!m_.is_object()) {
        fail(key, "message is not an object");
        return nullptr;
    }
    auto it = m_.find(key);
    if (it == m_.end()) {
        // An absent optional field stores no fault, so nullopt alone does not mean failure;
        // callers have to ask ok(). A key present with JSON null counts as present and fails the
        // type check.
        if (need == Need::required) fail(key, "missing");
        return nullptr;
    }
    return &*it;
}

void PeerFields::fail(const char* key, const char* why) {
    if (fault_.empty()) fault_ = std::string(key) + ": " + why;
}

std::optional<double> PeerFields::number(const char* key, double lo, double hi, Need need) {
    const nlohmann::json* v = field(key, need);
    if (!v) return std::nullopt;
    if (!v->is_number()) {
        fail(key, "not a number");
        return std::nullopt;
    }
    const double d = v->get<double>();
    // NaN compares false with both bounds, so the range check below would let it through.
    if (!std::isfinite(d)) {
        fail(key, "not finite");
        return std::nullopt;
    }
    if (d < lo || d > hi) {
        fail(key, "out of range");
        return std::nullopt;
    }
    return d;
}

std::optional<int> PeerFields::whole(const char* key, int lo, int hi, Need need) {
    std::optional<double> d = number(key, lo, hi, need);
    if (!d) return std::nullopt;
    // 3.0 passes and becomes 3, while 3.5 is a fault. The cast cannot overflow, because number()
    // has already held the value between two ints.
    if (*d != std::floor(*d)) {
        fail(key, "not a whole number");
        return std::nullopt;
    }
    return static_cast<int>(*d);
}

std::optional<std::string> PeerFields::text(const char* key, std::size_t maxBytes, Need need) {
    const nlohmann::json* v = field(key, need);
    if (!v) return std::nullopt;
    if (!v->is_string()) {
        fail(key, "not a text");
        return std::nullopt;
    }
    const std::string& s = v->get_ref<const std::string&>();
    if (s.size() > maxBytes) {
        fail(key, "too long");
        return std::nullopt;
    }
    // An optional text that is present but empty is returned as "", not as nullopt.
    if (s.empty() && need == Need::required) {
        fail(key, "empty");
        return std::nullopt;
    }
    return s;
}

std::optional<std::string> PeerFields::oneOf(const char* key, std::initializer_list<std::string_view> allowed,
                                             Need need) {
    std::optional<std::string> s = text(key, maxTextBytes, need);
    if (!s) return std::nullopt;
    for (std::string_view a : allowed)
        if (*s == a) return s;
    fail(key, "not a known value");
    return std::nullopt;
}

bool validChannel(const std::string& channel) {
    if (channel.empty() || channel.size() > maxChannelChars) return false;
    // unsigned char matters: isalnum is undefined for negative values other than EOF.
    for (unsigned char c : channel)
        if (!std::isalnum(c)) return false;
    return true;
}

std::string actionForLog(const nlohmann::json& message) {
    if (!message.is_object()) return "?";
    auto it = message.find("action");
    if (it == message.end() || !it->is_string()) return "?";
    std::string out;
    for (unsigned char c : it->get_ref<const std::string&>()) {
        if (out.size() == 40) break;
        out += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
    }
    return out;
}

}  // namespace peer
