// The match channel's handler.
#include "net/sck.h"

void onMatchChannelMessage(const nlohmann::json& message) { (void)message; }
