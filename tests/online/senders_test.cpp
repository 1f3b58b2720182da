// Every sender's message: its action, its fields as given and from the global state, absent
// values left out, and the time stamp.
#include "fixture.h"
#include "net/sck.h"
#include "platform/runtime.h"

namespace {

using nlohmann::json;

struct SenderCase {
    const char* what;
    std::function<void()> send;
    json expected;  // without the time stamp
};

class Senders : public MatchTest {};

TEST_F(Senders, EachKindCarriesItsFields) {
    player = local(500, 400);
    recorder->sent.clear();
    loggedUser = userRecord{"me", "", std::string("Norway"), 3, 4.5, 120, std::nullopt};
    const std::vector<SenderCase> cases = {
        {"Available", [] { Sck.sendAvailable(); }, {{"action", "Available"}, {"id", "me"}}},
        {"ConfirmAvailable", [] { Sck.sendConfirmAvailable("x"); },
         {{"action", "ConfirmAvailable"}, {"from", "me"}, {"to", "x"}}},
        {"Offer", [] { Sck.sendOffer("x"); }, {{"action", "Offer"}, {"from", "me"}, {"to", "x"}}},
        {"RejectingOffer", [] { Sck.sendRejectingOffer("x"); },
         {{"action", "RejectingOffer"}, {"from", "me"}, {"to", "x"}}},
        {"Deal", [] { Sck.sendDeal("x"); }, {{"action", "Deal"}, {"from", "me"}, {"to", "x"}}},
        {"NewChannel", [] { Sck.sendNewChannel("x", "chan", 3, 1); },
         {{"action", "NewChannel"}, {"from", "me"}, {"to", "x"}, {"channel", "chan"}, {"map1", 3}, {"map2", 1}}},
        {"Join", [] { Sck.sendJoin(); },
         {{"action", "Join"}, {"id", "me"}, {"name", "me"}, {"country", "Norway"}, {"wins", 3}, {"losts", 4.5},
          {"points", 120}}},
        {"MapVote", [] { Sck.sendMapVote("mapB"); }, {{"action", "MapVote"}, {"id", "me"}, {"map", "mapB"}}},
        {"GameLoad", [] { Sck.sendGameLoad(); }, {{"action", "GameLoad"}}},
        {"GameStart", [] { Sck.sendGameStart(); }, {{"action", "GameStart"}}},
        {"IamAlive", [] { Sck.sendAlive(); }, {{"action", "IamAlive"}, {"id", "me"}}},
        {"hitUpdate", [] { Sck.sendHitUpdate(1, -1, "hit2", 1, "peer"); },
         {{"action", "hitUpdate"}, {"gettingHit", 1}, {"hitDirection", -1}, {"seq", "hit2"}, {"frame", 1},
          {"id", "peer"}}},
        {"Jump", [] { Sck.sendJump(1, std::string("gun")); },
         {{"action", "Jump"}, {"direction", 1}, {"anim", "gun"}, {"id", "me"}}},
        {"Jump bare", [] { Sck.sendJump(0, std::nullopt); }, {{"action", "Jump"}, {"direction", 0}, {"id", "me"}}},
        {"JumpKick", [] { Sck.sendJumpKick(); }, {{"action", "JumpKick"}, {"id", "me"}}},
        {"DeleteWeapon", [] { Sck.sendDeleteWeapon("w1"); }, {{"action", "DeleteWeapon"}, {"id", "w1"}}},
        {"CreateBullet", [] { Sck.sendCreateBullet(1, 2, -1, "me"); },
         {{"action", "CreateBullet"}, {"posX", 1}, {"posY", 2}, {"orientation", -1}, {"id", "me"}}},
        {"CreateBomb", [] { Sck.sendCreateBomb(1, 2, 3, 4, 5, 6, 0, "b1"); },
         {{"action", "CreateBomb"}, {"posX", 1}, {"posY", 2}, {"posX2", 3}, {"posY2", 4}, {"posX3", 5},
          {"posY3", 6}, {"orientation", 0}, {"id", "b1"}, {"by", "me"}}},
        {"HealthInc", [] { Sck.sendHealthInc(); }, {{"action", "HealthInc"}, {"id", "me"}}},
        {"Powerup", [] { Sck.sendPowerup("light"); }, {{"action", "Powerup"}, {"power", "light"}, {"id", "me"}}},
        {"UpdateTornado", [] { Sck.sendUpdateTornado(2, 150, 600); },
         {{"action", "UpdateTornado"}, {"x", 150}, {"y", 600}, {"id", 2}, {"sender", "me"}}},
        {"Msg", [] { Sck.sendMsg("hello"); }, {{"action", "Msg"}, {"msg", "hello"}, {"id", "me"}}},
        {"Death", [] { Sck.sendDeath(); }, {{"action", "Death"}, {"id", "me"}}},
    };
    frames(12);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorder->sent.clear();
        c.send();
        ASSERT_EQ(recorder->sent.size(), 1u);
        json got = recorder->sent[0];
        ASSERT_TRUE(got.contains("timestamp"));
        EXPECT_DOUBLE_EQ(got["timestamp"].get<double>(), platform::getTimer());
        got.erase("timestamp");
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(Senders, JoinAndBombLeaveOutWhatTheyDoNotHave) {
    loggedUser = userRecord{"me", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    Sck.sendJoin();
    Sck.sendCreateBomb(1, 2, 3, 4, 5, 6, 0, "b1");  // no local fighter: no thrower
    ASSERT_EQ(recorder->sent.size(), 2u);
    for (const char* k : {"country", "wins", "losts", "points"}) EXPECT_FALSE(recorder->sent[0].contains(k)) << k;
    EXPECT_EQ(recorder->sent[0]["name"], "me");
    EXPECT_FALSE(recorder->sent[1].contains("by"));
}

}  // namespace
