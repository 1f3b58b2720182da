// JSON, MD5 and the build settings.
#include "platform/json.h"
#include "platform/md5.h"
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform;

TEST(Json, BadTextIsAnErrorNotACrash) {
    // The cases include text left over after a complete value ("{} x") and a lone byte that is not
    // UTF-8, so a valid beginning is not enough.
    for (const char* text : {"", " ", "{", "{\"a\":}", "[1,]", "nul", "{'a':1}", "\"open", "{} x", "\xff"}) {
        JsonDecoded d = jsonDecode(text);
        EXPECT_FALSE(d.value) << text;
        EXPECT_NE(d.error, "") << text;
    }
    // Space around the value is accepted, and a good decode leaves the error empty.
    JsonDecoded ok = jsonDecode(" {\"action\":\"Msg\",\"n\":[1,2.5]} ");
    ASSERT_TRUE(ok.value);
    EXPECT_EQ((*ok.value)["action"], "Msg");
    EXPECT_EQ(ok.error, "");
}

TEST(Json, EncodeHasNoRawLineEndsAndSurvivesBadUtf8) {
    // The literal is split after \xff because a hex escape takes every hex digit that follows, and
    // b is one.
    std::string text = jsonEncode(Json{{"msg", "two\nlines\r"}, {"bad", "a\xff" "b"}});
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    JsonDecoded back = jsonDecode(text);
    ASSERT_TRUE(back.value);
    EXPECT_EQ((*back.value)["msg"], "two\nlines\r");
    // The bad byte comes back as U+FFFD, three bytes in UTF-8, with its neighbours untouched:
    // encoding replaces it and does not fail.
    EXPECT_EQ((*back.value)["bad"], "a\xEF\xBF\xBD" "b");
}

TEST(Json, NumberReadsNumbersAndNumericTextOnly) {
    Json o = jsonDecode(R"({"i":200,"d":200.0,"t":"3","f":"2.5","neg":"-1","blank":" 3","e":"1e3",
                           "word":"abc","empty":"","null":null,"bool":true,"arr":[1]})").value.value();
    struct Case { const char* key; std::optional<double> want; };
    // Numeric text means plain decimals: "2.5" gives 2.5, while a leading space or an exponent
    // gives no value, even though both are readable as numbers elsewhere.
    for (const Case& c : {Case{"i", 200}, Case{"d", 200}, Case{"t", 3}, Case{"f", 2.5}, Case{"neg", -1},
                          Case{"blank", {}}, Case{"e", {}}, Case{"word", {}}, Case{"empty", {}}, Case{"null", {}},
                          Case{"bool", {}}, Case{"arr", {}}, Case{"missing", {}}}) {
        EXPECT_EQ(jsonNumber(o, c.key), c.want) << c.key;
    }
    // An array has no keys, so the lookup must answer "no number" and not throw.
    EXPECT_EQ(jsonNumber(Json::array({1}), "i"), std::nullopt);
}

TEST(Md5, KnownDigests) {
    struct Case { std::string text, digest; };
    // The 80 digits exceed one 64-byte block, so state must carry over between blocks. The last
    // case passes its length, 3, because its zero byte would otherwise end the text after "a".
    for (const Case& c : {
             Case{"", "d41d8cd98f00b204e9800998ecf8427e"},
             Case{"a", "0cc175b9c0f1b6a831c399e269772661"},
             Case{"abc", "900150983cd24fb0d6963f7d28e17f72"},
             Case{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
             Case{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
             Case{std::string("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
                  "57edf4a22be3c955ac49da2e2107b67a"},
             Case{std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
         }) {
        EXPECT_EQ(md5Hex(c.text), c.digest) << c.text;
    }
}

TEST(Settings, EnvironmentOverridesBuildValuesAndBadPortsAreIgnored) {
    // Read before the variables are set below; the two checks hold only if the caller's
    // environment does not set them already.
    BuildSettings built = readSettings();
    EXPECT_EQ(built.serverAddress, KOLVANE_SERVER_ADDRESS);
    EXPECT_EQ(std::to_string(built.hubPort), KOLVANE_HUB_PORT);

    ::setenv("KOLVANE_SERVER_ADDRESS", "10.1.2.3", 1);
    ::setenv("KOLVANE_WEB_PORT", "8080", 1);
    ::setenv("KOLVANE_HUB_PORT", "70000", 1);
    ::setenv("KOLVANE_AD_BANNER_ID", "", 1);  // set but empty: no ads
    BuildSettings s = readSettings();
    EXPECT_EQ(s.serverAddress, "10.1.2.3");
    EXPECT_EQ(s.webPort, 8080);
    // 70000 is above 65535, the highest port, so the built value stays.
    EXPECT_EQ(s.hubPort, built.hubPort);
    EXPECT_EQ(s.adBannerId, "");
    EXPECT_EQ(s.webBaseUrl(), "http://10.1.2.3:8080");
    for (const char* name : {"KOLVANE_SERVER_ADDRESS", "KOLVANE_WEB_PORT", "KOLVANE_HUB_PORT", "KOLVANE_AD_BANNER_ID"}) {
        ::unsetenv(name);
    }
    // 80 is the default port of http, so the address leaves it out.
    s.webPort = 80;
    EXPECT_EQ(s.webBaseUrl(), "http://10.1.2.3");
}
