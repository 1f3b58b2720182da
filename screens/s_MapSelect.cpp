/*
 * Runs the map vote on shared globals, and a timer ends it by starting the match. On creation the
 * map names are settled first, then each thumbnail is looked up among the bundled images, then in
 * the documents directory, and downloaded last. Votes are counted in map1Vote and map2Vote, not in
 * the texts, so a thumbnail that arrives late still shows the right count. Against bots the table
 * and the votes are made up here; online, the player's vote, the joins and the game load go out
 * through Sck.
 */
#include "screens/s_MapSelect.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "net/sck.h"
#include "platform/audio.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "match/game.h"
#include "screens/botProfiles.h"
#include "screens/screenKit.h"
#include "screens/webService.h"

std::vector<std::string> maps;
bool hasVoted = false;
platform::DisplayObject tempMapA, tempMapB;
platform::Timer matchStartTimer;
platform::Timer botsVoteTimer;
platform::Listener mapSelectKeyListener;

namespace {

/// The view of the visit under way (null once it is purged).
platform::Group mapSelectView;

// One map's share of the globals. The references let shared code change the real counter, text and
// placeholder through a temporary slot.
struct thumbSlot {
    const char* name;  // "mapA", "mapB"
    double top;
    int& votes;
    platform::Text& text;
    platform::DisplayObject& placeholder;
};

thumbSlot slot(int which) {
    if (which == 0) return {"mapA", 100, map1Vote, mapAtext, tempMapA};
    return {"mapB", 300, map2Vote, mapBtext, tempMapB};
}

// The same name serves the bundled image, the copy in the documents directory and the download:
// "bg_road" gives "bg_road_thumb.jpg". `maps` must hold an entry at `which`.
std::string thumbFile(int which) { return maps[which] + "_thumb.jpg"; }

// Whole numbers print without a fraction, 12.0 as "12", while 2.5 goes through the stream and
// stays "2.5". The finite and size checks come before the cast, because casting a double that long
// long can't hold is undefined.
std::string numberText(double v) {
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
    std::ostringstream out;
    out << v;
    return out.str();
}

// Draws at the current TextPosY without moving it; the caller steps down once its row is full. The
// cells go into textGroup, which leaveVoteForMatch empties.
void rowText(const std::string& text, double left) {
    platform::TextOptions t;
    t.text = text;
    t.left = left;
    t.top = TextPosY;
    t.fontSize = 30;
    platform::newText(textGroup, t).setName("tableRow");
}

bool showThumbnail(int which, const std::optional<std::string>& resourcePath) {
    auto s = slot(which);
    auto image = resourcePath ? platform::newImage(mapSelectView, *resourcePath, 50, s.top)
                              : platform::newImage(mapSelectView, thumbFile(which), 50, s.top,
                                                   platform::BaseDir::documents);
    if (!image) {
        if (!resourcePath) {
            // Not kept under the thumbnail's name: a later visit fetches it again.
            screenKit::log("thumbnail is no picture: " + thumbFile(which));
            platform::removeFile(thumbFile(which));
        }
        return false;
    }
    // onThumbnailTap tells the two maps apart by this name, so it must stay in step with the names
    // in slot.
    image.setName(s.name);
    image.setAlpha(1);
    image.addTap(onThumbnailTap);
    auto box = image.contentBounds();
    platform::TextOptions t;
    // Taken from the counter rather than zero, as votes may have been cast while the picture was
    // downloading.
    t.text = std::to_string(s.votes);
    t.left = (box.xMin + box.xMax) / 2;
    t.top = (box.yMin + box.yMax) / 2 + 50;
    t.fontSize = 30;
    s.text = platform::newText(mapSelectView, t);
    s.text.setName(std::string(s.name) + "text");
    return true;
}

// A valid placeholder means that this visit still awaits the download. If the finished file is no
// picture, the placeholder stays on screen, without a tap handler.
void onThumbnailDownload(int which, const platform::DownloadEvent& event) {
    auto s = slot(which);
    switch (event.phase) {
        case platform::DownloadEvent::Phase::failed:
            screenKit::log("Network error!");
            break;
        case platform::DownloadEvent::Phase::progress:
            screenKit::log("thumbnail download " + thumbFile(which) + ": " + std::to_string(event.bytes));
            break;
        case platform::DownloadEvent::Phase::completed:
            // Only while this visit still waits for it; the file stays for later visits anyway.
            if (!s.placeholder.valid()) break;
            if (showThumbnail(which, std::nullopt)) {
                s.placeholder.removeSelf();
                s.placeholder = {};
            }
            break;
    }
}

void lookUpThumbnail(int which) {
    const std::string& name = maps[which];
    const std::string file = thumbFile(which);
    // These two names are taken as bundled without a look at the files; they are also the pair
    // that mapCandidates falls back to.
    if (name == "bg_hotel" || name == "bg_road" || platform::fileExists("images/" + file)) {
        showThumbnail(which, "images/" + file);
        return;
    }
    // A stored copy that is no picture is removed by showThumbnail, which returns false, so
    // control falls through to a fresh download.
    if (platform::fileExists(file, platform::BaseDir::documents) && showThumbnail(which, std::nullopt)) return;
    auto s = slot(which);
    s.placeholder = platform::newImage(mapSelectView, "images/downloading_thumb.jpg", 50, s.top);
    s.placeholder.setName(std::string("temp") + s.name);
    webService.downloadMap(file, which == 0 ? onThumbnailADownload : onThumbnailBDownload);
}

// Draws a nickname for each bot until it is unlike the player's name, myId and the bots before it.
// The full name and country are kept in `bots`, while the table shows them cut to 12 and 13
// characters to fit the columns. The three figures are random and only shown, not stored.
void drawBotRows() {
    std::vector<std::string> taken;
    if (loggedUser && !loggedUser->playername.empty()) taken.push_back(loggedUser->playername);
    // The local fighter is filed under myId; a bot of that name would take its place.
    taken.push_back(myId);
    // Only ever grows: after a match with more bots, the entries beyond numBots are left over, so
    // readers should go by numBots, not by the size.
    if (bots.size() < static_cast<std::size_t>(numBots)) bots.resize(numBots);
    for (int i = 1; i <= numBots; ++i) {
        std::string nick;
        auto isTaken = [&] {
            for (const auto& t : taken)
                if (t == nick) return true;
            return false;
        };
        do {
            nick = std::string(botNicknames[platform::random(1, botNicknames.size()) - 1]);
        } while (isTaken());
        taken.push_back(nick);
        std::string country(botCountries[platform::random(1, botCountries.size()) - 1]);
        bots[i - 1] = botProfile{nick, country};
        rowText(firstChars(nick, 12), columnName);
        rowText(firstChars(country, 13), columnCountry);
        rowText(std::to_string(platform::random(3, 90)), columnWins);
        rowText(std::to_string(platform::random(3, 90)), columnLosts);
        rowText(std::to_string(platform::random(3, 90)), columnPoints);
        TextPosY += rowStep;
    }
}

void drawPlayerRow() {
    if (loggedUser) {
        const auto& u = *loggedUser;
        if (!u.playername.empty()) rowText(u.playername, columnName);
        if (u.country) rowText(*u.country, columnCountry);
        if (u.wins) rowText(numberText(*u.wins), columnWins);
        if (u.losts) rowText(numberText(*u.losts), columnLosts);
        if (u.points) rowText(numberText(*u.points), columnPoints);
    }
    // Steps down even when nobody is signed in, so the bots start at the same height either way.
    TextPosY += rowStep;
}

}  // namespace

// Returns at least two names, which lets the rest of the screen index maps[0] and maps[1]
// unchecked. Entries may hold several words: {"a b", "c"} gives a, b, c, and {"a"} gives a, a.
std::vector<std::string> mapCandidates(const std::optional<serverSettings>& s) {
    std::vector<std::string> words;
    if (s) {
        for (const auto& entry : s->map_names) {
            std::istringstream in(entry);
            for (std::string w; in >> w;) words.push_back(w);
        }
    }
    if (words.empty()) return {"bg_road", "bg_hotel"};
    // A single name is both maps of the vote, as the match scene takes it.
    if (words.size() < 2) words.push_back(words.front());
    return words;
}

bool showThumbnailA(const std::optional<std::string>& resourcePath) { return showThumbnail(0, resourcePath); }
bool showThumbnailB(const std::optional<std::string>& resourcePath) { return showThumbnail(1, resourcePath); }
void onThumbnailADownload(const platform::DownloadEvent& event) { onThumbnailDownload(0, event); }
void onThumbnailBDownload(const platform::DownloadEvent& event) { onThumbnailDownload(1, event); }

// One vote per visit, and it can't be changed: later taps on either map are swallowed. Against
// bots it is only counted here; online it is also sent under the slot's name.
bool onThumbnailTap(const platform::TapEvent& event) {
    if (hasVoted) return true;
    hasVoted = true;
    const bool first = event.target.name() == "mapA";
    auto s = slot(first ? 0 : 1);
    s.votes += 1;
    s.text.setText(std::to_string(s.votes));
    if (!botMode) Sck.sendMapVote(s.name);
    return true;
}

// Each bot draws 1, 2 or 3, and 3 is an abstention. With three bots drawing 1, 3, 1, the first map
// gains two votes and the second none.
void botsVote() {
    for (int i = 1; i <= numBots; ++i) {
        switch (platform::random(1, 3)) {
            case 1: ++map1Vote; break;
            case 2: ++map2Vote; break;
            default: break;
        }
    }
    mapAtext.setText(std::to_string(map1Vote));
    mapBtext.setText(std::to_string(map2Vote));
}

void leaveVoteForMatch() {
    // Walks from the last child to the first, because each removal shrinks the group and would
    // shift the indexes still to come.
    for (std::size_t i = textGroup.numChildren(); i > 0; --i) textGroup.child(i - 1).removeSelf();
    joinTimer.cancel();
    joinTimer = {};
    // The header sits on the stage, not in the scene's view, so it has to be removed by hand.
    titles.removeSelf();
    titles = {};
    stopBGM();
}

void startMatch() {
    leaveVoteForMatch();
    if (!botMode) Sck.sendGameLoad();
    mapSelectKeyListener.remove();
    screenKit::changeScene("game");
}

bool onMapSelectKeyEvent(const platform::KeyEvent& event) { return screenKit::handleKey(event, nullptr); }

void s_MapSelect::create(platform::Group& view) {
    mapSelectView = view;
    hasVoted = false;
    // Names and empty handles must be in place before the lookups below, which index `maps` and
    // fill the placeholders and vote texts.
    maps = mapCandidates(settings);
    tempMapA = {};
    tempMapB = {};
    mapAtext = {};
    mapBtext = {};

    screenKit::background(view, screenKit::plainBackground);
    lookUpThumbnail(0);
    lookUpThumbnail(1);

    platform::TextOptions header;
    header.text = "Users" + std::string(15, ' ') + "Country" + std::string(13, ' ') + "Wins" + std::string(4, ' ') +
                  "Losts" + std::string(4, ' ') + "Points";
    header.left = 250;
    header.top = 70;
    header.font = platform::systemFontBold;
    header.fontSize = 30;
    header.color = {255, 204, 0, 255};
    titles = platform::newText(platform::stage(), header);
    titles.setName("titles");

    // The player comes first, since each row moves TextPosY down for the next.
    if (botMode) {
        drawPlayerRow();
        drawBotRows();
    }

    matchStartTimer = platform::performWithDelay(mapSelectMs, [](const platform::TimerEvent&) { startMatch(); });
    if (!botMode) {
        // Twelve joins 400 ms apart end at 4800 ms, just before the match starts at 5000 ms.
        joinTimer = platform::performWithDelay(400, [](const platform::TimerEvent&) { Sck.sendJoin(); }, 12);
    } else {
        // At 3000 ms at the latest, so the bots' votes are in before the match starts.
        botsVoteTimer = platform::performWithDelay(static_cast<double>(platform::random(1000, 3000)),
                                                   [](const platform::TimerEvent&) { botsVote(); });
    }
    mapSelectKeyListener = platform::addKeyListener(onMapSelectKeyEvent);
}

void s_MapSelect::enter(platform::Group&) {
    auto previous = platform::previousSceneName();
    if (previous && *previous != "s_MapSelect") platform::removeScene(*previous);
}

void s_MapSelect::exit(platform::Group&) {
    // A peer's "GameLoad" may take the screen away first: then its own start must not follow.
    matchStartTimer.cancel();
    botsVoteTimer.cancel();
    mapSelectKeyListener.remove();
}

void registerMapSelectScene() {
    platform::setPurgeOnSceneChange(true);
    platform::registerScene("s_MapSelect", [] { return std::make_unique<s_MapSelect>(); });
}
