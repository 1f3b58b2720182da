#pragma once
// A fresh match channel over the recording stand-in for the hub, with the local fighter "me" made;
// what the handlers log is kept in `logged`.
#include <memory>
#include <string>
#include <vector>

#include "fixture.h"
#include "net/sck.h"

class ChannelTest : public MatchTest {
protected:
    void SetUp() override {
        MatchTest::SetUp();
        Sck.logSink = [this](const std::string& line) { logged.push_back(line); };
        Sck.joinNewChannel("test");  // a fresh channel: no votes or rates carried over
        me = local(500, 400);
        recorder->sent.clear();
    }
    void TearDown() override {
        Sck.logSink = nullptr;
        MatchTest::TearDown();
    }
    /// A peer's message as the channel delivers it.
    static void on(nlohmann::json m) {
        m["timestamp"] = 1;
        onMatchChannelMessage(m);
    }

    std::shared_ptr<fighter> me;
    std::vector<std::string> logged;
};
