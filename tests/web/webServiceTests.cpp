// The service's checks, accounts, settings, results and map pictures, over real HTTP.
#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "server/web/loginThrottle.h"
#include "server/web/webChecks.h"
#include "webFixture.h"

namespace {

using webtest::json;
using webtest::WebServiceTest;

// ---- Checks made before anything is stored ------------------------------------------------------

TEST(WebChecks, EmailPatternIsSearchedAnywhere) {
    const struct {
        const char* text;
        bool passes;
    } cases[] = {
        {"a@b.cd", true},           {"a@b.c", false},          {"see a@b.cd here", true},
        {"x.y+z%-w@mail.example.org", true}, {"a@b", false},   {"@b.cd", false},
        {"a b@c.de", true},         {"ab@.cd", false},          {"ab@c.d1", true},
        {"a@b_c.de", false},        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(web::emailPatternFound(c.text), c.passes) << c.text;
}

TEST(WebChecks, PlainTextRefusesControlsAndBrokenUtf8) {
    // The length counts characters, not bytes: C3 AB is one letter, so these four bytes give 3.
    EXPECT_EQ(web::plainTextLength("Zo\xC3\xAB"), 3u);
    EXPECT_EQ(web::plainTextLength("Cote d'Ivoire (x), y"), 20u);
    // Each text breaks one rule. C2 85 is well-formed UTF-8 but encodes the control U+0085, C3
    // lacks its second byte, C0 AF is a two-byte spelling of "/", ED A0 80 encodes the surrogate
    // U+D800, and 80 continues nothing.
    const char* refused[] = {"tab\there", "new\nline", "del\x7f", "c1\xC2\x85", "cut\xC3",
                             "overlong\xC0\xAF", "surrogate\xED\xA0\x80", "stray\x80"};
    for (const char* text : refused) EXPECT_FALSE(web::plainTextLength(text)) << text;
    EXPECT_FALSE(web::validPlayerName(""));
    // The longest allowed name and the one a single character longer pin the limit from both
    // sides, whatever value maxNameLength has.
    EXPECT_TRUE(web::validPlayerName(std::string(web::maxNameLength, 'a')));
    EXPECT_FALSE(web::validPlayerName(std::string(web::maxNameLength + 1, 'a')));
    // The address has the right form, so it is its length of 255 characters (250 and the five of
    // "@b.cd") that must get it refused.
    EXPECT_FALSE(web::validEmail(std::string(250, 'a') + "@b.cd"));
}

TEST(WebChecks, MapFileNames) {
    // The accepted form is a non-empty stem of letters, digits, "_" or "-", followed by one
    // lower-case ".jpg".
    for (const char* good : {"bg_dojo.jpg", "bg_dojo_thumb.jpg", "A-1.jpg"}) EXPECT_TRUE(web::validMapFileName(good)) << good;
    // A second dot, a slash, a backslash, a space or a percent sign each spoils the name, so
    // neither a path nor an escape left undecoded gets through. The ending is compared with its
    // case: "a.JPG" fails.
    for (const char* bad : {".jpg", "../x.jpg", "a/b.jpg", "a.jpg.jpg", "a.png", "a.JPG", "a b.jpg", "a.jpg/",
                            "..", "a\\b.jpg", "%2e.jpg", ""}) {
        EXPECT_FALSE(web::validMapFileName(bad)) << bad;
    }
}

TEST(WebChecks, WholeNumbers) {
    // Both ends of the range belong to it, and leading zeros are allowed: "007" reads as 7.
    EXPECT_EQ(web::wholeNumberUpTo("0", 16), 0);
    EXPECT_EQ(web::wholeNumberUpTo("16", 16), 16);
    EXPECT_EQ(web::wholeNumberUpTo("007", 16), 7);
    // Signs, spaces, fractions and exponents are refused even where the value would fit, as in
    // "+1" or "1e1". The last text is too large for 64 bits and must be refused rather than wrap
    // round to a small number.
    for (const char* bad : {"17", "-1", "+1", "1.5", "1e1", " 1", "1 ", "", "abc", "99999999999999999999"}) {
        EXPECT_FALSE(web::wholeNumberUpTo(bad, 16)) << bad;
    }
}

TEST(LoginThrottle, NamesOfAnyLengthKeepTheTableSmallAndStayApart) {
    web::ThrottleOptions o;
    o.mostEntries = 500;
    // All the tries of the flood come from one address. With the address allowance this high, only
    // the counting by name can refuse a try.
    o.freeAddressFailures = 1000000;
    web::LoginThrottle throttle(o);
    // The time is handed in with each call, so the test can move hours ahead without sleeping.
    const auto t0 = web::LoginThrottle::Clock::now();
    // A flood of failed logins for long made-up names, as a URL can carry them.
    for (int i = 0; i < 2000; ++i) {
        // The number comes first and makes each name different. 2000 names against 500 entries
        // overfill the table four times, and a new name must still be let through.
        const std::string name = std::to_string(i) + std::string(8000, 'x');
        ASSERT_TRUE(throttle.begin(name, "10.0.0.1", t0)) << i;
    }
    // The bound is 500 * 200 = 100000 bytes. Keeping 500 names of 8000 characters whole would take
    // 4 million.
    EXPECT_LT(throttle.keptBytes(), 500u * 200) << "a long name costs no more room than a short one";
    // Two long names that differ only at their end are counted apart.
    const std::string a = std::string(8000, 'y') + "a", b = std::string(8000, 'y') + "b";
    // No outcome is ever reported here, so begin itself counts the try: five at the same instant
    // pass and the sixth is refused.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(throttle.begin(a, "10.0.0.2", t0));
    EXPECT_FALSE(throttle.begin(a, "10.0.0.2", t0));
    // The same address and instant pass for the other name, which shows that the refusal above
    // hangs on the name.
    EXPECT_TRUE(throttle.begin(b, "10.0.0.2", t0));
    // However long the guessing went on, the name waits at most the longest wait after its last try.
    for (int i = 0; i < 40; ++i) throttle.begin(a, "10.0.0.2", t0 + std::chrono::minutes(i));
    // The loop's last try was at minute 39, so the wait is measured from there. The exact end of
    // the wait already counts as over, and a fresh address is used so that only the name matters.
    EXPECT_TRUE(throttle.begin(a, "10.0.0.3", t0 + std::chrono::minutes(39) + o.longestWait));
}

// ---- Options ---------------------------------------------------------------------------------------

TEST(WebOptions, ValuesAreCheckedAndConfigFilesRead) {
    // The same options object is carried through the whole test, so later checks see what earlier
    // calls have set.
    web::WebOptions o;
    std::string error;
    // Port 0 is valid and asks the system for any free port. 65536, among the bad values below, is
    // one more than a port number can hold.
    EXPECT_TRUE(web::applyWebOption(o, "web-port", "0", error));
    EXPECT_TRUE(web::applyWebOption(o, "num-players", "3", error));
    EXPECT_EQ(o.settings.mostPointsPerMatch(), 30);
    EXPECT_TRUE(web::applyWebOption(o, "pwhash-mem-kib", "1024", error));
    // The option is given in KiB but kept in bytes: 1024 becomes 1048576.
    EXPECT_EQ(o.pwhashMemLimit, 1024u * 1024u);
    const std::pair<const char*, const char*> bad[] = {
        {"web-port", "65536"}, {"web-port", "80x"}, {"num-players", "8"}, {"num-players", "0"},
        {"pwhash-ops", "0"},   {"access-log", "yes"}, {"no-such-option", "1"}, {"web-config", "/nonexistent.json"}};
    for (const auto& [name, value] : bad) {
        // Without clearing, the message of the previous pair would satisfy the check for a message
        // below.
        error.clear();
        EXPECT_FALSE(web::applyWebOption(o, name, value, error)) << name << " " << value;
        EXPECT_FALSE(error.empty());
    }

    webtest::TempDir dir;
    const auto file = dir.path / "settings.json";
    // Numbers may come as JSON numbers or as strings holding one. The map names are split at runs
    // of spaces, and spaces at either end add no empty name.
    webtest::writeFile(file, R"({"minVersion": "1.5", "version": 2, "numPlayers": "2", "map_names": " a_1  b-2 c "})");
    ASSERT_TRUE(web::applyWebOption(o, "web-config", file.string(), error)) << error;
    EXPECT_EQ(o.settings.minVersion, 1.5);
    EXPECT_EQ(o.settings.numPlayers, 2);
    EXPECT_EQ(o.settings.mapNames, (std::vector<std::string>{"a_1", "b-2", "c"}));
    // In order: a player count that isn't whole, a key written without its underscore, a map name
    // with a path in it, a minimum version above the version, and JSON that is no object.
    for (const char* text : {R"({"numPlayers": 1.5})", R"({"mapnames": "a b"})", R"({"map_names": "a ../b"})",
                             R"({"minVersion": 3, "version": 2})", R"([1])"}) {
        webtest::writeFile(file, text);
        EXPECT_FALSE(web::loadSettingsFile(file, o.settings, error)) << text;
    }
    EXPECT_EQ(o.settings.numPlayers, 2) << "a refused file changes nothing";
}

TEST(WebOptions, DefaultDatabaseFollowsTheDataDirectory) {
    // The environment belongs to the whole process, so its values are copied before the first
    // setenv: the pointers from getenv may no longer be valid after it.
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const std::string keptXdg = oldXdg ? oldXdg : "";
    setenv("HOME", "/home/ana", 1);
    setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(web::defaultDatabasePath(), "/data/kolvane-server/kolvane.db");
    setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: to be ignored
    EXPECT_EQ(web::defaultDatabasePath(), "/home/ana/.local/share/kolvane-server/kolvane.db");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(web::defaultDatabasePath(), "/home/ana/.local/share/kolvane-server/kolvane.db");
    unsetenv("HOME");
    // With neither variable there is no directory to build on, and the result is an empty path
    // rather than a relative one.
    EXPECT_TRUE(web::defaultDatabasePath().empty());
    setenv("HOME", oldHome.c_str(), 1);
    // Only whether the old pointer was null is used here; the text comes from the copy. If the
    // variable was not set before, it stays unset.
    if (oldXdg) setenv("XDG_DATA_HOME", keptXdg.c_str(), 1);
}

TEST(WebOptions, StartRefusesBadSettingsAndUnusableDatabase) {
    webtest::TempDir dir;
    auto o = webtest::testOptions(dir);
    // A single map name is too few; the message must say so, which shows that start failed for
    // this reason and not another.
    o.settings.mapNames = {"only_one"};
    web::WebService oneMap(o);
    EXPECT_FALSE(oneMap.start());
    EXPECT_NE(oneMap.error().find("two names"), std::string::npos) << oneMap.error();

    o = webtest::testOptions(dir);
    webtest::writeFile(dir.path / "file", "x");
    // The parent of the database path is a regular file, so no directory can be made there,
    // whatever rights the user running the test has.
    o.dbPath = dir.path / "file" / "kolvane.db";
    web::WebService badPath(o);
    EXPECT_FALSE(badPath.start());
    EXPECT_FALSE(badPath.error().empty());
}

// ---- Accounts ----------------------------------------------------------------------------------------

TEST_F(WebServiceTest, RegisterGivesTheRecordAndATokenButNoPassword) {
    const json r = registerPlayer("ana", "ana@mail.org", "secret");
    ASSERT_TRUE(r.is_object()) << r;
    EXPECT_EQ(r["result"], 200);
    EXPECT_EQ(r["playername"], "ana");
    EXPECT_EQ(r["country"], "Chad");
    EXPECT_EQ(r["wins"], 0);
    EXPECT_EQ(r["losts"], 0);
    EXPECT_EQ(r["points"], 0);
    ASSERT_TRUE(r["token"].is_string());
    EXPECT_EQ(r["token"].get<std::string>().size(), 64u);
    // The seven are result, playername, country, wins, losts, points and token, so the e-mail
    // address is not sent back either.
    EXPECT_EQ(r.size(), 7u) << "no other field, above all no password or hash: " << r;
    EXPECT_EQ(r.dump().find("secret"), std::string::npos);

    // What the database keeps: an Argon2id hash, no password, and the token only as a digest.
    sqlite3* db = nullptr;
    // A second connection reads the file while the service has it open, so it sees what has been
    // committed.
    ASSERT_EQ(sqlite3_open((dir.path / "data" / "kolvane.db").c_str(), &db), SQLITE_OK);
    std::string everything;
    // Joining with || gives NULL as soon as one column is NULL, so reading the rows as text relies
    // on every joined column being filled. The token column is taken both as hex and as it stands,
    // so a token stored as plain text would show up.
    for (const char* sql : {"SELECT playername || email || country || pwhash FROM players",
                            "SELECT hex(tokenhash) || tokenhash FROM sessions"}) {
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK);
        while (sqlite3_step(stmt) == SQLITE_ROW) everything += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        // Each statement must be finalized before the close, which SQLite refuses while statements
        // are open.
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    // This also proves that rows were read: on an empty text the two searches that must find
    // nothing would pass for no reason.
    EXPECT_NE(everything.find("$argon2id$"), std::string::npos) << everything;
    EXPECT_EQ(everything.find("secret"), std::string::npos);
    EXPECT_EQ(everything.find(r["token"].get<std::string>()), std::string::npos);
}

TEST_F(WebServiceTest, NamesAndEmailsAreUnique) {
    ASSERT_EQ(registerPlayer("ana", "ana@mail.org")["result"], 200);
    EXPECT_EQ(registerPlayer("ana", "other@mail.org")["result"], 400);
    EXPECT_EQ(registerPlayer("bob", "ana@mail.org")["result"], 400);
    EXPECT_EQ(registerPlayer("bob", "ANA@Mail.org")["result"], 400) << "addresses differ in case only";
    // Bob's two refused tries must have left nothing behind, or his name would now be taken.
    EXPECT_EQ(registerPlayer("bob", "bob@mail.org")["result"], 200);
}

TEST_F(WebServiceTest, RegisterRefusesBadValues) {
    // Each query has a single defect, so the refusal can be traced to it. A country that is empty
    // and one that is missing are both refused, and a name given twice is refused instead of one
    // of the two being picked.
    const char* bad[] = {
        "playername=&password=pw&email=a@b.cd&country=Chad",
        "playername=a%09b&password=pw&email=a@b.cd&country=Chad",
        "playername=a%C3&password=pw&email=a@b.cd&country=Chad",
        "playername=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa&password=pw&email=a@b.cd&country=Chad",
        "playername=ana&password=&email=a@b.cd&country=Chad",
        "playername=ana&password=pw&email=a@b.c&country=Chad",
        "playername=ana&password=pw&email=a@b.cd&country=",
        "playername=ana&password=pw&email=a@b.cd&country=Ch%0Aad",
        "playername=ana&password=pw&email=a@b.cd",
        "playername=ana&playername=bob&password=pw&email=a@b.cd&country=Chad",
    };
    for (const char* query : bad) {
        // Malformed values give 422, which keeps them apart from the 400 for a name or address
        // already taken.
        EXPECT_EQ(get(std::string("/data2.php?action=register&") + query)["result"], 422) << query;
    }
    EXPECT_EQ(loginByName("ana")["result"], 401) << "nothing was stored";
}

TEST_F(WebServiceTest, LoginByNameOrEmail) {
    ASSERT_EQ(registerPlayer("ana", "ana@mail.org", "secret")["result"], 200);
    const json byName = loginByName("ana", "secret");
    EXPECT_EQ(byName["result"], 200);
    EXPECT_EQ(byName["playername"], "ana");
    // The capital A differs from the registered address: e-mail addresses match without regard to
    // case, while the password below must match exactly.
    const json byEmail = get("/data2.php?action=login&email=Ana@mail.org&password=secret");
    EXPECT_EQ(byEmail["result"], 200);
    EXPECT_EQ(byEmail["playername"], "ana");
    EXPECT_NE(byName["token"], byEmail["token"]) << "every login opens its own session";

    EXPECT_EQ(loginByName("ana", "Secret")["result"], 401);
    // An unknown name or address gets the same 401 as a wrong password, so the result code doesn't
    // tell which accounts exist.
    EXPECT_EQ(loginByName("nobody", "secret")["result"], 401);
    EXPECT_EQ(get("/data2.php?action=login&email=no@mail.org&password=secret")["result"], 401);
    EXPECT_EQ(get("/data2.php?action=login&playername=ana")["result"], 422);
    // Name and address together are refused even though both belong to ana: a login names its
    // player in exactly one way.
    EXPECT_EQ(get("/data2.php?action=login&playername=ana&email=ana@mail.org&password=secret")["result"], 422);
}

TEST_F(WebServiceTest, ConcurrentRegistrationsOfOneNameLetExactlyOneIn) {
    constexpr int tries = 24;
    std::atomic<int> created{0}, taken{0};
    // The vector has its full size before the threads start and each thread writes only its own
    // element, so no lock is needed. It is read after the joins.
    std::vector<json> replies(tries);
    std::vector<std::thread> threads;
    for (int i = 0; i < tries; ++i) {
        threads.emplace_back([&, i] {
            // Each try has its own e-mail address, so the name is the only thing that can collide.
            replies[i] = registerPlayer("sam", "sam" + std::to_string(i) + "@mail.org");
            const json& r = replies[i];
            if (r.is_object() && r["result"] == 200) ++created;
            if (r.is_object() && r["result"] == 400) ++taken;
        });
    }
    for (auto& t : threads) t.join();
    std::string odd;
    for (const json& r : replies)
        if (!r.is_object() || (r["result"] != 200 && r["result"] != 400)) odd += r.dump() + " ";
    EXPECT_EQ(created.load(), 1);
    EXPECT_EQ(taken.load(), tries - 1) << "the others are told the name is taken, not a failure; other replies: "
                                       << odd;
}

TEST_F(WebServiceTest, UnknownOrMissingAction) {
    EXPECT_EQ(get("/data2.php")["result"], 404);
    EXPECT_EQ(get("/data2.php?action=drop")["result"], 404);
    // An unknown action still gets a JSON reply with its 404; another path gets no JSON object at
    // all.
    EXPECT_TRUE(get("/other.php?action=settings").is_null());
}

// ---- Settings ----------------------------------------------------------------------------------------

TEST_F(WebServiceTest, SettingsComeFromTheConfiguration) {
    // Whole objects are compared, so an extra or missing field fails too. "maps" is the number of
    // names in "map_names", and the names keep their configured order.
    EXPECT_EQ(get("/data2.php?action=settings"),
              json::parse(R"({"result":200,"minVersion":1.0,"version":1.0,"numPlayers":1,"maps":3,
                              "map_names":"bg_hotel bg_dojo bg_road"})"));
    auto o = webtest::testOptions(dir);
    o.settings.minVersion = 2;
    o.settings.version = 3.5;
    o.settings.numPlayers = 4;
    o.settings.mapNames = {"bg_road", "bg_hotel"};
    start(o);
    EXPECT_EQ(get("/data2.php?action=settings"),
              json::parse(R"({"result":200,"minVersion":2.0,"version":3.5,"numPlayers":4,"maps":2,
                              "map_names":"bg_road bg_hotel"})"));
}

// ---- Results -----------------------------------------------------------------------------------------

class WebResultTest : public WebServiceTest {
protected:
    std::string anaToken, bobToken;
    // The base must come first, because registering needs the running service. If a registration
    // is refused there is no token string to convert, and the set-up fails at once instead of
    // leaving an empty token.
    void SetUp() override {
        WebServiceTest::SetUp();
        anaToken = registerPlayer("ana", "ana@mail.org")["token"];
        bobToken = registerPlayer("bob", "bob@mail.org")["token"];
    }
    // The counts are read by logging in, so each call also opens a new session and returns a new
    // token.
    json record(const std::string& name) { return loginByName(name); }
};

TEST_F(WebResultTest, ResultsCountOnlyWithTheirPlayersToken) {
    EXPECT_EQ(get("/data2.php?action=win&playername=ana&token=" + anaToken)["result"], 200);
    EXPECT_EQ(get("/data2.php?action=lost&playername=ana&token=" + anaToken)["result"], 200);
    EXPECT_EQ(get("/data2.php?action=lost&playername=ana&token=" + anaToken)["result"], 200);
    EXPECT_EQ(get("/data2.php?action=incpoints&playername=ana&points=12&token=" + anaToken)["result"], 200);
    // A later login's token works as well as the first.
    const std::string second = record("ana")["token"];
    EXPECT_EQ(get("/data2.php?action=incpoints&playername=ana&points=4&token=" + second)["result"], 200);

    const std::string refused[] = {
        "action=win&playername=ana",                          // no token
        "action=win&playername=ana&token=" + bobToken,        // another player's
        "action=lost&playername=ana&token=" + bobToken,
        "action=incpoints&playername=ana&points=5&token=" + bobToken,
        "action=win&playername=ana&token=" + std::string(64, '0'),
        "action=win&playername=ana&token=short",
        "action=win&playername=nobody&token=" + anaToken,
    };
    // Every case gives the same 403, also the player who doesn't exist, so the reply doesn't tell
    // a wrong token from a wrong name.
    for (const auto& query : refused) EXPECT_EQ(get("/data2.php?" + query)["result"], 403) << query;

    // Ana's points are 12 + 4 = 16. Had the refused 5 been counted they would be 21, and a refused
    // win would show as a second one.
    const json ana = record("ana");
    EXPECT_EQ(ana["wins"], 1);
    EXPECT_EQ(ana["losts"], 2);
    EXPECT_EQ(ana["points"], 16);
    const json bob = record("bob");
    EXPECT_EQ(bob["wins"], 0);
    EXPECT_EQ(bob["losts"], 0);
    EXPECT_EQ(bob["points"], 0);
}

TEST_F(WebResultTest, ConcurrentResultsAreAllCounted) {
    // Writers wait for each other (busy time-out) instead of failing.
    constexpr int threads = 12, each = 20;
    std::atomic<int> ok{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t) {
        senders.emplace_back([&, t] {
            // Each thread has its own client and so its own connection, which lets the requests
            // really overlap.
            httplib::Client client("127.0.0.1", service->boundPort());
            // Odd threads play for ana, even ones for bob, so writes meet both on the same row and
            // on different rows.
            const std::string& token = t % 2 ? anaToken : bobToken;
            const std::string url = std::string("/data2.php?action=win&playername=") + (t % 2 ? "ana" : "bob") +
                                    "&token=" + token;
            for (int i = 0; i < each; ++i) {
                auto res = client.Get(url.c_str());
                if (res && json::parse(res->body, nullptr, false)["result"] == 200) ++ok;
            }
        });
    }
    for (auto& s : senders) s.join();
    EXPECT_EQ(ok.load(), threads * each);
    // Half of the 12 threads send 20 wins each, so each player must end with exactly 120. A lost
    // update would make it fewer.
    EXPECT_EQ(record("ana")["wins"], threads / 2 * each);
    EXPECT_EQ(record("bob")["wins"], threads / 2 * each);
}

TEST_F(WebResultTest, ARefusedWriteInASharedCommitTakesNoOtherWithIt) {
    // Registrations of a name taken meanwhile, side by side with results and a fresh registration:
    // they share commits, and each refusal is undone alone.
    constexpr int threads = 16, each = 10;
    std::atomic<int> wins{0}, taken{0}, odd{0};
    std::string samToken;
    std::mutex samMutex;
    std::vector<std::thread> crowd;
    for (int t = 0; t < threads; ++t) {
        crowd.emplace_back([&, t] {
            httplib::Client client("127.0.0.1", service->boundPort());
            client.set_url_encode(false);
            for (int i = 0; i < each; ++i) {
                // Odd threads report wins and even ones register "sam". The number t * each + i
                // differs for every try, as 23 for thread 2 at i = 3, so it is always the name
                // that collides and never the address.
                const std::string url = t % 2 ? "/data2.php?action=win&playername=ana&token=" + anaToken
                                              : "/data2.php?action=register&playername=sam&password=pw&country=Chad"
                                                "&email=sam" + std::to_string(t * each + i) + "@mail.org";
                auto res = client.Get(url.c_str());
                const json r = res ? json::parse(res->body, nullptr, false) : json();
                // No answer, broken JSON or a missing result all become 0, which fits none of the
                // expected cases and is counted as odd.
                const int result = r.is_object() ? r.value("result", 0) : 0;
                if (t % 2 && result == 200) ++wins;
                else if (!(t % 2) && result == 400) ++taken;
                else if (!(t % 2) && result == 200) {
                    // Only one registration should ever get here, but if two did, the lock keeps
                    // their writes to the string apart and the counts below report it.
                    std::lock_guard lock(samMutex);
                    samToken = r["token"];
                } else ++odd;
            }
        });
    }
    for (auto& t : crowd) t.join();
    EXPECT_EQ(odd.load(), 0);
    EXPECT_EQ(wins.load(), threads / 2 * each);
    // Eight threads with ten tries make 80 registrations. One succeeds, so 79 are told the name is
    // taken.
    EXPECT_EQ(taken.load(), threads / 2 * each - 1);
    // What was acknowledged is there: every win, and the one registration with its token.
    EXPECT_EQ(record("ana")["wins"], threads / 2 * each);
    ASSERT_FALSE(samToken.empty());
    // The token works only if both the account and its session outlived the refusals around them.
    EXPECT_EQ(get("/data2.php?action=win&playername=sam&token=" + samToken)["result"], 200);
}

TEST_F(WebResultTest, PointsMustBeAWholeNumberOneMatchCanGive) {
    // These settings have one opponent, where 16 is the most a match can give, so 17 is the first
    // value too high. The token is valid, so the points alone cause the refusal.
    for (const char* points : {"17", "-1", "1.5", "", "ten", "1e1", "0x10"}) {
        EXPECT_EQ(get("/data2.php?action=incpoints&playername=ana&points=" + std::string(points) + "&token=" + anaToken)["result"], 422)
            << points;
    }
    EXPECT_EQ(get("/data2.php?action=incpoints&playername=ana&token=" + anaToken)["result"], 422);
    EXPECT_EQ(record("ana")["points"], 0);

    // Online with 3 opponents a win gives 30.
    auto o = webtest::testOptions(dir);
    o.settings.numPlayers = 3;
    // The service starts anew on the same directory. Ana's token from before still works, because
    // accounts and sessions live in the database.
    start(o);
    EXPECT_EQ(get("/data2.php?action=incpoints&playername=ana&points=30&token=" + anaToken)["result"], 200);
    EXPECT_EQ(get("/data2.php?action=incpoints&playername=ana&points=31&token=" + anaToken)["result"], 422);
    EXPECT_EQ(record("ana")["points"], 30);
}

TEST_F(WebResultTest, ExpiredTokensAreRefused) {
    auto o = webtest::testOptions(dir);
    // With no lifetime a token has expired the moment it is issued, so the test needn't wait. It
    // also means that the instant of expiry itself already counts as expired.
    o.tokenLifetime = std::chrono::seconds(0);
    start(o);
    // The login still succeeds and hands out a token; only using the token is refused. That is why
    // the record can be read again below.
    const std::string stale = record("ana")["token"];
    EXPECT_EQ(get("/data2.php?action=win&playername=ana&token=" + stale)["result"], 403);
    EXPECT_EQ(record("ana")["wins"], 0);
}

// ---- Map pictures ------------------------------------------------------------------------------------

TEST_F(WebServiceTest, MapsAreServedFromTheirFolderOnly) {
    // The bytes are no real JPEG, so the content type can't come from the content. Comparing all
    // 307200 of them shows that a large body arrives complete and unchanged.
    const std::string picture(300 * 1024, '\xD8');
    webtest::writeFile(dir.path / "maps" / "bg_dojo.jpg", picture);
    // This name would be valid inside the folder, so only the handling of the path keeps the file
    // from being served.
    webtest::writeFile(dir.path / "secret.jpg", "outside");
    std::filesystem::create_directories(dir.path / "maps" / "sub");
    webtest::writeFile(dir.path / "maps" / "sub" / "x.jpg", "inside a sub-folder");
    webtest::writeFile(dir.path / "maps" / "notes.txt", "not a picture");

    httplib::Client client("127.0.0.1", service->boundPort());
    // The escapes must travel as written. Encoded again, "%2F" would become "%252F" and the
    // service would never see an escaped slash.
    client.set_url_encode(false);
    auto res = client.Get("/maps/bg_dojo.jpg");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "image/jpeg");
    EXPECT_EQ(res->body, picture);

    // Several of these files do exist, such as sub/x.jpg and notes.txt, so their 404 is a refusal
    // and not just an absence. "%00" would cut the name down to bg_dojo.jpg if it were read as a C
    // string, and the last path would leave the folder if "/etc/passwd" were joined as an absolute
    // path.
    for (const char* path : {"/maps/../secret.jpg", "/maps/..%2Fsecret.jpg", "/maps/%2e%2e%2fsecret.jpg",
                             "/maps/sub/x.jpg", "/maps/sub%2Fx.jpg", "/maps/notes.txt", "/maps/missing.jpg",
                             "/maps/", "/maps/.jpg", "/maps/bg_dojo.jpg%00.txt", "/maps//etc/passwd"}) {
        auto refused = client.Get(path);
        ASSERT_TRUE(refused) << path;
        // A forbidden path gets the same status as a missing picture, so the answer doesn't tell
        // whether the file exists.
        EXPECT_EQ(refused->status, 404) << path;
        EXPECT_NE(refused->body, "outside") << path;
    }
}

}  // namespace
