// kolvane-bot-sweep: whole headless bot matches in bulk. For every tile of the player-count screen,
// with the local fighter still and on the plan of touches, over a range of seeds, spread over
// worker processes (the game's state is global: one match at a time per process). Prints the
// matches not decided, those where a bot stood still, stayed busy or kept one state longer than the
// bound, and the longest run of each kind with its match, bot and state.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fighters/player.h"
#include "match_run.h"
#include "shared/globals.h"
#include "screens/s_NumPlayers.h"

namespace {

// Choices of the command line, which main turns into one list of jobs. That list is built before
// the workers are forked, so each worker already holds a copy and needs only its own number to
// know its share; results come back as text lines through one pipe per worker.
struct Options {
    int seeds = 40;
    std::uint64_t first = 1;
    int jobs = 6;
    int maxSeconds = 600;
    std::string tile;  // "" every tile
    bool verbose = false;
};

// One match to play. Tile, touches and seed are all that sweepPlan needs, so the same three values
// name the match in the report and can be played again with --trace.
struct Job {
    int tile;
    bool touches;
    std::uint64_t seed;
};


void usage() {
    std::puts(
        "kolvane-bot-sweep [--seeds N] [--first S] [-j J] [--max SECONDS] [--tile NAME] [--verbose]\n"
        "  Plays N seeds (default 40, from S, default 1) of every tile with the local fighter still\n"
        "  and on the plan of touches, in J worker processes (default 6). Every match runs until the\n"
        "  end check decides it, at most --max simulated seconds (default 600). A bot that stands\n"
        "  still without acting, stays busy or keeps one state longer than that kind's bound (the\n"
        "  suite's, printed beside the longest run of each kind) is reported; a fight state counts\n"
        "  only as still or busy. --tile keeps one tile, named like 7_all or 3_alone; --verbose\n"
        "  keeps the game's log lines on standard error. Exit status 1 when a match is not decided\n"
        "  or a run passes its bound.\n"
        "kolvane-bot-sweep --trace TILE_MODE SEED BOT FROM TO\n"
        "  Plays one match (TILE_MODE like 7_all_still or 3_alone_touches) and prints BOT's state and\n"
        "  the items lying on every frame from FROM to TO simulated seconds.");
}

// One match's result as one line of tab-separated fields (the states hold no tab or newline).
std::string encode(const Job& j, const MatchRecord& r) {
    // Six fixed fields come first, then five for each kind of run; decode() reads them back by
    // position, so a field added here has to be added there too.
    std::string out = std::to_string(j.tile) + "\t" + (j.touches ? "1" : "0") + "\t" + std::to_string(j.seed) + "\t" +
                      (r.decided ? "1" : "0") + "\t" + std::to_string(r.decidedFrame) + "\t" +
                      std::to_string(overBounds(r).size());
    for (const auto& [kind, run] : r.longest)
        out += "\t" + kind + "\t" + std::to_string(run.frames) + "\t" + run.bot + "\t" + std::to_string(run.from) + "\t" +
               run.state;
    return out + "\n";
}

struct Result {
    Job job;
    bool decided = false;
    int decidedFrame = 0;
    int over = 0;
    MatchRecord record;  // its longest runs
};

// Keeps empty fields, so positions stay right: "a", tab, tab, "b" gives three fields, the middle
// one empty. An empty line gives one empty field.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> f;
    std::size_t at = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', at);
        f.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) return f;
        at = tab + 1;
    }
}

bool decode(const std::string& line, Result& r) {
    const std::vector<std::string> f = split(line);
    // Valid sizes are 6 (no runs), 11 (one), 16 (two) and so on; a line of any other size is
    // refused, and the match then goes missing from the count that main checks at the end.
    if (f.size() < 6 || (f.size() - 6) % 5 != 0) return false;
    r.job = {std::stoi(f[0]), f[1] == "1", std::stoull(f[2])};
    r.decided = f[3] == "1";
    r.decidedFrame = std::stoi(f[4]);
    r.over = std::stoi(f[5]);
    for (std::size_t k = 6; k < f.size(); k += 5)
        r.record.longest[f[k]] = StuckRun{std::stoi(f[k + 1]), f[k + 2], std::stoi(f[k + 3]), f[k + 4]};
    return true;
}

// Runs every job whose index is `worker` modulo `jobs`, writing one line each to `fd`.
void work(const std::vector<Job>& all, int worker, int jobs, int maxSeconds, int fd) {
    // Strided share: with 6 jobs, worker 1 plays indexes 1, 7, 13 and so on. Neighbouring indexes
    // are mostly seeds of one tile and mode, so the slow modes are spread over the workers.
    for (std::size_t i = static_cast<std::size_t>(worker); i < all.size(); i += static_cast<std::size_t>(jobs)) {
        const Job& j = all[i];
        MatchPlan plan = sweepPlan({j.tile, j.touches}, j.seed);
        // The bound is in frames at 60 a second: the default 600 s gives 36000.
        plan.maxFrames = 60 * maxSeconds;
        const std::string line = encode(j, runWholeMatch(plan));
        // A pipe may take only part of a line at once, so the rest is sent again from where the
        // last write stopped.
        for (std::size_t done = 0; done < line.size();) {
            const ssize_t n = write(fd, line.data() + done, line.size() - done);
            // The parent sees status 2 and reports a failed worker.
            if (n <= 0) _exit(2);
            done += static_cast<std::size_t>(n);
        }
    }
}

// One match, printing one bot's state (and the items lying) on every frame of a time window.
int trace(const std::string& name, std::uint64_t seed, const std::string& botId, double from, double to) {
    for (const SweepMode& m : sweepModes()) {
        if (sweepModeName(m) != name) continue;
        MatchPlan plan = sweepPlan(m, seed);
        plan.onFrame = [&](int frame) {
            // Both ends of the window are included: from 2 to 3 prints frames 120 to 180. The
            // match still plays on to its end after the window, so the closing line can tell when
            // it was decided.
            if (frame < from * 60 || frame > to * 60) return;
            std::shared_ptr<fighter> b = players.get(botId);
            if (!b) return;
            std::string items;
            // Positions are cut to whole numbers to keep the line short; empty entries are passed
            // over.
            for (const auto& [id, item] : weapons)
                if (item) items += " " + item->name + "@" + std::to_string(static_cast<int>(item->image.x())) + "," +
                                   std::to_string(static_cast<int>(item->image.y()));
            std::printf("%7.3f %s |%s\n", frame / 60.0, describe(*b).c_str(), items.c_str());
        };
        const MatchRecord r = runWholeMatch(plan);
        std::printf("decided %d at %.1f s\n", r.decided ? 1 : 0, r.decidedFrame / 60.0);
        return 0;
    }
    std::fprintf(stderr, "no tile and mode named %s (like 7_all_still)\n", name.c_str());
    return 2;
}

std::string where(const Result& r) { return sweepModeName({r.job.tile, r.job.touches}) + " seed " + std::to_string(r.job.seed); }

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the value after an option and moves i past it, so the loop does not read it as an
        // option; a missing value ends the program with status 2.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--seeds") o.seeds = std::stoi(next());
        else if (a == "--first") o.first = std::stoull(next());
        else if (a == "-j") o.jobs = std::max(1, std::stoi(next()));
        else if (a == "--max") o.maxSeconds = std::stoi(next());
        else if (a == "--tile") o.tile = next();
        else if (a == "--verbose") o.verbose = true;
        else if (a == "--trace") {
            // Each next() consumes one argument, so these reads must stay in the order of the
            // usage text. The trace starts at once and anything after TO is not looked at.
            const std::string name = next();
            const std::uint64_t seed = std::stoull(next());
            const std::string bot = next();
            const double from = std::stod(next()), to = std::stod(next());
            return trace(name, seed, bot, from, to);
        }
        else {
            usage();
            return a == "--help" ? 0 : 2;
        }
    }
    // Set before the fork, so that every worker inherits them.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    std::vector<Job> jobs;
    for (const SweepMode& m : sweepModes()) {
        // The added "_" makes the name match whole: "7_all" keeps "7_all_still" but "7_al" keeps
        // nothing.
        if (!o.tile.empty() && sweepModeName(m).rfind(o.tile + "_", 0) != 0) continue;
        for (int s = 0; s < o.seeds; ++s) jobs.push_back({m.tile, m.touches, o.first + static_cast<std::uint64_t>(s)});
    }
    if (jobs.empty()) {
        std::fprintf(stderr, "no tile named %s\n", o.tile.c_str());
        return 2;
    }

    const auto start = std::chrono::steady_clock::now();
    std::vector<std::pair<pid_t, int>> workers;
    for (int w = 0; w < o.jobs; ++w) {
        int fds[2];
        if (pipe(fds) != 0) return 2;
        const pid_t pid = fork();
        if (pid < 0) return 2;
        if (pid == 0) {
            // The child only writes and the parent only reads, so each closes the end it does not
            // use.
            close(fds[0]);
            // The game's own log lines (failed result requests, "enemy is death!!! ") say nothing here.
            if (!o.verbose) std::freopen("/dev/null", "w", stderr);
            work(jobs, w, o.jobs, o.maxSeconds, fds[1]);
            close(fds[1]);
            // _exit, not exit: the child must not run the exit handlers or flush the output
            // buffers it copied from the parent.
            _exit(0);
        }
        // The parent's copy of the write end must go before the next fork. While any copy stays
        // open, here or in a later child, the read below would never see the end of this pipe.
        close(fds[1]);
        workers.emplace_back(pid, fds[0]);
    }
    // Every worker's pipe is drained as it fills: one left unread would block its worker.
    std::vector<Result> results;
    // Text read but not yet ended by a newline, one entry per worker at the same index as in fds.
    // What a dying worker leaves half written stays here and is never decoded.
    std::vector<std::string> pending(workers.size());
    std::vector<pollfd> fds;
    for (const auto& w : workers) fds.push_back({w.second, POLLIN, 0});
    for (std::size_t open = fds.size(); open > 0;) {
        if (poll(fds.data(), fds.size(), -1) < 0) return 2;
        for (std::size_t k = 0; k < fds.size(); ++k) {
            // A hang-up can arrive with data still in the pipe, so it is read like any other
            // event; only a read of 0 or less closes the pipe. poll skips entries whose fd is -1.
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[65536];
            const ssize_t n = read(fds[k].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[k].fd);
                fds[k].fd = -1;
                --open;
                continue;
            }
            pending[k].append(buf, static_cast<std::size_t>(n));
            // One read can bring several lines, or end in the middle of one: each full line is cut
            // off the front and the tail waits for the next read.
            for (std::size_t nl; (nl = pending[k].find('\n')) != std::string::npos; pending[k].erase(0, nl + 1)) {
                Result r;
                if (decode(pending[k].substr(0, nl), r)) results.push_back(r);
            }
        }
    }
    bool workerFailed = false;
    for (const auto& [pid, fd] : workers) {
        int status = 0;
        // Waiting comes after all pipes have ended; the other way round, a worker with a full pipe
        // would block and never exit.
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) workerFailed = true;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    int undecided = 0, overBound = 0;
    double simulated = 0;
    const Result* slowest = nullptr;
    // Points into results, which no longer grows from here on; adding to it while these pointers
    // are in use could leave them dangling.
    std::map<std::string, const Result*> longest;
    for (const Result& r : results) {
        simulated += r.decidedFrame / 60.0;
        if (!r.decided) {
            ++undecided;
            std::printf("NOT DECIDED  %s\n", where(r).c_str());
        } else if (!slowest || r.decidedFrame > slowest->decidedFrame) {
            slowest = &r;
        }
        for (const std::string& line : overBounds(r.record)) std::printf("OVER BOUND   %s: %s\n", where(r).c_str(), line.c_str());
        // Counts matches, not runs: a match with three runs over their bounds adds 1.
        overBound += r.over > 0 ? 1 : 0;
        for (const auto& [kind, run] : r.record.longest) {
            // The first match with a kind creates a null entry, which the reference then fills. On
            // equal lengths the match already held stays.
            const Result*& best = longest[kind];
            if (!best || run.frames > best->record.longest.at(kind).frames) best = &r;
        }
    }
    std::printf("\n%zu matches (%d seeds from %llu per tile and mode), %.0f s wall in %d processes, %.0f simulated s\n",
                results.size(), o.seeds, static_cast<unsigned long long>(o.first), wall, o.jobs, simulated);
    std::printf("decided: %zu, not decided within %d s: %d; matches with a run over its bound: %d\n",
                results.size() - static_cast<std::size_t>(undecided), o.maxSeconds, undecided, overBound);
    if (slowest) std::printf("slowest decision: %.1f s (%s)\n", slowest->decidedFrame / 60.0, where(*slowest).c_str());
    std::printf("longest run of each kind (bound):\n");
    for (const auto& [kind, r] : longest) {
        const StuckRun& run = r->record.longest.at(kind);
        std::printf("  %-9s %6.2f s (%2.0f s)  %s, %s from %.1f s: %s\n", kind.c_str(), run.frames / 60.0, stuckBound(kind),
                    where(*r).c_str(), run.bot.c_str(), run.from / 60.0, run.state.c_str());
    }
    // Tested before the verdict on the bots: when matches are missing, status 2 is returned even
    // if some of those reported were undecided or over a bound.
    if (workerFailed || results.size() != jobs.size()) {
        std::fprintf(stderr, "a worker failed: %zu of %zu matches reported\n", results.size(), jobs.size());
        return 2;
    }
    return undecided > 0 || overBound > 0 ? 1 : 0;
}
