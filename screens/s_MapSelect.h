#pragma once
// The map vote and pre-match table: two thumbnails with their vote counts, the player's one vote,
// the table of the coming match's players (or bots, whose names, countries and votes are drawn
// here), and after 5000 ms the match scene "game".
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/http.h"
#include "platform/input.h"
#include "platform/scene.h"
#include "platform/timer.h"
#include "shared/globals.h"

class s_MapSelect : public platform::Scene {
public:
    void create(platform::Group& view) override;
    void enter(platform::Group& view) override;
    void exit(platform::Group& view) override;
};

/// How long the screen stands before the match.
inline constexpr double mapSelectMs = 5000;
/// Where the table's columns begin.
inline constexpr double columnName = 250, columnCountry = 455, columnWins = 670, columnLosts = 770,
                        columnPoints = 880;
/// How far one row of this screen moves TextPosY down.
inline constexpr double rowStep = 80;

/// The map names offered, made anew on each visit; maps[0] is the first map ("mapA").
extern std::vector<std::string> maps;
/// The names offered for a given settings record: the words of map_names, or "bg_road bg_hotel"
/// when there are none; a single word is both maps.
std::vector<std::string> mapCandidates(const std::optional<serverSettings>& s);

extern bool hasVoted;
/// The placeholders while a thumbnail downloads (null otherwise).
extern platform::DisplayObject tempMapA, tempMapB;
extern platform::Timer matchStartTimer;
extern platform::Timer botsVoteTimer;
/// The screen's key listener while it shows.
extern platform::Listener mapSelectKeyListener;

/// Shows the first (second) map's thumbnail from the given resource path, or from the documents
/// directory without one; false when the file is no picture (it is then removed from the
/// documents directory, so that a later visit downloads it again).
bool showThumbnailA(const std::optional<std::string>& resourcePath = std::nullopt);
bool showThumbnailB(const std::optional<std::string>& resourcePath = std::nullopt);
bool onThumbnailTap(const platform::TapEvent& event);
void onThumbnailADownload(const platform::DownloadEvent& event);
void onThumbnailBDownload(const platform::DownloadEvent& event);
/// Each bot votes for the first map, the second, or not at all.
void botsVote();
/// Clears the table and hands over to "game".
void startMatch();
/// The vote's table, join timer, titles and music go (steps shared by a peer's "GameLoad").
void leaveVoteForMatch();
/// The screen's hardware keys: the back key does nothing, the volume keys step.
bool onMapSelectKeyEvent(const platform::KeyEvent& event);

/// Makes the scene known under "s_MapSelect" and turns on purging of scenes left behind.
void registerMapSelectScene();
