// Lobby matchmaking on "main-channel".
#include "net/sck.h"

void onMainChannelMessage(const nlohmann::json& message) { (void)message; }
