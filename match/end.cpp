// What frames a fight: the start bell against bots, the end check with the results sent to the web
// service, the results screen and its share post, the presence heartbeat and silence check of an
// online match, and the chat.
#include <cmath>
#include <cstdint>
#include <filesystem>

#include "fighters/player.h"
#include "match/game.h"
#include "net/sck.h"
#include "platform/audio.h"
#include "platform/settings.h"
#include "screens/webService.h"
#include "shared/dpad_mgr.h"
#include "shared/globals.h"

platform::Timer resultsTimer;
platform::Timer endCheckStarter;

namespace {

const std::string firstPlacePlaceholder = "Winner\nCountry";

void armResults(int place) {
    resultsTimer.cancel();
    resultsTimer = platform::performWithDelay(3000, [place](const platform::TimerEvent&) { showResults(place); });
}

void stopEndCheck() {
    playerWonTimer.cancel();
    playerWonTimer = {};
}

platform::DisplayObject resultImage(const std::string& file, const std::string& name) {
    auto img = platform::newImage(objectsGroup, file);
    img.setName(name);
    return img;
}

platform::Text nameText(double left, double top, const std::string& name) {
    platform::TextOptions t;
    t.left = left;
    t.top = top;
    t.width = 200;
    t.height = 100;
    t.font = platform::displayFont;
    t.fontSize = 25;
    t.color = {255, 235, 0, 255};
    auto text = platform::newText(objectsGroup, t);
    text.setAlpha(0);
    text.setName(name);
    return text;
}

// Name over country, 12 characters each, when the fighter has both; else the text stays.
void writePlace(platform::Text& text, const std::shared_ptr<fighter>& f, const char* place) {
    if (!f) {
        platform::logLine(std::string("results: no fighter for the ") + place + " place");
        return;
    }
    if (f->id.empty() || !f->country) {
        platform::logLine(std::string("results: no name or country for the ") + place + " place");
        return;
    }
    text.setText(firstChars(f->id, 12) + "\n" + firstChars(*f->country, 12));
}

void fadeIn(const platform::DisplayObject& o, double delay, double time) {
    platform::TransitionParams p;
    p.alpha = 1;
    p.delay = delay;
    p.time = time;
    platform::transitionTo(o, p);
}

void growTo1(const platform::DisplayObject& o, double delay, double time) {
    platform::TransitionParams p;
    p.xScale = 1;
    p.yScale = 1;
    p.delay = delay;
    p.time = time;
    platform::transitionTo(o, p);
}

}  // namespace

void ringStartBell() {
    if (gameStarted != 0) return;
    platform::play(soundBell);
    gameStarted = 1;
    for (const auto& [id, f] : players)
        if (f) f->gettingHit = 0;
}

void startEndCheck() {
    playerWonTimer.cancel();
    playerWonTimer = platform::performWithDelay(1000, [](const platform::TimerEvent&) { checkMatchEnd(); }, 0);
}

void checkMatchEnd() {
    const bool localAlive = player && player->alive;
    if (playerMgr.playersAlive() == 1) {
        gameStarted = 0;
        matchOver = true;
        if (localAlive) {
            platform::play(soundSuccess);
            armResults(1);
            std::int64_t points = 0;
            if (!botMode) {
                // Opponents times 10, whole or not; a missing setting, or one no whole number of
                // points can hold, gives none.
                const double n = settings && settings->numPlayers ? *settings->numPlayers * 10 : 0;
                if (std::isfinite(n) && std::fabs(n) <= 9007199254740992.0) points = std::llround(n);
            } else {
                points = numBots * (peMode ? 4 : 2);
            }
            if (loggedUser) {
                const std::string token = loggedUser->token.value_or("");
                webService.sendWin(loggedUser->playername, token);
                webService.sendIncpoints(loggedUser->playername, points, token);
                loggedUser->points = loggedUser->points.value_or(0) + points;
            }
        } else {
            resultsSoundChannel = platform::play(soundSuccess);
            armResults(2);
        }
        stopEndCheck();
    } else if (peMode && !localAlive) {
        resultsSoundChannel = platform::play(soundSuccess);
        armResults(2);
        stopEndCheck();
    }
}

void showResults(std::optional<int> place) {
    if (place != 1 && place != 2) return;
    if (!objectsGroup.valid()) return;
    // 1 to 3.
    auto cong = resultImage("images/winner/cong.png", "resultsCong");
    auto podium = resultImage("images/winner/podium.png", "resultsPodium");
    auto share = resultImage("images/winner/facebook_share.jpg", "resultsShare");
    for (auto* o : {&cong, &podium, &share}) o->setAlpha(0);
    share.addTouch(onShareTouch);
    auto first = nameText(centerX + 10, 170, "resultsFirst");
    auto second = nameText(centerX - 200, 250, "resultsSecond");
    auto third = nameText(centerX + 210, 310, "resultsThird");
    first.setText(firstPlacePlaceholder);
    share.setPosition(150, 650);
    podium.setPosition(centerX + 100, centerY + 200);
    // The pad sits above every scene layer and steers nothing once the match is decided: left
    // shown it would cover the share picture.
    if (dpad) dpad->image.setVisible(false);
    // 4. The darkening.
    bgButtonFix.setFillColor({1, 1, 1, 255});
    bgButtonFix.setAlpha(0);
    bgButtonFix.setVisible(true);

    // 5, 6. The badge and the winner's name.
    std::string badgeFile;
    if (place == 1) {
        badgeFile = "images/winner/1st_badge.png";
        if (loggedUser && loggedUser->country && !loggedUser->playername.empty())
            first.setText(firstChars(loggedUser->playername, 12) + "\n" + firstChars(*loggedUser->country, 12));
    } else {
        if (player && secondPosition == player) {
            badgeFile = "images/winner/2nd_badge.png";
        } else if (player && thirdPosition == player) {
            badgeFile = "images/winner/3rd_badge.png";
        } else {
            badgeFile = "images/winner/lost.png";
        }
        std::shared_ptr<fighter> winner;
        for (const auto& [id, f] : players)
            if (f) winner = f;
        writePlace(first, winner, "first");
    }
    // 7. A missing place keeps its text and is logged like a fighter without a name or country.
    writePlace(second, secondPosition, "second");
    writePlace(third, thirdPosition, "third");

    // 8, 9.
    auto cup1 = resultImage("images/winner/1st_cup.png", "resultsCup1");
    auto cup2 = resultImage("images/winner/2nd_cup.png", "resultsCup2");
    auto cup3 = resultImage("images/winner/3rd_cup.png", "resultsCup3");
    cup1.setPosition(centerX + 100, 375);
    cup2.setPosition(centerX - 100, 450);
    cup3.setPosition(centerX + 300, 500);
    cong.setPosition(centerX + 50, 100);
    // Named after its picture ("1st_badge", "lost" ...).
    auto badge = resultImage(badgeFile, std::filesystem::path(badgeFile).stem().string());
    badge.setPosition(150, centerY);
    badge.setScale(0, 0);
    for (auto* c : {&cup1, &cup2, &cup3}) c->setScale(0, 1);

    // 10. The timed steps.
    platform::TransitionParams dark;
    dark.alpha = 0.4;
    dark.time = 3000;
    platform::transitionTo(bgButtonFix, dark);
    fadeIn(cong, 3000, 1000);
    fadeIn(podium, 3000, 1000);
    for (auto* c : {&cup1, &cup2, &cup3}) growTo1(*c, 3000, 1500);
    growTo1(badge, 4500, 1500);
    platform::TransitionParams close;
    close.x = screenW - 120;
    close.y = 100;
    close.xScale = 2;
    close.yScale = 2;
    close.delay = 6000;
    close.time = 1500;
    buttonClose.toFront();
    platform::transitionTo(buttonClose, close);
    fadeIn(share, 6000, 1500);
    for (auto* t : {&first, &second, &third}) fadeIn(*t, 6500, 1000);
}

bool onShareTouch(const platform::TouchEvent& event) {
    if (event.phase == platform::TouchPhase::began)
        platform::socialLogin(platform::settings().socialAppId, {"publish_actions"}, onShareLogin);
    return true;
}

void onShareLogin(const platform::SocialEvent& event) {
    if (event.type == "session" && event.phase == "login") {
        std::string line;
        if (player && player->alive) {
            line = "I got 1st position in an intense fighting match.\n";
        } else if (player && secondPosition == player) {
            line = "I got 2nd position in an intense fighting match.\n";
        } else if (player && thirdPosition == player) {
            line = "I got 3rd position in an intense fighting match.\n";
        } else {
            line = "Damn...I lost a fight.\n";
        }
        platform::socialShowDialog("feed", {{"name", shareName},
                                            {"description", line + shareText},
                                            {"link", platform::settings().storeUrl}});
    } else if (event.type == "dialog") {
        platform::logLine("share dialog: " + event.response);
    }
}

void sendHeartbeat() {
    for (auto& [id, state] : alivePlayers)
        if (state == 1) state = 0;
    Sck.sendAlive();
}

// Every entry moves on at each check. Stopping the walk at the first one moved would let a live
// peer hold up every one behind it: beats and checks keep different clocks, and a peer whose beats
// arrive after this client's tick is "not heard" (0) at every check though it misses none.
void checkSilence() {
    for (auto& [id, state] : alivePlayers.snapshot()) {
        // The local fighter stays in its own match whatever the hub returns of it.
        if (player && id == player->id) continue;
        if (state == 0) {
            alivePlayers.set(id, 2);
        } else if (state == 2) {
            alivePlayers.set(id, 3);
        } else if (state == 3) {
            auto f = players.get(id);
            if (!f) continue;
            if (dummyCollision && dummyCollision->enemy == f) {
                dummyCollision->isCollision = 0;
                dummyCollision->enemy = nullptr;
            }
            f->sprite.setAlpha(0);
            players.erase(id);
            playerMgr.removeFighter(*f);
        }
    }
}

bool onChatButton(const platform::TouchEvent& event) {
    if (event.phase == platform::TouchPhase::began) chatField.focus();
    return true;
}

void onChatField(const platform::TextFieldEvent& event) {
    platform::logLine("chat field event " + std::to_string(static_cast<int>(event.phase)));
    if (event.phase != platform::TextFieldPhase::submitted) return;
    chatField.blur();
    std::string text = chatField.text();
    if (!text.empty()) {
        text = firstChars(text, 80);
        if (!botMode) {
            Sck.sendMsg(text);
        } else {
            playerMgr.chatUpdate(myId, text);
        }
    }
    chatField.setText("");
}

void PlayerMgr::chatUpdate(const std::string& name, const std::string& text) {
    allmessages.insert(allmessages.begin(), name + ": " + text);
    if (allmessages.size() > 4) allmessages.resize(4);
    for (std::size_t i = 0; i < allmessages.size(); ++i) {
        auto line = platform::Text::from(chatGroup.child(i));
        line.setText(allmessages[i]);
    }
}
