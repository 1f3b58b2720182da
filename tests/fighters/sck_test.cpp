// The senders the fighters use: fields as given, absent values left out, stamped, and dropped
// quietly without a hub.
#include "fixture.h"
#include "net/sck.h"
#include "platform/runtime.h"

namespace {

using SckSenders = MatchTest;

TEST_F(SckSenders, MessagesCarryTheirFieldsAndATimestamp) {
    // Moves the timer off zero, so a timestamp left at 0 would not pass.
    frames(30);
    Sck.sendCreatePlayer(10, 20, 1);
    Sck.sendUpdate(1, 2, -1, "walk", 3);
    Sck.sendUpdate(1, 2, -1, "attack2", 1, 1, std::string("attack2"));
    Sck.sendDropWeapon(std::string("pistol"), 3);
    Sck.sendCreateWeapon(5, 6, "abc", 7);
    ASSERT_EQ(recorder->sent.size(), 5u);

    using nlohmann::json;
    // Comparing the whole object also catches extra fields. The timestamp is copied from the
    // message itself, since its value is checked separately at the end.
    EXPECT_EQ(recorder->sent[0], (json{{"action", "CreatePlayer"}, {"posX", 10}, {"posY", 20}, {"orientation", 1},
                                       {"country", "Norway"}, {"id", "me"},
                                       {"timestamp", recorder->sent[0]["timestamp"]}}));
    // `play` and `sound` are optional arguments: the walk update gives neither, so the keys must
    // be missing, not null.
    EXPECT_FALSE(recorder->sent[1].contains("play"));
    EXPECT_FALSE(recorder->sent[1].contains("sound"));
    EXPECT_EQ(recorder->sent[1]["seq"], "walk");
    EXPECT_EQ(recorder->sent[1]["frame"], 3);
    EXPECT_EQ(recorder->sent[2]["play"], 1);
    EXPECT_EQ(recorder->sent[2]["sound"], "attack2");
    EXPECT_EQ(recorder->sent[3], (json{{"action", "DropWeapon"}, {"id", "me"}, {"weapon", "pistol"}, {"bullets", 3},
                                       {"timestamp", recorder->sent[3]["timestamp"]}}));
    EXPECT_EQ(recorder->sent[4]["rnd"], 7);
    // The weapon's own id as passed in, unlike the other messages, where `id` is the player's.
    EXPECT_EQ(recorder->sent[4]["id"], "abc");
    // No frame runs between sending and this check, so the timer still reads what the senders
    // stamped.
    for (const auto& m : recorder->sent) EXPECT_DOUBLE_EQ(m["timestamp"].get<double>(), platform::getTimer());
}

TEST_F(SckSenders, AbsentValuesAreLeftOut) {
    loggedUser->country.reset();
    Sck.sendCreatePlayer(1, 1, 1);
    Sck.sendDropWeapon(std::nullopt, std::nullopt);
    Sck.sendCreateWeapon(1, 1, "x", std::nullopt);
    EXPECT_FALSE(recorder->sent[0].contains("country"));
    EXPECT_FALSE(recorder->sent[1].contains("weapon"));
    EXPECT_FALSE(recorder->sent[1].contains("bullets"));
    EXPECT_FALSE(recorder->sent[2].contains("rnd"));
    // Goes one step further than a user without a country: with no user at all the message must
    // still go out.
    loggedUser.reset();
    Sck.sendCreatePlayer(1, 1, 1);
    EXPECT_FALSE(recorder->sent[3].contains("country"));
}

TEST_F(SckSenders, NoHubOrAFailedSendIsDropped) {
    recorder->failing = true;
    EXPECT_FALSE(Sck.publish({{"action", "updatePlayer"}}));
    hub = nullptr;
    EXPECT_FALSE(Sck.publish({{"action", "updatePlayer"}}));
    Sck.sendUpdate(1, 2, 1, "stand", 1);  // nothing to send on, nothing breaks
    // The recorder notes a message even when told to fail, so the one entry is the first publish;
    // the two calls made without a hub add nothing.
    EXPECT_EQ(recorder->sent.size(), 1u);
}

}  // namespace
