#pragma once
// What the networking module's files share among themselves.
#include <string>

#include <nlohmann/json.hpp>

#include "net/peer_fields.h"

namespace sck_detail {

/// Forgets whom this lobby visit has invited and accepted (a new main-channel connection).
void resetLobbyPeers();
/// Forgets the vote and flood records of the last match channel (a new match channel).
void resetMatchPeers();
/// One log line for a peer message dropped whole.
void dropMessage(const nlohmann::json& message, const std::string& why);

}  // namespace sck_detail
