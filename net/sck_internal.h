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
/// A peer message dropped whole: counted, and logged as the first of its kind and reason on this
/// channel or in the next summary of counts.
void dropMessage(const nlohmann::json& message, const std::string& why);
/// Logs the counts not yet logged; the next channel's refusals start with first lines again.
void restartRefusals();

}  // namespace sck_detail
