/*
 * Plays one seeded bot match for 120 steps of 60 frames and prints each listed fighter's position
 * and state to stderr, asserting nothing. The NB environment variable sets the bot count, one by
 * default.
 */
#include <gtest/gtest.h>
#include "match_run.h"
#include "fighters/player.h"
#include "shared/globals.h"
TEST(Dbg, One) {
    const int n = std::atoi(std::getenv("NB") ? std::getenv("NB") : "1");
    RunningMatch m(n, false, 11);
    for (int s = 0; s < 120; ++s) {
        m.frames(60);
        // Steps 0, 5 and so on to 95 are printed, then each from 100 to 119.
        if (s % 5 != 0 && s < 100) continue;
        std::string line;
        for (auto& [id, f] : players) {
            char buf[256];
            std::snprintf(buf, sizeof buf, "[%s %.0f,%.0f h%d %s st%d gh%d att%d rnd%d en%s col%d] ", id.c_str(), f->x(), f->y(), f->health,
                          f->sequence().c_str(), f->botState ? (int)*f->botState : -1, f->gettingHit, f->attack, f->rnd,
                          f->enemy ? f->enemy->id.c_str() : "-", f->botCollision ? f->botCollision->isCollision : -1);
            line += buf;
        }
        std::fprintf(stderr, "t=%d %s\n", s, line.c_str());
    }
}
