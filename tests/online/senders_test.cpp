// Every sender's message: its action, its fields as given and from the global state, absent
// values left out, and the time stamp. Numbers go out of the kind the wire wants: counts, indices
// and flags as integers ("frame":2), positions, velocities, scales and directions as they are
// ("posX":1.0), the account's numbers as integers when whole.
#include "fixture.h"
#include "net/sck.h"
#include "platform/runtime.h"

namespace {

using nlohmann::json;

// The tests call the senders of the global Sck and read the JSON messages that land in
// recorder->sent. In the table test a row pairs one call with the message it must produce, and
// sameWire compares the two key by key. The time stamp depends on the clock, so it is checked on
// its own and taken out before that comparison. The senders also read the global loggedUser and
// the local fighter, so both are set before a call that needs them. The last test covers the
// opposite state, with no account details and no fighter.
struct SenderCase {
    const char* what;
    std::function<void()> send;
    // The match is exact, so a field added to a message must be added here too. The literal's kind
    // counts as well: write 500.0 for a position and 2 for a frame, since 500 in place of 500.0
    // fails.
    json expected;  // without the time stamp
};

class Senders : public MatchTest {};

// Equal with the kinds of numbers told apart: json's own == holds 1 and 1.0 for equal.
::testing::AssertionResult sameWire(const json& got, const json& want) {
    // Equal sizes, with each wanted key then found in got, leave no room for an extra key, so the
    // loop need only walk want. A message with one field too many stops here.
    if (got.size() != want.size()) return ::testing::AssertionFailure() << got.dump() << " is not " << want.dump();
    for (const auto& [key, w] : want.items()) {
        if (!got.contains(key)) return ::testing::AssertionFailure() << key << " is missing from " << got.dump();
        const json& g = got[key];
        // is_number_integer holds for signed and unsigned numbers alike, so those two count as one
        // kind. For 1 against 1.0 the values compare equal, but one flag is true and the other
        // false, and the pair is refused. For strings the flags are false on both sides and the
        // value alone decides.
        const bool gWhole = g.is_number_integer(), wWhole = w.is_number_integer();
        if (g != w || gWhole != wWhole || g.is_number_float() != w.is_number_float())
            return ::testing::AssertionFailure() << key << ": " << g.dump() << " is not " << w.dump();
    }
    return ::testing::AssertionSuccess();
}

TEST_F(Senders, EachKindCarriesItsFields) {
    // The fighter must exist before the CreateBomb row runs: its "by" is expected to be "me", and
    // the last test shows the field is left out without a fighter.
    player = local(500, 400);
    recorder->sent.clear();
    // The account numbers 3 and 120 are whole and must go out as integers, while 4.5 must keep its
    // fraction. The country set here is expected in Join and in CreatePlayer too.
    loggedUser = userRecord{"me", "", std::string("Norway"), 3, 4.5, 120, std::nullopt};
    // Building the table sends nothing; a lambda runs only when the loop calls it. The field "id"
    // does not always name the sender: hitUpdate carries the id passed in ("peer"), and
    // UpdateTornado carries the tornado's number, with the sender under "sender".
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
        {"CreatePlayer", [] { Sck.sendCreatePlayer(500, 400.5, -1); },
         {{"action", "CreatePlayer"}, {"posX", 500.0}, {"posY", 400.5}, {"orientation", -1.0}, {"country", "Norway"},
          {"id", "me"}}},
        {"updatePlayer walking", [] { Sck.sendUpdate(310, 402, 1, "walk", 2); },
         {{"action", "updatePlayer"}, {"posX", 310.0}, {"posY", 402.0}, {"orientation", 1.0}, {"seq", "walk"},
          {"frame", 2}, {"id", "me"}}},
        {"updatePlayer punching", [] { Sck.sendUpdate(310, 402, -1, "attack2", 1, 1, std::string("attack2")); },
         {{"action", "updatePlayer"}, {"posX", 310.0}, {"posY", 402.0}, {"orientation", -1.0}, {"seq", "attack2"},
          {"frame", 1}, {"play", 1}, {"sound", "attack2"}, {"id", "me"}}},
        {"hitUpdate", [] { Sck.sendHitUpdate(1, -1, "hit2", 1, "peer"); },
         {{"action", "hitUpdate"}, {"gettingHit", 1}, {"hitDirection", -1.0}, {"seq", "hit2"}, {"frame", 1},
          {"id", "peer"}}},
        {"hitUpdate explosion", [] { Sck.sendHitUpdate(1, 612.25, "hit4", 1, "peer"); },
         {{"action", "hitUpdate"}, {"gettingHit", 1}, {"hitDirection", 612.25}, {"seq", "hit4"}, {"frame", 1},
          {"id", "peer"}}},
        {"Jump", [] { Sck.sendJump(1, std::string("gun")); },
         {{"action", "Jump"}, {"direction", 1}, {"anim", "gun"}, {"id", "me"}}},
        {"Jump bare", [] { Sck.sendJump(0, std::nullopt); }, {{"action", "Jump"}, {"direction", 0}, {"id", "me"}}},
        {"JumpKick", [] { Sck.sendJumpKick(); }, {{"action", "JumpKick"}, {"id", "me"}}},
        {"CreateWeapon", [] { Sck.sendCreateWeapon(120, 630.5, "w1", 4); },
         {{"action", "CreateWeapon"}, {"posX", 120.0}, {"posY", 630.5}, {"id", "w1"}, {"rnd", 4}, {"by", "me"}}},
        {"DeleteWeapon", [] { Sck.sendDeleteWeapon("w1"); }, {{"action", "DeleteWeapon"}, {"id", "w1"}}},
        {"DropWeapon", [] { Sck.sendDropWeapon(std::string("pistol"), 3); },
         {{"action", "DropWeapon"}, {"id", "me"}, {"weapon", "pistol"}, {"bullets", 3}}},
        {"DropWeapon bare", [] { Sck.sendDropWeapon(std::nullopt, std::nullopt); },
         {{"action", "DropWeapon"}, {"id", "me"}}},
        {"CreateBullet", [] { Sck.sendCreateBullet(1, 2, -1, "me"); },
         {{"action", "CreateBullet"}, {"posX", 1.0}, {"posY", 2.0}, {"orientation", -1.0}, {"id", "me"}}},
        {"CreateBomb", [] { Sck.sendCreateBomb(1, 2, 3, 4, 5, 6, 0, "b1"); },
         {{"action", "CreateBomb"}, {"posX", 1.0}, {"posY", 2.0}, {"posX2", 3.0}, {"posY2", 4.0}, {"posX3", 5.0},
          {"posY3", 6.0}, {"orientation", 0.0}, {"id", "b1"}, {"by", "me"}}},
        {"HealthInc", [] { Sck.sendHealthInc(); }, {{"action", "HealthInc"}, {"id", "me"}}},
        {"Powerup", [] { Sck.sendPowerup("light"); }, {{"action", "Powerup"}, {"power", "light"}, {"id", "me"}}},
        {"UpdateTornado", [] { Sck.sendUpdateTornado(2, 150, 600); },
         {{"action", "UpdateTornado"}, {"x", 150.0}, {"y", 600.0}, {"id", 2}, {"sender", "me"}}},
        {"Msg", [] { Sck.sendMsg("hello"); }, {{"action", "Msg"}, {"msg", "hello"}, {"id", "me"}}},
        {"Death", [] { Sck.sendDeath(); }, {{"action", "Death"}, {"id", "me"}}},
    };
    // Lets some frames pass before the first send, so that the stamps are compared with a clock
    // reading taken later than the start of the match.
    frames(12);
    for (const auto& c : cases) {
        // The rows share the same assertions, so a failure could not be told apart without the
        // row's name in its output.
        SCOPED_TRACE(c.what);
        // Emptied before each call, so that the count of one below proves this call sent exactly
        // one message and sent[0] is that message.
        recorder->sent.clear();
        c.send();
        // An ASSERT here ends the whole test, not just this row, which keeps the index below from
        // reading an empty list.
        ASSERT_EQ(recorder->sent.size(), 1u);
        json got = recorder->sent[0];
        ASSERT_TRUE(got.contains("timestamp"));
        // No frame runs between the send and this reading, so the two times must agree and no
        // tolerance is given.
        EXPECT_DOUBLE_EQ(got["timestamp"].get<double>(), platform::getTimer());
        // The expected objects hold no stamp, so leaving it in would fail the size check in
        // sameWire. got is a copy, and the recorded message keeps its stamp.
        got.erase("timestamp");
        EXPECT_TRUE(sameWire(got, c.expected));
    }
}

// An absent value must leave its key out altogether. A key sent with null would still satisfy
// contains, so these checks would catch it.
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
