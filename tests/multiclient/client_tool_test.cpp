// The scripted client: its script reader, and the program run against the real start-up.
#include <fstream>
#include <tuple>

#include <gtest/gtest.h>

#include "tests/multiclient/processes.h"
#include "tools/client/script.h"

namespace {

using client::Op;
using namespace std::chrono_literals;

// Each table line is parsed as a script of its own and must give exactly one command. All five
// fields are compared, so a number that lands in the wrong one fails, and fields a command does
// not use must stay 0 or empty.
TEST(ClientScript, ReadsEachCommandWithItsNumbersAndText) {
    struct Case {
        std::string line;
        Op op;
        double number, x, y;
        std::string text;
    };
    // The rows fix where the numbers go: tap fills x and y, down and up put their first number in
    // number, and waitfighters leaves number at 0 and uses x and y. Blanks before the command are
    // dropped, those inside or after a text are kept, and a closing carriage return is cut. In the
    // third row the script holds a backslash and n, which becomes a line break, then two
    // backslashes and n, which become one backslash and a plain n.
    const std::vector<Case> cases = {
        {"waittext 5000 Login:", Op::waitText, 5000, 0, 0, "Login:"},
        {"waitcontains 10 two  blanks kept ", Op::waitContains, 10, 0, 0, "two  blanks kept "},
        {"waittext 1 a\\nb \\\\n", Op::waitText, 1, 0, 0, "a\nb \\n"},
        {"  tap 512.5 384", Op::tap, 0, 512.5, 384, ""},
        {"down 2 10 20", Op::down, 2, 10, 20, ""},
        {"up 2 11 21\r", Op::up, 2, 11, 21, ""},
        {"type Jo Doe", Op::type, 0, 0, 0, "Jo Doe"},
        {"type", Op::type, 0, 0, 0, ""},
        {"hwkey volumeDown", Op::hwKey, 0, 0, 0, "volumeDown"},
        {"key Return", Op::key, 0, 0, 0, "Return"},
        {"waitexit 2000", Op::waitExit, 2000, 0, 0, ""},
        {"png out/a b.png", Op::png, 0, 0, 0, "out/a b.png"},
        {"spawn aid", Op::spawn, 0, 0, 0, "aid"},
        {"waitfighters 3000 32", Op::waitFighters, 0, 3000, 32, ""},
        {"exit", Op::exit, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto r = client::parseScript(c.line);
        // The message after << is evaluated only on failure, so the empty error is never
        // dereferenced on a good line. A failed ASSERT leaves the whole test, and the rows after
        // it do not run.
        ASSERT_FALSE(r.error) << *r.error;
        ASSERT_EQ(r.commands.size(), 1u);
        const auto& got = r.commands[0];
        EXPECT_EQ(got.op, c.op);
        // Exact comparison of doubles holds here because whole numbers and 512.5 have exact binary
        // forms.
        EXPECT_EQ(got.number, c.number);
        EXPECT_EQ(got.x, c.x);
        EXPECT_EQ(got.y, c.y);
        EXPECT_EQ(got.text, c.text);
    }
}

TEST(ClientScript, ReadsAFighterConditionInItsParts) {
    auto r = client::parseScript("waitfighter 3000 me health < 100\nwaitfighter 10 Ann weapon != none\n");
    ASSERT_FALSE(r.error) << *r.error;
    ASSERT_EQ(r.commands.size(), 2u);
    const auto& a = r.commands[0];
    // The value to compare with stays text, "100" and not 100, since the same field also carries
    // words such as "none".
    EXPECT_EQ(std::tie(a.number, a.text, a.field, a.cmp, a.value), std::make_tuple(3000.0, std::string("me"), std::string("health"), std::string("<"), std::string("100")));
    const auto& b = r.commands[1];
    EXPECT_EQ(std::tie(b.text, b.field, b.cmp, b.value), std::make_tuple(std::string("Ann"), std::string("weapon"), std::string("!="), std::string("none")));
}

// What a hostile peer sends: one message as written, or a flood of them in turn, each with its own
// number in every "{n}" of its texts.
TEST(ClientScript, ReadsTheMessagesOfASendAndAFlood) {
    auto r = client::parseScript(
        "send {\"action\":\"Msg\",\"msg\":\"a {n}\",\"id\":1.5}\n"
        "flood 2000 10000 [{\"action\":\"IamAlive\",\"id\":\"g{n}\"},{\"action\":\"Death\",\"id\":\"x\"}]\n"
        "flood 500 20 {\"action\":\"Jump\"}\n");
    ASSERT_FALSE(r.error) << *r.error;
    ASSERT_EQ(r.commands.size(), 3u);
    EXPECT_EQ(r.commands[0].op, Op::send);
    ASSERT_EQ(r.commands[0].messages.size(), 1u);
    // nlohmann::json keeps keys sorted, so id comes out before msg although the script has them
    // the other way round. Parsing leaves "{n}" as written; client::numbered fills it in.
    EXPECT_EQ(r.commands[0].messages[0].dump(), R"({"action":"Msg","id":1.5,"msg":"a {n}"})");
    EXPECT_EQ(std::tie(r.commands[1].op, r.commands[1].number, r.commands[1].rate),
              std::make_tuple(Op::flood, 2000.0, 10000.0));
    EXPECT_EQ(r.commands[1].messages.size(), 2u);
    // A flood accepts a bare object as well as a list, and stores it as a list of one.
    EXPECT_EQ(r.commands[2].messages.size(), 1u);

    // Keys are numbered too, at any depth and more than once in a text: with 42, "g{n}-{n}" gives
    // "g42-42" and "k{n}" gives "k42". Values that are not strings stay as they are.
    const auto m = nlohmann::json::parse(R"({"id":"g{n}-{n}","k{n}":7,"list":["{n}",{"deep":"{n}"}],"n":1.5})");
    EXPECT_EQ(client::numbered(m, 42).dump(), R"({"id":"g42-42","k42":7,"list":["42",{"deep":"42"}],"n":1.5})");
}

TEST(ClientScript, ARepeatKnowsWhereItsEndIs) {
    // Jumps are indexes into the commands: 0 outer repeat, 1 inner repeat, 2 inner break, 3 inner
    // end, 4 outer break, 5 outer end, 6 exit.
    auto r = client::parseScript("repeat 2\nrepeat 3\nbreakif me alive = 0\nend\nbreakif me health < 5\nend\nexit\n");
    ASSERT_FALSE(r.error) << *r.error;
    ASSERT_EQ(r.commands.size(), 7u);
    EXPECT_EQ(r.commands[0].jump, 6u);  // past the outer end
    EXPECT_EQ(r.commands[1].jump, 4u);
    EXPECT_EQ(r.commands[2].jump, 4u);  // a break leaves its own repeat only
    EXPECT_EQ(r.commands[3].jump, 1u);  // back to its repeat
    EXPECT_EQ(r.commands[4].jump, 6u);
    EXPECT_EQ(r.commands[5].jump, 0u);
    auto open = client::parseScript("wait 1\nrepeat 2\ntap 1 1\n");
    ASSERT_TRUE(open.error);
    // The error names the line of the open repeat, 2, and not the last line of the script.
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(open.error->rfind("line 2: a repeat without its end", 0), 0u) << *open.error;
}

TEST(ClientScript, AWrongLineIsNamedAndNothingRuns) {
    // Besides wrong counts and words for numbers, these cover negative, overflowing and nan
    // values, an order comparison on a weapon, end and breakif outside a repeat, a zero rate, and
    // an empty list or one with a non-object. A send takes one object, so the list a flood would
    // accept is refused.
    const std::vector<std::string> bad = {
        "frobnicate 1", "tap 1", "tap 1 2 3", "tap x 2", "wait -5", "wait 1e999", "waittext 100",
        "waittext Login:", "hwkey home", "texts now", "down 1 2", "frames nan",
        "waitfighter 100 me health", "waitfighter 100 me mood = 1", "waitfighter 100 me weapon < gun",
        "waitfighter 100 me health = lots", "waitfighter 100 me health = 1 2", "approach 100 Ann",
        "approach 100 Ann -5", "flank 100 Ann", "end", "breakif me alive = 0",
        "send", "send {\"action\":", "send [{\"action\":\"Msg\"}]", "send 5", "flood 100 {}",
        "flood 100 0 {}", "flood 100 10 []", "flood 100 10 [{}, 3]", "waitfighters 100",
    };
    for (const auto& line : bad) {
        SCOPED_TRACE(line);
        // Comments and blank lines count as lines.
        auto r = client::parseScript("# a comment\n\nwait 10\n" + line + "\nwait 10\n");
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->rfind("line 4: ", 0), 0u) << *r.error;
        EXPECT_TRUE(r.commands.empty());
    }
}

// The sizes mean something only when png is true.
struct PngSize {
    bool png = false;
    unsigned width = 0, height = 0;
};

// The first 24 bytes are enough: 8 of signature, 8 of chunk length and type, then width and
// height, 4 each.
PngSize readPngSize(const mc::fs::path& file) {
    unsigned char b[24] = {};
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(b), sizeof b);
    PngSize s;
    // A missing file or one shorter than 24 bytes leaves the stream failed, so png is false.
    s.png = in && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G';
    // The highest byte comes first: 0, 0, 4, 0 gives 4 << 8 = 1024.
    s.width = (b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19];
    s.height = (b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23];
    return s;
}

// The real start-up: the picture for 4000 ms of game time, then the sign-in screen; pictures on
// request; the game's own log and the client's lines on standard output; the server addresses from
// the environment.
TEST(ClientProgram, FollowsTheStartUpAndTakesPictures) {
    // Declared before the client, so it is destroyed after it.
    mc::TempDir out;
    int web = mc::closedPort(), hubPort = mc::closedPort();
    // The first picture is taken 50 ms before the change at 4000 ms; the 200 ms wait that follows
    // reaches past it.
    std::string script =
        "at 3950\n"
        "waitobject 0 startupPicture\n"
        "png " + (out.path() / "startup.png").string() + "\n"
        "waitscene 200 s_Login\n"
        "png " + (out.path() / "login.png").string() + "\n"
        "echo signed-out screen\n";
    mc::Client c(script, {"--seed", "7"}, web, hubPort);
    ASSERT_EQ(c.waitExit(), 0) << c.output();
    // Read after the exit, so the closing lines are in it.
    auto log = c.output();
    EXPECT_NE(log.find("client: servers 127.0.0.1 web " + std::to_string(web) + " hub " + std::to_string(hubPort)),
              std::string::npos) << log;
    EXPECT_NE(log.find("ads: "), std::string::npos) << "the game's own log is missing: " << log;
    EXPECT_NE(log.find("client: echo signed-out screen"), std::string::npos) << log;
    EXPECT_NE(log.find("client: the script ended"), std::string::npos) << log;
    for (const char* name : {"startup.png", "login.png"}) {
        auto s = readPngSize(out.path() / name);
        EXPECT_TRUE(s.png) << name;
        EXPECT_EQ(s.width, 1024u) << name;
        EXPECT_EQ(s.height, 768u) << name;
    }
}

TEST(ClientProgram, AWaitThatRunsOutSaysWhichAndExitsThree) {
    // Game time runs free: a wait of a minute of game time takes a moment.
    mc::Client c("wait 100\nwaittext 60000 no such text\necho never\n", {}, mc::closedPort(), mc::closedPort());
    // A minute of game time has to pass within these 20 seconds.
    EXPECT_EQ(c.waitExit(20000ms), 3) << c.output();
    EXPECT_NE(c.output().find("client: time-out at line 2: waittext 60000 no such text"), std::string::npos) << c.output();
    // The echo after the failed wait must not run; the time-out message quotes only its own line.
    EXPECT_EQ(c.output().find("never"), std::string::npos);
}

TEST(ClientProgram, AWrongScriptOrOptionStopsBeforeTheGameStarts) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"tap 1\n", {}},
        {"wait 1\n", {"--speed", "-1"}},
        {"wait 1\n", {"--bots", "3"}},  // bots belong to --start match
        {"wait 1\n", {"--start", "nowhere"}},
        {"wait 1\n", {"--no-such-option"}},
    };
    for (const auto& [script, options] : cases) {
        // Most cases share one script, so the first option tells them apart.
        SCOPED_TRACE(script + (options.empty() ? "" : options[0]));
        mc::Client c(script, options, mc::closedPort(), mc::closedPort());
        EXPECT_EQ(c.waitExit(), 2) << c.output();
        // A good start prints this line, so its absence shows that the program stopped earlier.
        EXPECT_EQ(c.output().find("client: servers"), std::string::npos) << c.output();
    }
}

}  // namespace
