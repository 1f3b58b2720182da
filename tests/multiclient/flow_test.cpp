// The whole game from start to end and back, through touches and typed text only, against a real
// web service and hub: registration, a match against bots to the podium, the automatic sign-in of
// the next start (the keyring of a private D-Bus session: run under tests/services/with_keyring.sh),
// logout, and two players through the lobby. Pictures of each screen stay in the build tree.
#include <regex>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "tests/multiclient/processes.h"

namespace {

using namespace std::chrono_literals;

const std::string pictures = KOLVANE_FLOW_PICTURES;

std::string png(const std::string& name) { return "png " + pictures + "/" + name + ".png\n"; }

/// From the sign-in screen's links to the main menu, as a new player.
std::string registerScript(const std::string& name, const std::string& password, const std::string& email,
                           const std::string& prefix) {
    return "waitscene 15000 s_Login\n"
           "waittext 8000 Register\n" +
           png(prefix + "signin-links") +
           "taptext Register\n"
           "waitobject 2000 usernameTxtBox\n"
           "tapobject usernameTxtBox\n"
           "type " + name + "\n"
           "tapobject passwordTxtBox\n"
           "type " + password + "\n"
           "tapobject emailTxtBox\n"
           "type " + email + "\n" +
           png(prefix + "register-form") +
           "tapobject registerButton\n"
           "waitscene 15000 s_MainMenu\n" +
           png(prefix + "main-menu");
}

/// Strikes the nearest fighter until the local one has fallen or the podium shows, then waits for
/// the podium to fade in and leaves through the close button, back to the main menu.
/// `approach` is the line that brings the local fighter in reach of `target`; `leaving` the lines
/// from the close button to the menu.
const std::string confirmLeaving = "tapobject buttonClose\nwaittext 3000 Yes\ntaptext Yes\n";
std::string fightToThePodium(const std::string& target, const std::string& prefix,
                             const std::string& approach = "tryapproach 3000 TARGET 60",
                             const std::string& leaving = confirmLeaving) {
    std::string toTarget = approach;
    toTarget.replace(toTarget.find("TARGET"), 6, target);
    return "waitstarted 10000\n"
           "repeat 2000\n"
           "breakifobject resultsPodium\n"
           "breakif me alive = 0\n"
           "breakif " + target + " alive = 0\n" +
           toTarget + "\n"
           "tapobject buttonB\n"
           "wait 200\n"
           "end\n"
           "waitobject 300000 resultsPodium\n"
           "wait 7500\n" +
           png(prefix + "podium") + leaving +
           "waitscene 15000 s_MainMenu\n";
}

class Flow : public ::testing::Test {
protected:
    void SetUp() override {
        mc::fs::create_directories(pictures);
        servers = std::make_unique<mc::Servers>(std::vector<std::string>{"--access-log", "on", "--num-players", "1"});
        ASSERT_TRUE(servers->ready()) << servers->output();
    }
    std::unique_ptr<mc::Client> run(const std::string& script, const mc::fs::path& documents,
                                    std::vector<std::string> options = {"--speed", "8"}) {
        options.push_back("--seed");
        options.push_back(std::to_string(++seed));
        return std::make_unique<mc::Client>(script, options, servers->webPort(), servers->hubPort(),
                                            std::map<std::string, std::string>{}, documents);
    }
    /// The web service's record of a player, through its own login request.
    nlohmann::json record(const std::string& name, const std::string& password) {
        httplib::Client web("127.0.0.1", servers->webPort());
        auto res = web.Get("/data2.php?action=login&playername=" + name + "&password=" + password);
        if (!res) return {};
        return nlohmann::json::parse(res->body, nullptr, false);
    }
    std::unique_ptr<mc::Servers> servers;
    int seed = 40;
};

double number(const nlohmann::json& j, const char* key) {
    if (!j.is_object() || !j.contains(key)) return -1;
    if (j[key].is_number()) return j[key].get<double>();
    if (j[key].is_string()) return std::atof(j[key].get<std::string>().c_str());
    return -1;
}

TEST_F(Flow, RegisterFightBotsToThePodiumSignInAgainAutomaticallyLogOutAndStartSignedOut) {
    if (!std::getenv("KOLVANE_TEST_HOME")) GTEST_SKIP() << "needs the keyring of tests/services/with_keyring.sh";
    mc::TempDir documents;
    // 1. Register, one match against 3 bots from its tile, the vote, the fight, the podium, the
    //    menu again; then quit from the menu.
    auto first = run(registerScript("Nadia", "pass-word-1", "nadia@example.org", "flow-") +
                         "taptext Single Player\n"
                         "waitscene 5000 s_NumPlayers\n" +
                         png("flow-player-count") +
                         "tapobject images/count/1x3.jpg\n"
                         "waitscene 5000 s_MapSelect\n"
                         "wait 500\n" +
                         png("flow-map-vote") +
                         "tapobject mapA\n"
                         "waitscene 15000 game\n" +
                         png("flow-match") + fightToThePodium("nearest", "flow-") + png("flow-menu-after-match") +
                         "waitobject 3000 adClose\n"
                         "tapobject adClose\n"
                         "taptext Exit\n"
                         "waitexit 5000\n",
                     documents.path());
    ASSERT_EQ(first->waitExit(240000ms), 0) << first->output().substr(0, 30000);
    auto firstLog = first->output();
    EXPECT_NE(firstLog.find("registration successful!"), std::string::npos);
    // The match's result is at the web service.
    auto nadia = record("Nadia", "pass-word-1");
    ASSERT_TRUE(nadia.is_object()) << nadia;
    EXPECT_EQ(number(nadia, "wins") + number(nadia, "losts"), 1) << nadia;
    // The user file keeps no password.
    std::ifstream users(documents.path() / "kv_users.json");
    std::string usersText((std::istreambuf_iterator<char>(users)), std::istreambuf_iterator<char>());
    EXPECT_NE(usersText.find("Nadia"), std::string::npos);
    EXPECT_EQ(usersText.find("pass-word-1"), std::string::npos) << usersText;

    // 2. The next start signs in by itself; the player logs out from the options.
    auto second = run("waitscene 20000 s_MainMenu\n" + png("flow-automatic-sign-in") +
                          "taptext Options\n"
                          "waitscene 5000 s_Options\n" +
                          png("flow-options") +
                          "taptext Logout\n"
                          "waitscene 10000 s_Login\n"
                          "waittext 5000 Register\n",
                      documents.path());
    ASSERT_EQ(second->waitExit(60000ms), 0) << second->output().substr(0, 30000);
    EXPECT_NE(second->output().find("automatic sign-in successful"), std::string::npos) << second->output();

    // 3. Signed out, the next start shows the links and asks the service for no sign-in.
    auto before = servers->output().size();
    auto third = run("waitscene 15000 s_Login\n"
                     "waittext 8000 Register\n"
                     "waittext 100 Login\n"
                     "wait 3000\n" + png("flow-signed-out"),
                     documents.path());
    ASSERT_EQ(third->waitExit(60000ms), 0) << third->output().substr(0, 30000);
    auto requests = servers->output().substr(before);
    EXPECT_EQ(requests.find("password"), std::string::npos) << requests;
    EXPECT_EQ(third->output().find("automatic sign-in"), std::string::npos) << third->output();
}

// Two players register, go online from the menu, meet in the lobby, vote, fight until one falls,
// and both return to their menus.
TEST_F(Flow, TwoPlayersMeetInTheLobbyVoteFightAndReturnToTheirMenus) {
    mc::TempDir signals;
    auto online = [&](const std::string& name, bool striker) {
        std::string other = name == "Ana" ? "Bea" : "Ana";
        std::string s = registerScript(name, "pass-" + name, name + "@example.org", "lobby-" + name + "-") +
                        "echo at the menu\n"
                        "waitfile 120000 " + (signals.path() / name).string() + "\n"
                        "taptext MultiPlayer\n"
                        "waittext 3000 MATCHING PLAYERS\n"
                        "echo in the lobby\n"
                        "waitscene 15000 s_MapSelect\n" +
                        png("lobby-" + name + "-map-vote") +
                        "tapobject mapB\n"
                        "waitscene 20000 game\n"
                        "waitfighter 15000 " + other + " alive = 1\n"
                        "status\nfighters\n";
        if (striker) return s + "wait 3000\nstatus\nfighters\n" + fightToThePodium(other, "lobby-" + name + "-", "flank 3000 TARGET 20",
                                                                               "tapobject buttonClose\n");
        return s + "waitfighter 300000 me alive = 0\n"
                   "waitobject 30000 resultsPodium\n"
                   "wait 7500\n"
                   // A decided match is left without a question.
                   "tapobject buttonClose\n"
                   "waitscene 15000 s_MainMenu\n";
    };
    mc::TempDir a, b;
    // Near real time: the lobby gives up after 5000 ms, so Bea goes online once Ana waits there.
    auto ana = run(online("Ana", true), a.path(), {"--speed", "1"});
    auto bea = run(online("Bea", false), b.path(), {"--speed", "1"});
    for (auto* c : {ana.get(), bea.get()})
        ASSERT_NE(c->process().waitFor("client: echo at the menu", 60000ms).find("client: echo at the menu"), std::string::npos)
            << c->output().substr(0, 30000);
    std::ofstream(signals.path() / "Ana") << "go";
    ASSERT_NE(ana->process().waitFor("client: echo in the lobby", 30000ms).find("client: echo in the lobby"), std::string::npos)
        << ana->output().substr(0, 30000);
    std::ofstream(signals.path() / "Bea") << "go";
    EXPECT_EQ(ana->waitExit(240000ms), 0) << ana->output().substr(0, 30000);
    EXPECT_EQ(bea->waitExit(60000ms), 0) << bea->output().substr(0, 30000);
    std::ofstream(pictures + "/lobby-Ana.log") << ana->output();
    std::ofstream(pictures + "/lobby-Bea.log") << bea->output();
    auto anaRecord = record("Ana", "pass-Ana"), beaRecord = record("Bea", "pass-Bea");
    EXPECT_EQ(number(anaRecord, "wins"), 1) << anaRecord;
    EXPECT_EQ(number(beaRecord, "losts"), 1) << beaRecord;
}

}  // namespace
