#include "platform/credentials.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace platform;

// Run by with_keyring.sh inside a private session with a real keyring daemon.
TEST(Keyring, KeepReadReplaceRemove) {
    ASSERT_EQ(removeSecret(), "");  // nothing kept yet: removing is still fine
    SecretRead none = readSecret();
    EXPECT_EQ(none.error, "");
    EXPECT_FALSE(none.secret);

    ASSERT_EQ(keepSecret("first pass"), "");
    ASSERT_EQ(keepSecret("p\xC3\xA4ss w0rd!"), "");  // replaces, does not add a second item
    SecretRead read = readSecret();
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.secret, "p\xC3\xA4ss w0rd!");

    ASSERT_EQ(removeSecret(), "");
    EXPECT_FALSE(readSecret().secret);
}

// Run with a session bus address that leads nowhere.
TEST(NoKeyring, EveryCallFailsWithAnErrorAndNothingIsWrittenToAFile) {
    auto home = std::filesystem::temp_directory_path() / ("kolvane-nokeyring-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);

    EXPECT_NE(keepSecret("do-not-store-me"), "");
    SecretRead read = readSecret();
    EXPECT_NE(read.error, "");
    EXPECT_FALSE(read.secret);
    EXPECT_NE(removeSecret(), "");

    for (auto& entry : std::filesystem::recursive_directory_iterator(home)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text.find("do-not-store-me"), std::string::npos) << entry.path();
    }
    std::filesystem::remove_all(home);
}
