// Files, the random generator and the null audio backend.
#include <sys/resource.h>

#include <csignal>
#include <set>

#include "platform/audio.h"
#include "platform/device.h"
#include "platform/files.h"
#include "support.h"

using namespace platform;

TEST_F(PlatformTest, FileNamesCannotLeaveTheirDirectory) {
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {
        {"images/sheet.png", true}, {"../res/images/sheet.png", false}, {"/etc/passwd", false},
        {"images/../../x", false},  {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(pathForFile(c.name).has_value(), c.ok) << c.name;
    EXPECT_TRUE(fileExists("images/sheet.png"));
    EXPECT_FALSE(fileExists("images/sheet.png", BaseDir::documents));
    EXPECT_FALSE(fileExists("images"));  // a folder is not a file
    EXPECT_FALSE(writeFile("../escape.txt", "x"));
    ASSERT_TRUE(writeFile("maps/a.txt", "hello"));
    EXPECT_EQ(readFile("maps/a.txt", BaseDir::documents), "hello");
    EXPECT_TRUE(removeFile("maps/a.txt"));
    EXPECT_FALSE(readFile("maps/a.txt", BaseDir::documents).has_value());
}

// The user file is saved small enough to sit in the stream's buffer, so a full disk shows only
// when that buffer goes out at the end: the file already there must then stay as it was.
TEST_F(PlatformTest, WriteThatFailsAtItsLastFlushKeepsTheOldFile) {
    ASSERT_TRUE(writeFile("kv_users.json", "old"));
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    rlimit small = before;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = writeFile("kv_users.json", std::string(1000, 'x'));
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_FALSE(written);
    EXPECT_EQ(readFile("kv_users.json", BaseDir::documents), "old");
    EXPECT_FALSE(fs::exists(dir_ / "docs" / "kv_users.json.part"));
}

TEST(Directories, EnvironmentChoosesThem) {
    auto tmp = fs::temp_directory_path() / ("kolvane-dirs-" + std::to_string(::getpid()));
    setenv("KOLVANE_RESOURCE_DIR", tmp.c_str(), 1);
    EXPECT_EQ(resourceDirectory(), tmp);
    unsetenv("KOLVANE_RESOURCE_DIR");
    unsetenv("KOLVANE_DOCUMENTS_DIR");
    setenv("XDG_DATA_HOME", tmp.c_str(), 1);
    EXPECT_EQ(documentsDirectory(), tmp / "kolvane");
    EXPECT_TRUE(fs::is_directory(tmp / "kolvane"));  // made on first use
    unsetenv("XDG_DATA_HOME");
    fs::remove_all(tmp);
}

TEST(Random, SeededDrawsRepeatAndStayWithinBothEnds) {
    seed(42);
    std::vector<std::int64_t> first;
    for (int i = 0; i < 50; ++i) first.push_back(random(1, 6));
    seed(42);
    std::set<std::int64_t> seen;
    for (int i = 0; i < 50; ++i) {
        auto v = random(1, 6);
        EXPECT_EQ(v, first[static_cast<std::size_t>(i)]);
        seen.insert(v);
    }
    EXPECT_EQ(seen, (std::set<std::int64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(random(7, 7), 7);
    for (int i = 0; i < 100; ++i) {
        auto v = random(25000, 40000);
        EXPECT_TRUE(v >= 25000 && v <= 40000);
        double f = randomFraction();
        EXPECT_TRUE(f >= 0 && f < 1);
    }
}

TEST_F(PlatformTest, NullAudioRecordsWhatWasPlayedAndStopped) {
    EXPECT_TRUE(audioIsNull());
    auto click = loadSound("sounds/click.mp3");
    ASSERT_TRUE(click.valid());
    EXPECT_FALSE(loadSound("sounds/missing.mp3").valid());
    auto music = loadStream("sounds/click.mp3");
    auto ch = play(click);
    ASSERT_TRUE(ch.has_value());
    EXPECT_GE(*ch, 1);
    EXPECT_EQ(play(music, -1), streamChannel);
    EXPECT_FALSE(play(Sound()).has_value());
    stop(*ch);
    stopAll();
    const auto& log = h->audioLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].kind, AudioRecord::Kind::played);
    EXPECT_EQ(log[0].file, "sounds/click.mp3");
    EXPECT_EQ(log[1].loops, -1);
    EXPECT_EQ(log[2].kind, AudioRecord::Kind::stopped);
    EXPECT_EQ(log[2].channel, *ch);
    EXPECT_EQ(log[3].kind, AudioRecord::Kind::stoppedAll);
    // A long session (a sound on every step, for hours) keeps a bounded record, newest last.
    for (int i = 0; i < 20000; ++i) stop(1);
    play(click);
    EXPECT_LE(log.size(), 4096u);
    EXPECT_EQ(log.back().kind, AudioRecord::Kind::played);
    setVolume(1.7);
    EXPECT_EQ(volume(), 1.0);
    // The volume keys change the master volume when the game leaves them alone.
    setVolume(0.5);
    h->key("volumeDown", KeyPhase::down);
    h->frames(1);
    EXPECT_NEAR(volume(), 0.4, 1e-9);
}
