#pragma once
// Reading the fields of a peer's message without trusting it. Each read checks one field; the
// first fault is kept, and the handler drops the whole message when there is one:
//
//   PeerFields f(message);
//   auto x = f.coord("posX");
//   auto seq = f.text("seq", Need::optional);
//   if (!f.ok()) return dropMessage(message, f);
//
// A required field that is missing is a fault; an optional one may be missing (nullopt) but must
// be of the right kind when it is there. Numbers must be JSON numbers (numeric text is not one),
// finite and inside the range given; whole numbers must have no fraction.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace peer {

enum class Need { required, optional };

/// Bounds of what a peer may send.
inline constexpr double maxCoord = 100000;      ///< positions, velocities, directions (px, px/s)
inline constexpr std::size_t maxIdBytes = 128;  ///< player, pickup and bomb ids
inline constexpr std::size_t maxTextBytes = 256;  ///< names, countries, sequence names
inline constexpr std::size_t maxMsgBytes = 4096;  ///< a chat line before it is cut
inline constexpr std::size_t maxChannelChars = 64;
/// Most ids a match or a lobby keeps in one table (a match has a handful of players).
inline constexpr std::size_t maxPeers = 32;

class PeerFields {
public:
    explicit PeerFields(const nlohmann::json& message) : m_(message) {}

    /// A finite number within [lo, hi].
    std::optional<double> number(const char* key, double lo, double hi, Need need = Need::required);
    /// A position or velocity component.
    std::optional<double> coord(const char* key, Need need = Need::required) {
        return number(key, -maxCoord, maxCoord, need);
    }
    /// A whole number within [lo, hi].
    std::optional<int> whole(const char* key, int lo, int hi, Need need = Need::required);
    /// A text of at most maxBytes bytes; required texts must not be empty.
    std::optional<std::string> text(const char* key, std::size_t maxBytes = maxTextBytes,
                                    Need need = Need::required);
    /// An id: a text of 1 to maxIdBytes bytes.
    std::optional<std::string> id(const char* key, Need need = Need::required) { return text(key, maxIdBytes, need); }
    /// A text that is one of `allowed`.
    std::optional<std::string> oneOf(const char* key, std::initializer_list<std::string_view> allowed,
                                     Need need = Need::required);

    bool ok() const { return fault_.empty(); }
    /// "posX: not a number" ..., "" when every read was fine.
    const std::string& fault() const { return fault_; }

private:
    const nlohmann::json* field(const char* key, Need need);
    void fail(const char* key, const char* why);

    const nlohmann::json& m_;
    std::string fault_;
};

/// A match channel name as the game makes them: 1 to maxChannelChars letters and digits, so that
/// it cannot reach outside its subscription frame.
bool validChannel(const std::string& channel);
/// The message's action for a log line: printable ASCII, at most 40 characters; "?" when the
/// action is not a text.
std::string actionForLog(const nlohmann::json& message);

}  // namespace peer
