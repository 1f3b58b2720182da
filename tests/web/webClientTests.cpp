// The game's requests (screens/webService) through the platform's HTTP layer to the real service.
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/http.h"
#include "screens/webService.h"
#include "webFixture.h"

namespace {

using webtest::json;

// Polls the HTTP layer, as the main loop does once per frame, until done() or 10 s have passed.
bool pollUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        platform::httpPoll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class WebClientTest : public webtest::WebServiceTest {
protected:
    WebServiceClient client;
    void SetUp() override {
        WebServiceTest::SetUp();
        client.setBaseUrl(base());
        platform::overrideDocumentsDirectory(dir.path / "documents");
    }
    void TearDown() override { platform::overrideDocumentsDirectory({}); }

    WebReply wait(const std::function<void(WebReplyCallback)>& send) {
        std::optional<WebReply> got;
        send([&](const WebReply& r) { got = r; });
        EXPECT_TRUE(pollUntil([&] { return got.has_value(); }));
        if (got) return *got;
        WebReply none;
        none.error = "no reply in time";
        return none;
    }
};

TEST(WebClientUrls, KeysInOrderAndValuesPercentEncoded) {
    WebServiceClient c;
    c.setBaseUrl("http://host:8080");
    EXPECT_EQ(c.registerUrl("a b", "p&=+", "x@y.zz", "Korea, Republic of"),
              "http://host:8080/data2.php?action=register&playername=a%20b&password=p%26%3D%2B&email=x%40y.zz"
              "&country=Korea%2C%20Republic%20of");
    EXPECT_EQ(c.loginUrl(LoginKey::email, "x@y.zz", "pw"), "http://host:8080/data2.php?action=login&email=x%40y.zz&password=pw");
    EXPECT_EQ(c.loginUrl(LoginKey::playername, "ana", "pw"), "http://host:8080/data2.php?action=login&playername=ana&password=pw");
    EXPECT_EQ(c.settingsUrl(), "http://host:8080/data2.php?action=settings");
    EXPECT_EQ(c.winUrl("ana", "t1"), "http://host:8080/data2.php?action=win&playername=ana&token=t1");
    EXPECT_EQ(c.incpointsUrl("ana", 12, "t1"), "http://host:8080/data2.php?action=incpoints&playername=ana&points=12&token=t1");
    EXPECT_EQ(c.lostUrl("ana", "t1"), "http://host:8080/data2.php?action=lost&playername=ana&token=t1");
    EXPECT_EQ(c.mapUrl("bg_dojo_thumb.jpg"), "http://host:8080/maps/bg_dojo_thumb.jpg");
}

TEST(WebClientReplies, OnlyAJsonObjectWithANumericResultIsAReply) {
    auto reply = [](long status, std::string body, std::string error = "") {
        platform::HttpResponse r;
        r.error = std::move(error);
        r.status = status;
        r.body = std::move(body);
        return WebServiceClient::readReply(r);
    };
    EXPECT_TRUE(reply(200, R"({"result":200,"playername":"ana"})").succeeded());
    EXPECT_TRUE(reply(200, R"({"result":200.0})").succeeded());
    const WebReply taken = reply(200, R"({"result":400})");
    EXPECT_TRUE(taken.ok());
    EXPECT_FALSE(taken.succeeded());
    EXPECT_EQ(taken.result, 400);
    const std::pair<long, const char*> errors[] = {
        {200, R"({"result":"200"})"}, {200, R"({"playername":"ana"})"}, {200, R"([{"result":200}])"},
        {200, "200"},                 {200, "<html>"},                  {200, ""},
        {500, R"({"result":200})"},   {404, R"({"result":200})"},
    };
    for (const auto& [status, body] : errors) EXPECT_FALSE(reply(status, body).ok()) << status << " " << body;
    EXPECT_FALSE(reply(0, "", "connection refused").ok());
}

TEST_F(WebClientTest, TypedValuesArriveUnchanged) {
    const std::string name = "O'Neil (A&B) = 1+1, Zo\xC3\xAB";
    const std::string password = "p&ss=w+rd %20 ('x'), ?#";
    const std::string email = "me&you=us+them@mail.example.org";
    const std::string country = "Korea, Democratic People's Republic of";
    const WebReply registered = wait([&](WebReplyCallback cb) { client.registerPlayer(name, password, email, country, cb); });
    ASSERT_TRUE(registered.succeeded()) << registered.error << " " << registered.record;
    EXPECT_EQ(registered.record["playername"], name);
    EXPECT_EQ(registered.record["country"], country);

    // The same typed e-mail address and password find the account again.
    const WebReply byEmail = wait([&](WebReplyCallback cb) { client.login(LoginKey::email, email, password, cb); });
    ASSERT_TRUE(byEmail.succeeded()) << byEmail.error << " " << byEmail.record;
    EXPECT_EQ(byEmail.record["playername"], name);
    EXPECT_EQ(byEmail.record["country"], country);
    const WebReply byName = wait([&](WebReplyCallback cb) { client.login(LoginKey::playername, name, password, cb); });
    EXPECT_TRUE(byName.succeeded()) << byName.error << " " << byName.record;
    const WebReply wrong = wait([&](WebReplyCallback cb) { client.login(LoginKey::playername, name, "p&ss", cb); });
    EXPECT_TRUE(wrong.ok());
    EXPECT_FALSE(wrong.succeeded());
}

TEST_F(WebClientTest, SettingsAndTakenNames) {
    const WebReply settings = wait([&](WebReplyCallback cb) { client.loadSettings(cb); });
    ASSERT_TRUE(settings.succeeded()) << settings.error;
    EXPECT_EQ(settings.record["map_names"], "bg_hotel bg_dojo bg_road");
    ASSERT_TRUE(wait([&](WebReplyCallback cb) { client.registerPlayer("ana", "pw", "a@b.cd", "Chad", cb); }).succeeded());
    EXPECT_EQ(wait([&](WebReplyCallback cb) { client.registerPlayer("ana", "pw", "c@d.ef", "Chad", cb); }).result, 400);
}

TEST_F(WebClientTest, ResultsAreSentWithTheToken) {
    const WebReply ana = wait([&](WebReplyCallback cb) { client.registerPlayer("ana", "pw", "a@b.cd", "Chad", cb); });
    const WebReply bob = wait([&](WebReplyCallback cb) { client.registerPlayer("bob", "pw", "b@b.cd", "Chad", cb); });
    ASSERT_TRUE(ana.succeeded() && bob.succeeded());
    const std::string token = ana.record["token"];
    client.sendWin("ana", token);
    client.sendIncpoints("ana", 6, token);
    client.sendLost("ana", token);
    client.sendWin("bob", token);  // not bob's token: ignored
    ASSERT_TRUE(pollUntil([] { return platform::httpPending() == 0; }));
    const json after = loginByName("ana");
    EXPECT_EQ(after["wins"], 1);
    EXPECT_EQ(after["points"], 6);
    EXPECT_EQ(after["losts"], 1);
    EXPECT_EQ(loginByName("bob")["wins"], 0);
}

TEST_F(WebClientTest, MapDownloadReportsProgressAndLandsInTheDocuments) {
    std::string picture(512 * 1024, '\0');
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>(i * 31 % 251);
    webtest::writeFile(dir.path / "maps" / "bg_dojo.jpg", picture);

    std::vector<platform::DownloadEvent> events;
    client.downloadMap("bg_dojo.jpg", [&](const platform::DownloadEvent& e) { events.push_back(e); });
    ASSERT_TRUE(pollUntil([&] { return !events.empty() && events.back().phase != platform::DownloadEvent::Phase::progress; }));
    ASSERT_EQ(events.back().phase, platform::DownloadEvent::Phase::completed) << events.back().error;
    ASSERT_GE(events.size(), 2u) << "at least one progress event before the end";
    std::uint64_t last = 0;
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].phase, platform::DownloadEvent::Phase::progress);
        EXPECT_GE(events[i].bytes, last);
        last = events[i].bytes;
    }
    EXPECT_EQ(events.back().bytes, picture.size());
    ASSERT_TRUE(events.front().total.has_value());
    EXPECT_EQ(*events.front().total, picture.size());
    EXPECT_EQ(platform::readFile("bg_dojo.jpg", platform::BaseDir::documents), picture);

    events.clear();
    client.downloadMap("bg_missing.jpg", [&](const platform::DownloadEvent& e) { events.push_back(e); });
    ASSERT_TRUE(pollUntil([&] { return !events.empty() && events.back().phase != platform::DownloadEvent::Phase::progress; }));
    EXPECT_EQ(events.back().phase, platform::DownloadEvent::Phase::failed);
    EXPECT_FALSE(platform::fileExists("bg_missing.jpg", platform::BaseDir::documents));
}

}  // namespace
