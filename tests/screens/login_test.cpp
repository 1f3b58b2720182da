// The sign-in screen against a real web service on a free loopback port (fresh database per test)
// and, for Keyring.*, a real keyring in a private D-Bus session; NoKeyring.* runs without one.
#include "fixture.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <httplib.h>
#include <thread>

#include "../web/webFixture.h"
#include "platform/credentials.h"
#include "platform/files.h"
#include "platform/scene.h"
#include "platform/ui_picker.h"
#include "screens/s_Login.h"
#include "screens/screenKit.h"
#include "screens/webService.h"
#include "shared/globals.h"

using platform::Json;

// ---- Rules without a screen ----------------------------------------------------------------------

TEST(EmailPattern, SearchedWithTheRulesMeaning) {
    struct Case {
        const char* text;
        bool passes;
    };
    const Case cases[] = {
        {"a@b.cd", true},                  // a letter, a full stop and two letters after the at sign
        {"a@b.c", false},                  // only one letter after the full stop
        {"say a@b.cd please", true},       // searched, not anchored
        {"<<x@y.zz>>", true},
        {"first.last+tag%1-x@mail.example.org", true},
        {"a@b.c1", true},                  // digits count as %w
        {"a@.cd", false},                  // nothing between the at sign and the full stop
        {"@b.cd", false},                  // nothing before the at sign
        {"a@b..cd", true},                 // the full stop is in the set: "b." then ".cd"
        {"a@b.c d", false},
        {"a b@c.de", true},                // "b@c.de" is found
        {"a@b_c.de", false},               // the underscore is not in the set
        {"ä@b.cd", false},                 // nor a letter outside ASCII
        {"a@b.cä", false},
        {"a@b.c@d.ef", true},              // the second at sign starts a match
        {"", false},
        {"plainname", false},
        {"name@host", false},
        {"a@@b.cd", false},
        {"x@b.cdefgh", true},              // up to four after the full stop, more do not matter
    };
    for (const auto& c : cases) EXPECT_EQ(matchesEmailPattern(c.text), c.passes) << '"' << c.text << '"';
}

TEST(CountryList, The239LabelsInCharacterOrder) {
    const auto& list = countryList();
    ASSERT_EQ(list.size(), 239u);
    EXPECT_EQ(list.front(), "Afghanistan");
    EXPECT_EQ(list.back(), "Zimbabwe");
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
    EXPECT_EQ(list[49], "Congo, the Democratic Republic of the");
    EXPECT_EQ(list[52], "Cote d'Ivoire");
    EXPECT_EQ(list[53], "Croatia (Hrvatska)");
}

TEST(VersionBounds, NumbersOrNumericText) {
    struct Case {
        const char* reply;
        std::optional<bool> allowed;  // for myVersion 1
    };
    const Case cases[] = {
        {R"({"minVersion": "1", "version": 1})", true},
        {R"({"minVersion": 1, "version": "1.0"})", true},
        {R"({"minVersion": 0.5, "version": 3})", true},
        {R"({"minVersion": 2, "version": 3})", false},
        {R"({"minVersion": "2", "version": "3"})", false},
        {R"({"minVersion": 1, "version": 0.5})", false},
        {R"({"minVersion": 1, "version": "0.5"})", false},
        {R"({"version": 1})", std::nullopt},
        {R"({"minVersion": "one", "version": 1})", std::nullopt},
        {R"({"minVersion": 1, "version": null})", std::nullopt},
        {R"({"minVersion": true, "version": 1})", std::nullopt},
    };
    for (const auto& c : cases) {
        auto s = settingsFromReply(Json::parse(c.reply));
        EXPECT_EQ(versionAllowed(s, myVersion), c.allowed) << c.reply;
    }
    auto s = settingsFromReply(Json::parse(R"({"numPlayers": "3", "maps": 2, "map_names": " bg_a  bg_b "})"));
    EXPECT_EQ(s.numPlayers, 3);
    EXPECT_EQ(s.maps, 2);
    EXPECT_EQ(s.map_names, (std::vector<std::string>{"bg_a", "bg_b"}));
}

// ---- The screen ----------------------------------------------------------------------------------

class LoginTest : public ScreenTest {
protected:
    webtest::TempDir serviceDir;
    std::unique_ptr<web::WebService> service;

    void SetUp() override {
        ScreenTest::SetUp();
        // Every line with the status colour at that moment: a status is logged as it is shown,
        // and a reply may replace it within the same frame.
        screenKit::logSink = [this](const std::string& line) {
            logLines.push_back(line);
            auto t = status();
            statusLog.push_back({line, t.valid() ? t.color() : platform::Color{}});
        };
        startService(webtest::testOptions(serviceDir));
        platform::removeSecret();
    }
    struct Shown {
        std::string text;
        platform::Color color;
    };
    std::vector<Shown> statusLog;
    /// The colour the status had when `text` was last shown.
    std::optional<platform::Color> colourOf(const std::string& text) const {
        for (auto it = statusLog.rbegin(); it != statusLog.rend(); ++it)
            if (it->text == text) return it->color;
        return std::nullopt;
    }
    void TearDown() override {
        platform::removeSecret();
        webService.setBaseUrl("");
        if (service) service->stop();
        ScreenTest::TearDown();
    }
    void startService(web::WebOptions options) {
        if (service) service->stop();
        std::filesystem::create_directories(serviceDir.path / "maps");
        service = std::make_unique<web::WebService>(std::move(options));
        ASSERT_TRUE(service->start()) << service->error();
        webService.setBaseUrl("http://127.0.0.1:" + std::to_string(service->boundPort()));
    }

    /// Frames with real time between them until `cond` holds (replies come from other threads).
    bool waitFor(const std::function<bool()>& cond, double seconds = 10) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (cond()) return true;
            harness->frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return cond();
    }
    platform::Text status() const { return platform::Text::from(harness->find("signInText")); }
    std::string statusText() const { return status().text(); }
    bool waitForStatus(const std::string& text) {
        return waitFor([&] { return statusText() == text; });
    }
    bool waitForScene(const std::string& scene) {
        return waitFor([&] { return current() == scene; });
    }
    void type(const std::string& fieldName, const std::string& text) {
        press(fieldName);
        harness->textInput(text);
        harness->frames(1);
    }
    /// A fresh sign-in screen, as a new start of the game shows it.
    void start() {
        if (current() == "s_Login") show("s_MainMenu");
        logLines.clear();
        show("s_Login");
    }
    void registerAs(const std::string& name, const std::string& password, const std::string& email) {
        tapText("Register");
        type("usernameTxtBox", name);
        type("passwordTxtBox", password);
        type("emailTxtBox", email);
        press("registerButton");
    }
    void loginAs(const std::string& id, const std::string& password) {
        tapText("Login");
        type("LusernameTxtBox", id);
        type("LpasswordTxtBox", password);
        press("loginButton");
    }
    std::optional<Json> userFile() const { return loadJsonFile("kv_users.json"); }
    /// No file of the documents directory holds the text.
    bool noFileHolds(const std::string& secret) const {
        for (const auto& e : std::filesystem::recursive_directory_iterator(documents)) {
            if (!e.is_regular_file()) continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (data.find(secret) != std::string::npos) return false;
        }
        return true;
    }
};

using Keyring = LoginTest;
using NoKeyring = LoginTest;

TEST_F(Keyring, NoUsableUserFileShowsTheLinksAndSendsNothing) {
    const char* files[] = {nullptr, "\"\"", "{}", R"({"playername": ""})", R"({"playername": 7})", "not json",
                           R"({"password": "leftover"})",  // a plain password is dropped even here
                           R"({"playername": "ghost"})"};  // the last one: no password is stored
    for (const char* content : files) {
        if (content)
            ASSERT_TRUE(platform::writeFile("kv_users.json", content));
        else
            platform::removeFile("kv_users.json");
        start();
        // At once, with no request: the links are there on the first frame.
        EXPECT_EQ(statusText(), "Please login or register to play!") << (content ? content : "no file");
        EXPECT_TRUE(harness->find("registerLink").valid());
        EXPECT_TRUE(harness->find("loginLink").valid());
        EXPECT_FALSE(logged("Logging..."));
        EXPECT_TRUE(noFileHolds("leftover"));
    }
    shot("login_links");
}

// Every element of the three views stands at its corner, with its size where one is given.
TEST_F(Keyring, TheLinksAndBothFormsStandWhereTheirTablesPutThem) {
    struct Place {
        const char* name;  // an object's name, or with a leading '=' a visible text
        double left, top, width = 0, height = 0;
    };
    const auto check = [&](const char* view, std::initializer_list<Place> places) {
        for (const auto& p : places) {
            const std::string name = p.name;
            const auto o = name[0] == '=' ? platform::DisplayObject(harness->findText(name.substr(1)))
                                          : harness->find(name);
            ASSERT_TRUE(o.valid()) << view << ": " << name;
            const auto b = o.contentBounds();
            EXPECT_NEAR(b.xMin, p.left, 0.5) << view << ": " << name;
            EXPECT_NEAR(b.yMin, p.top, 0.5) << view << ": " << name;
            if (p.width) {
                EXPECT_NEAR(b.xMax - b.xMin, p.width, 0.5) << view << ": " << name;
            }
            if (p.height) {
                EXPECT_NEAR(b.yMax - b.yMin, p.height, 0.5) << view << ": " << name;
            }
        }
    };
    start();
    const auto bg = harness->find("background").contentBounds();
    EXPECT_EQ((bg.xMin + bg.xMax) / 2, centerX);
    EXPECT_EQ((bg.yMin + bg.yMax) / 2, centerY);
    check("links", {{"signInText", 50, 120, 1000, 400}, {"registerLink", 100, 300}, {"loginLink", 100, 450}});
    tapText("Register");
    check("register form", {{"=Username:", 50, 200},
                            {"usernameTxtBox", 200, 200, 300, 80},
                            {"=Password:", 50, 300},
                            {"passwordTxtBox", 200, 300, 300, 80},
                            {"=Email:", 50, 400},
                            {"emailTxtBox", 200, 400, 300, 80},
                            {"=Country:", 50, 500},
                            {"pickerWheel", 200, 500, 200},
                            {"registerButton", 530, 580},
                            {"backButton", 904, 698, 100, 50}});
    press("backButton");
    tapText("Login");
    check("login form", {{"=Id or Email:", 50, 300},
                         {"LusernameTxtBox", 210, 300, 300, 80},
                         {"=Password:", 50, 400},
                         {"LpasswordTxtBox", 210, 400, 300, 80},
                         {"loginButton", 300, 550},
                         {"backButton", 904, 698, 100, 50}});
}

TEST_F(Keyring, StatusTextsAndColoursInOrder) {
    start();
    statusLog.clear();
    tapText("Register");
    shot("login_register_form");
    type("usernameTxtBox", "kit");
    press("registerButton");  // no e-mail address yet
    shot("login_status_invalid_email");
    type("emailTxtBox", "kit@example.org");
    press("registerButton");  // the password is empty
    shot("login_status_fill_all");
    press("backButton");
    EXPECT_FALSE(harness->find("usernameTxtBox").valid());
    EXPECT_FALSE(harness->find("backButton").valid());
    shot("login_after_back");
    registerAs("kit", "s3cret pass", "kit@example.org");
    ASSERT_TRUE(waitForScene("s_MainMenu"));

    const platform::Color white{255, 255, 255, 255}, red{255, 0, 0, 255}, green{0, 255, 0, 255};
    const std::vector<std::pair<std::string, platform::Color>> want = {
        {"Register for the game!", white},
        {"please enter a valid email address!", red},
        {"please fill all the forms!", red},
        {"Please login or register to play!", white},
        {"Register for the game!", white},
        {"Registering...", white},  // Back made it white again
        {"registration successful!", green},
        {"Loading settings...", green},  // replaces the success at once and keeps its green
    };
    std::vector<Shown> statuses;
    for (const auto& shown : statusLog)
        for (const auto& w : want)
            if (shown.text == w.first) {
                statuses.push_back(shown);
                break;
            }
    ASSERT_EQ(statuses.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(statuses[i].text, want[i].first) << i;
        EXPECT_EQ(statuses[i].color.r, want[i].second.r) << i;
        EXPECT_EQ(statuses[i].color.g, want[i].second.g) << i;
        EXPECT_EQ(statuses[i].color.b, want[i].second.b) << i;
    }
    // Every outcome went to the log, and the password never did.
    EXPECT_TRUE(logged("signed in as kit"));
    for (const auto& line : logLines) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    EXPECT_TRUE(logged("register: playername=kit email=kit@example.org country=Afghanistan"));
    EXPECT_EQ(myId, "kit");
    ASSERT_TRUE(loggedUser);
    EXPECT_EQ(loggedUser->country, "Afghanistan");  // a picker never turned
    ASSERT_TRUE(settings);
    EXPECT_TRUE(loadJsonFile("kv_settings.json").has_value());
}

TEST_F(Keyring, FailuresKeepTheFormAndShowRed) {
    start();
    registerAs("kit", "pw1", "kit@example.org");
    ASSERT_TRUE(waitForScene("s_MainMenu"));
    start();  // signed in again automatically: log out of it by emptying the file
    ASSERT_TRUE(waitForScene("s_MainMenu"));
    ASSERT_TRUE(saveJsonFile(Json(""), "kv_users.json"));
    start();

    registerAs("kit", "pw2", "other@example.org");
    ASSERT_TRUE(waitForStatus("username or email already exists!"));
    EXPECT_EQ(status().color().r, 255);
    EXPECT_TRUE(harness->find("usernameTxtBox").valid());  // the form stays
    shot("login_status_exists");
    // After a red failure the next "Registering..." is red too.
    statusLog.clear();
    press("registerButton");
    ASSERT_TRUE(waitFor([&] { return logLines.back() == "username or email already exists!"; }));
    ASSERT_TRUE(colourOf("Registering..."));
    EXPECT_EQ(colourOf("Registering...")->r, 255);
    EXPECT_EQ(colourOf("Registering...")->g, 0);
    press("backButton");

    loginAs("kit", "wrong");
    ASSERT_TRUE(waitForStatus("login failed! enter correct data"));
    EXPECT_TRUE(colourOf("Loging..."));
    shot("login_status_failed");
    EXPECT_TRUE(harness->find("LusernameTxtBox").valid());
    press("backButton");

    // An id that holds an at sign without the rest of the pattern goes as a player name.
    loginAs("kit@host", "pw1");
    EXPECT_TRUE(logged("login: playername=kit@host"));
    ASSERT_TRUE(waitForStatus("login failed! enter correct data"));
    press("backButton");

    // The e-mail address logs in under "email".
    loginAs("kit@example.org", "pw1");
    EXPECT_TRUE(logged("login: email=kit@example.org"));
    ASSERT_TRUE(waitForScene("s_MainMenu"));
    EXPECT_EQ(myId, "kit");
}

TEST_F(Keyring, RequestErrorsShowRed) {
    start();
    service->stop();
    registerAs("kit", "pw", "kit@example.org");
    ASSERT_TRUE(waitForStatus("registration error!"));
    shot("login_status_registration_error");
    press("backButton");
    loginAs("kit", "pw");
    ASSERT_TRUE(waitForStatus("login error!"));
    shot("login_status_login_error");
    EXPECT_EQ(status().color().r, 255);
    EXPECT_EQ(status().color().g, 0);
}

TEST_F(Keyring, RegisterAutoSignInAndLogout) {
    start();
    // A country with a comma and a name and password with signs that need encoding.
    tapText("Register");
    const auto box = harness->find("pickerWheel").contentBounds();
    harness->wheel((box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2, -49);
    harness->frames(1);
    shot("login_register_form_congo");
    type("usernameTxtBox", "a&b=c+d");
    type("passwordTxtBox", "p&w=1+2 x");
    type("emailTxtBox", "ab@example.org");
    press("registerButton");
    ASSERT_TRUE(waitForScene("s_MainMenu"));
    ASSERT_TRUE(loggedUser);
    EXPECT_EQ(loggedUser->playername, "a&b=c+d");
    EXPECT_EQ(loggedUser->country, "Congo, the Democratic Republic of the");
    ASSERT_TRUE(loggedUser->token);
    const std::string firstToken = *loggedUser->token;
    // The user file: the record without the password and the token; the password in the keyring.
    auto file = userFile();
    ASSERT_TRUE(file && file->is_object());
    EXPECT_EQ(file->value("playername", ""), "a&b=c+d");
    EXPECT_FALSE(file->contains("password"));
    EXPECT_FALSE(file->contains("token"));
    EXPECT_TRUE(noFileHolds("p&w=1+2 x"));
    EXPECT_TRUE(noFileHolds(firstToken));
    EXPECT_EQ(platform::readSecret().secret, "p&w=1+2 x");

    // The next start signs in by itself, with a fresh token.
    loggedUser.reset();
    myId = "fresh";
    start();
    EXPECT_TRUE(logged("Logging..."));
    ASSERT_TRUE(waitForScene("s_MainMenu"));
    EXPECT_EQ(myId, "a&b=c+d");
    ASSERT_TRUE(loggedUser && loggedUser->token);
    EXPECT_NE(*loggedUser->token, firstToken);
    EXPECT_TRUE(noFileHolds(*loggedUser->token));

    // Logout empties the file and the keyring; the next start shows the links and sends nothing.
    show("s_Options");
    shot("options");
    press("Logout");
    EXPECT_EQ(current(), "s_Login");
    settle();
    EXPECT_EQ(platform::readFile("kv_users.json", platform::BaseDir::documents), "\"\"");
    EXPECT_FALSE(platform::readSecret().secret);
    start();
    EXPECT_EQ(statusText(), "Please login or register to play!");
    EXPECT_TRUE(harness->find("registerLink").valid());
}

TEST_F(Keyring, AnOldPasswordFieldIsUsedOnceThenMovesToTheKeyring) {
    start();
    registerAs("olduser", "oldpw", "old@example.org");
    ASSERT_TRUE(waitForScene("s_MainMenu"));
    platform::removeSecret();
    ASSERT_TRUE(saveJsonFile(Json{{"playername", "olduser"}, {"password", "oldpw"}, {"country", "Chad"}},
                             "kv_users.json"));
    start();
    EXPECT_TRUE(logged("Logging..."));
    // The plain password leaves the file as soon as it is read.
    EXPECT_TRUE(noFileHolds("oldpw"));
    ASSERT_TRUE(waitForScene("s_MainMenu"));
    auto file = userFile();
    ASSERT_TRUE(file && file->is_object());
    EXPECT_EQ(file->value("playername", ""), "olduser");
    EXPECT_FALSE(file->contains("password"));
    EXPECT_EQ(platform::readSecret().secret, "oldpw");
    // And the next start signs in from the keyring.
    start();
    EXPECT_TRUE(logged("Logging..."));
    ASSERT_TRUE(waitForScene("s_MainMenu"));
}

TEST_F(Keyring, AVersionOutsideTheBoundsShowsTheUpdateAlertThenExits) {
    auto options = webtest::testOptions(serviceDir);
    options.settings.minVersion = 2;
    options.settings.version = 3;
    startService(options);
    start();
    registerAs("kit", "pw", "kit@example.org");
    ASSERT_TRUE(waitFor([&] { return harness->findText("You need an Update!").valid(); }));
    EXPECT_TRUE(harness->findText("Update is free.").valid() ||
                harness->findText("Your game version is very old, You must update to play.\nUpdate is free.").valid());
    EXPECT_EQ(current(), "s_Login");
    EXPECT_EQ(myId, "kit");
    shot("login_update_alert");
    EXPECT_FALSE(harness->runtime().exitRequested());
    press("alertButton1");
    harness->frames(2);
    EXPECT_TRUE(harness->runtime().exitRequested());
}

// Replies our service never gives, from a stand-in on a free port.
TEST_F(Keyring, OddAndSlowReplies) {
    httplib::Server fake;
    // The settings replies in turn: no numeric bounds, another result, not a JSON object.
    const char* const settingsBodies[] = {R"({"result": 200, "version": 1})", R"({"result": 500})", "<html>"};
    std::atomic<int> settingsCase{0};
    fake.Get("/data2.php", [&](const httplib::Request& req, httplib::Response& res) {
        const auto action = req.get_param_value("action");
        if (action == "login" && req.get_param_value("playername") == "slow") {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            res.set_content(R"({"result": 401})", "application/json");
        } else if (action == "login" && req.get_param_value("playername") == "html")
            res.set_content("<html>oops</html>", "text/html");
        else if (action == "login" && req.get_param_value("playername") == "text200")
            res.set_content(R"({"result": "200", "playername": "text200"})", "application/json");
        else if (action == "login")
            res.set_content(R"({"result": 200, "playername": "kit", "token": "t"})", "application/json");
        else if (action == "register") {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            res.set_content(R"({"result": 500})", "application/json");
        }
        else if (settingsCase.load() == 3) {  // slow, then failed
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            res.set_content(R"({"result": 500})", "application/json");
        } else
            res.set_content(settingsBodies[settingsCase.load()], "application/json");
    });
    fake.set_keep_alive_max_count(1);  // stop() then need not wait for idle connections
    const int port = fake.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { fake.listen_after_bind(); });
    webService.setBaseUrl("http://127.0.0.1:" + std::to_string(port));
    // A slow automatic sign-in, to see it; a refusal brings the links.
    ASSERT_TRUE(saveJsonFile(Json{{"playername", "slow"}, {"password", "x"}}, "kv_users.json"));
    start();
    EXPECT_EQ(statusText(), "Logging...");
    shot("login_status_logging");
    ASSERT_TRUE(waitForStatus("Please login or register to play!"));
    EXPECT_TRUE(harness->find("registerLink").valid());

    // Slow replies, to see the texts shown while they run.
    registerAs("slow", "pw", "slow@example.org");
    EXPECT_EQ(statusText(), "Registering...");
    shot("login_status_registering");
    ASSERT_TRUE(waitForStatus("registration failed! check for errors"));
    shot("login_status_registration_failed");
    press("backButton");
    tapText("Login");
    EXPECT_EQ(statusText(), "Login to Kolvane Multiplayer!");
    shot("login_login_form");
    type("LusernameTxtBox", "slow");
    type("LpasswordTxtBox", "pw");
    press("loginButton");
    EXPECT_EQ(statusText(), "Loging...");
    shot("login_status_loging");
    ASSERT_TRUE(waitForStatus("login failed! enter correct data"));
    press("backButton");

    loginAs("html", "pw");  // not a JSON object: an error
    EXPECT_TRUE(waitForStatus("login error!"));
    press("backButton");
    loginAs("text200", "pw");  // a result that is a text is no success: no reply object at all
    EXPECT_TRUE(waitForStatus("login error!"));
    EXPECT_FALSE(loggedUser);
    press("backButton");
    // A settings reply that fails: its log line and the failure in red; the form stays, to sign
    // in again.
    const char* const settingsLines[] = {"settings failed!", "settings failed!", "error!"};
    for (int i = 0; i < 3; ++i) {
        settingsCase = i;
        logLines.clear();
        loginAs("kit", "pw");
        EXPECT_TRUE(waitFor([&] { return logged(settingsLines[i]); })) << settingsBodies[i];
        harness->frames(30);
        EXPECT_EQ(statusText(), "Loading settings failed!") << settingsBodies[i];
        EXPECT_EQ(status().color().g, 0) << "in red";
        EXPECT_EQ(current(), "s_Login");
        EXPECT_FALSE(settings);
        EXPECT_TRUE(harness->find("loginButton").valid());  // the form and its Back stay
        EXPECT_FALSE(harness->find("retryLink").valid()) << "the form's own Login asks again";
        if (i == 0) shot("login_status_settings_failed_form");
        press("backButton");
    }
    // Back while the settings load brings the links; a failure then adds no Retry over them.
    settingsCase = 3;
    loginAs("kit", "pw");
    ASSERT_TRUE(waitForStatus("Loading settings..."));
    press("backButton");
    ASSERT_TRUE(waitForStatus("Loading settings failed!"));
    EXPECT_FALSE(harness->find("retryLink").valid()) << "the links sign in again";
    tapText("Register");
    EXPECT_TRUE(harness->find("registerButton").valid());
    EXPECT_FALSE(harness->find("retryLink").valid()) << "nothing left under the form";
    press("backButton");

    fake.stop();
    serving.join();
}

// A failed settings request after the automatic sign-in leaves the player a way on: the failure in
// red and a Retry link, which asks again (the sign-in itself holds).
TEST_F(Keyring, AFailedSettingsRequestAfterTheAutomaticSignInCanBeRetried) {
    httplib::Server fake;
    std::atomic<int> settingsReply{0};  // 0: another result, 1: not a reply at all, 2: good
    const char* const settingsBodies[] = {R"({"result": 500})", "<html>",
                                          R"({"result": 200, "minVersion": 1, "version": 1, "numPlayers": 1})"};
    std::atomic<int> settingsAsked{0};
    fake.Get("/data2.php", [&](const httplib::Request& req, httplib::Response& res) {
        if (req.get_param_value("action") == "login") {
            res.set_content(R"({"result": 200, "playername": "kit", "token": "t"})", "application/json");
        } else {
            ++settingsAsked;
            res.set_content(settingsBodies[settingsReply.load()], "application/json");
        }
    });
    fake.set_keep_alive_max_count(1);
    const int port = fake.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { fake.listen_after_bind(); });
    // Stopped and joined on every way out, a failed assertion's too.
    const std::shared_ptr<void> stopping(nullptr, [&](void*) {
        fake.stop();
        serving.join();
    });
    webService.setBaseUrl("http://127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(saveJsonFile(Json{{"playername", "kit"}, {"password", "x"}}, "kv_users.json"));
    start();
    for (int failure : {0, 1}) {
        SCOPED_TRACE(settingsBodies[failure]);
        settingsReply = failure;
        if (failure == 0) {
            ASSERT_TRUE(waitForStatus("Loading settings failed!"));
        } else {
            tapText("Retry");
            EXPECT_EQ(statusText(), "Loading settings...");
            EXPECT_EQ(status().color().g, 255) << "white again while it asks";
            EXPECT_FALSE(harness->findText("Retry").valid()) << "one request at a time";
            ASSERT_TRUE(waitForStatus("Loading settings failed!"));
        }
        EXPECT_EQ(status().color().g, 0) << "in red";
        EXPECT_TRUE(harness->findText("Retry").valid());
        EXPECT_EQ(current(), "s_Login");
        if (failure == 0) shot("login_settings_failed");
    }
    EXPECT_EQ(settingsAsked.load(), 2);
    settingsReply = 2;
    clearAudio();
    tapText("Retry");
    EXPECT_EQ(plays(soundClick), 1);
    ASSERT_TRUE(waitForScene("s_MainMenu"));
    EXPECT_EQ(myId, "kit");
    ASSERT_TRUE(settings);
}

// Without a keyring: sign-in works, the password is kept nowhere, the next start shows the links.
TEST_F(NoKeyring, SignInWorksButNothingIsKept) {
    EXPECT_FALSE(platform::readSecret().error.empty());
    start();
    registerAs("kit", "nokeyring-pw", "kit@example.org");
    ASSERT_TRUE(waitForScene("s_MainMenu"));
    EXPECT_TRUE(noFileHolds("nokeyring-pw"));
    start();
    EXPECT_EQ(statusText(), "Please login or register to play!");
    EXPECT_TRUE(harness->find("registerLink").valid());
}
