/*
 * Plays levels by starting the game executable as child processes and reading what they print and
 * write. Both commands take their level numbers from the level matrix, put the content root in the
 * environment, and then hand numbered jobs to a small pool of threads. A job runs one child and
 * writes its result to its own slot of a vector sized beforehand, so the slots need no lock. After
 * the pool has joined, the calling thread reads the slots in order, which keeps reports in the
 * order the levels were picked, whichever child ended first.
 */
#include "PlayLevels.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/content/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/reflect/Reflect.h"
#include "game/bot/LevelValidator.h"
#include "game/levels/LevelMatrixAuthoring.h"
#include "game/levels/LevelMatrixHolder.h"

namespace stampede::author {

namespace fs = std::filesystem;

namespace {
// The loop stops one short of the end, so a name in last place has no value and gives the
// fallback. The first match wins.
std::string Option(const Args& args, const std::string& name, const std::string& fallback = "") {
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name) return args[i + 1];
    return fallback;
}
bool Flag(const Args& args, const std::string& name) {
    for (const auto& a : args)
        if (a == name) return true;
    return false;
}
// Takes the text only when strtol uses all of it and the value lies from min to 100000, which also
// makes the narrowing to int lossless. out is written only on success, so a caller's default
// survives a refusal.
bool Whole(const std::string& s, int& out, int min) {
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    // Empty text needs its own test: strtol returns 0 for it and leaves end on the terminator,
    // just as for a parsed zero. "12x" is refused because end stops at the x.
    if (s.empty() || !end || *end || v < min || v > 100000) return false;
    out = int(v);
    return true;
}

// Makes one literal word for the shell that popen runs. Inside single quotes only the quote itself
// is special, so it is written as close, escaped quote, reopen: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The game executable: next to this tool unless --game names one.
std::string GamePath(const Args& args) {
    std::string given = Option(args, "--game");
    if (!given.empty()) return given;
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read, the bare name leaves it to the shell to find the game on its
    // PATH.
    return ec ? std::string("stampede") : (self.parent_path() / "stampede").string();
}

// Entries of the level matrix: each is one level (its count picks the template and the theme too).
int LevelTotal() {
    engine::GameObject* proto = engine::Resources::Load(LevelMatrixAuthoring::kMatrixTemplate);
    // A missing template and a template without a holder both count as zero levels, which
    // PickLevels turns into a refusal.
    LevelMatrixHolder* holder = proto ? proto->GetComponentInChildren<LevelMatrixHolder>(true) : nullptr;
    return holder ? int(holder->levels.size()) : 0;
}

// The levels asked for: --only 3,7,9 or every matrix entry.
bool PickLevels(const Args& args, std::vector<int>& out) {
    const int total = LevelTotal();
    const std::string only = Option(args, "--only");
    if (only.empty()) {
        for (int i = 0; i < total; ++i)
            out.push_back(i);
        return total > 0;
    }
    std::istringstream in(only);
    // Items keep their order and repeats, so 3,3 plays level 3 twice. An empty item, as in 3,,7,
    // fails in Whole and refuses the list.
    for (std::string item; std::getline(in, item, ',');) {
        int v = 0;
        if (!Whole(item, v, 0) || v >= total) {
            std::fprintf(stderr, "stampede-author: --only: no level %s (the matrix has %d)\n", item.c_str(), total);
            return false;
        }
        out.push_back(v);
    }
    return !out.empty();
}

// What RunGame hands back. The status also stays -1 when the folder could not be made or the
// process not started.
struct Outcome {
    std::string output; // the game's standard output
    int status = -1;    // exit status, -1 when it did not exit normally
    std::string errors; // the last lines of its error output that are not routine log lines
};

// What a failed run said last, so a report says why: the log's info and warning lines are routine.
std::string LastErrors(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> kept;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line.rfind("info:", 0) == 0 || line.rfind("warning:", 0) == 0) continue;
        kept.push_back(line);
        // Keeps a window of three lines: with a, b, c, d and e read, c, d and e are left and come
        // out as "c / d / e".
        if (kept.size() > 3) kept.erase(kept.begin());
    }
    std::string out;
    for (const auto& l : kept)
        out += (out.empty() ? "" : " / ") + l;
    return out;
}

// Runs the game once with its own throw-away save folder.
Outcome RunGame(const std::string& game, const std::string& flags) {
    Outcome o;
    std::string tmpl = (fs::temp_directory_path() / "stampede-play-XXXXXX").string();
    // mkdtemp fills in the X's in place, so tmpl names the real folder from here on. A folder per
    // run is needed because the game locks its save folder: a second game on the same one would
    // leave with status 3.
    if (!mkdtemp(tmpl.data())) {
        o.output = "no temporary folder";
        return o;
    }
    const fs::path errFile = fs::path(tmpl) / "stderr.txt";
    // flags holds several shell words and so goes in unquoted; a caller that puts a path into it
    // must quote that path, as Shots does.
    const std::string cmd = Quote(game) + " " + flags + " --save-dir " + Quote(tmpl) + " 2>" + Quote(errFile.string());
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            o.output.append(buf, n);
        // The read loop above has emptied the pipe by now, so the child could finish writing;
        // pclose waits for it and returns a wait status that still has to be unpacked.
        const int w = pclose(p);
        o.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    }
    // Has to come before remove_all, since the error file lies in the folder being deleted.
    o.errors = LastErrors(errFile);
    std::error_code ec;
    fs::remove_all(tmpl, ec);
    return o;
}

// Tries each line and keeps the last that parses, so other text the game prints is passed over.
// Without such a line the result is empty.
std::optional<LevelValidator::Run> LastResult(const std::string& output) {
    std::optional<LevelValidator::Run> last;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (auto r = LevelValidator::ParseLine(line)) last = r;
    return last;
}

// Runs `count` jobs on up to `jobs` threads (each job starts a game process).
template <class F> void Parallel(int count, int jobs, F job) {
    // fetch_add gives every job number to exactly one worker, and a worker leaves once its number
    // reaches count. A free worker takes the next number, so slow jobs do not hold up a fixed
    // share.
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < std::max(1, std::min(jobs, count)); ++w)
        workers.emplace_back([&] {
            for (int k; (k = next.fetch_add(1)) < count;)
                job(k);
        });
    // The workers use next, count and job by reference, so they must have ended before this
    // function returns.
    for (auto& t : workers)
        t.join();
}

int DefaultJobs() {
    const unsigned hw = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when it cannot tell, and the outer max makes that 1.
    // Sixteen hardware threads still give 4.
    return int(std::max(1u, std::min(4u, hw)));
}

// Children read the content root from the environment, so a tool started with --content plays that content.
void ShareContentRoot() {
    // Called before Parallel starts its threads, because setenv must not run while another thread
    // may be reading the environment.
    setenv("STAMPEDE_CONTENT", engine::ContentPaths::Root().c_str(), 1);
}
} // namespace

// Returns 0 when the verdict is ok, 1 when there are problems or no levels to play, and 2 for
// arguments it cannot use.
int Validate(const Args& args) {
    int seeds = 3, jobs = DefaultJobs(), firstSeed = 1;
    if (!Whole(Option(args, "--seeds", "3"), seeds, 1) || !Whole(Option(args, "--jobs", std::to_string(jobs)), jobs, 1) ||
        !Whole(Option(args, "--first-seed", "1"), firstSeed, 0)) {
        std::fprintf(stderr, "stampede-author: validate: --seeds, --jobs and --first-seed need whole numbers\n");
        return 2;
    }
    double maxSeconds = LevelValidator::kMaxSeconds;
    if (std::string m = Option(args, "--max-seconds"); !m.empty()) maxSeconds = std::atof(m.c_str());
    std::vector<int> levels;
    if (!PickLevels(args, levels)) {
        std::fprintf(stderr, "stampede-author: validate: no levels to play\n");
        return 1;
    }
    ShareContentRoot();
    const std::string game = GamePath(args);
    const int runs = int(levels.size()) * seeds;
    std::vector<std::optional<LevelValidator::Run>> results{size_t(runs)};
    std::vector<std::string> failures(static_cast<size_t>(runs));
    Parallel(runs, jobs, [&](int k) {
        // Run k belongs to picked level k / seeds and to seed firstSeed + k % seeds. With 3 seeds
        // from 1, run 7 is the third picked level with seed 2.
        const int level = levels[size_t(k / seeds)], seed = firstSeed + k % seeds;
        const Outcome o = RunGame(game, "--headless --autoplay --levels 1 --level-index " + std::to_string(level) +
                                            " --seed " + std::to_string(seed));
        // The printed result line decides, not the exit status: a run that printed one counts as
        // played. The status is used to word the failure.
        results[size_t(k)] = LastResult(o.output);
        if (!results[size_t(k)])
            failures[size_t(k)] =
                "seed " + std::to_string(seed) + " gave no result (" +
                (o.status == 1 ? std::string("the level did not end within the game's two minutes")
                               : "exit status " + std::to_string(o.status)) +
                (o.errors.empty() ? std::string() : ": " + o.errors) + ")";
    });

    std::vector<LevelValidator::Row> rows;
    for (size_t l = 0; l < levels.size(); ++l) {
        std::vector<LevelValidator::Run> played;
        std::vector<std::string> notes;
        for (int s = 0; s < seeds; ++s) {
            // The workers' numbering the other way round: level slot 2 and seed slot 1 with 3
            // seeds give run 7 again.
            const size_t k = l * size_t(seeds) + size_t(s);
            if (results[k]) played.push_back(*results[k]);
            else notes.push_back(failures[k]);
        }
        // Fold is told the seed count as well, because played is shorter than that when a run gave
        // no result.
        LevelValidator::Row row = LevelValidator::Fold(levels[l], seeds, played);
        row.notes = notes;
        rows.push_back(row);
    }
    // The mechanics to check: --mechanics names them; a subset of levels (--only) is not asked to use them all.
    std::vector<LevelValidator::Mechanic> mechanics;
    const std::string wanted = Option(args, "--mechanics", Option(args, "--only").empty() ? "all" : "none");
    if (wanted == "all") {
        mechanics = LevelValidator::Mechanics();
    } else if (wanted != "none") {
        std::istringstream in(wanted);
        for (std::string name; std::getline(in, name, ',');) {
            // The iterators come from separate calls of Mechanics(), so it must keep returning a
            // reference to one and the same list.
            auto it = std::find_if(LevelValidator::Mechanics().begin(), LevelValidator::Mechanics().end(),
                                   [&](const LevelValidator::Mechanic& m) { return m.name == name; });
            if (it == LevelValidator::Mechanics().end()) {
                std::fprintf(stderr, "stampede-author: validate: no mechanic \"%s\"\n", name.c_str());
                return 2;
            }
            mechanics.push_back(*it);
        }
    }
    const auto verdict = LevelValidator::Judge(
        rows, mechanics,
        [](std::string_view type) { return engine::ComponentTypes::Find(type) != nullptr; }, maxSeconds);

    const bool json = Flag(args, "--json");
    if (!json) std::printf("%s\n", LevelValidator::TableHeader().c_str());
    for (const auto& row : rows)
        std::printf("%s\n", (json ? LevelValidator::JsonLine(row) : LevelValidator::TableRow(row)).c_str());
    // The verdict goes to standard error with --json, so standard output stays one object per line.
    FILE* out = json ? stderr : stdout;
    std::string used;
    for (const auto& [name, n] : verdict.used)
        used += (used.empty() ? "" : ", ") + name;
    std::fprintf(out, "mechanics used: %s\n", used.empty() ? "none" : used.c_str());
    for (const auto& a : verdict.absent)
        std::fprintf(out, "not checked: %s\n", a.c_str());
    for (const auto& p : verdict.problems)
        std::fprintf(out, "FAIL: %s\n", p.c_str());
    std::fprintf(out, "%zu levels, %d seeds each: %s\n", rows.size(), seeds,
                 verdict.ok() ? "ok" : (std::to_string(verdict.problems.size()) + " problems").c_str());
    return verdict.ok() ? 0 : 1;
}

int Shots(const Args& args) {
    // The folder is positional and has to come first; a leading "--" there means it was left out.
    if (args.empty() || args[0].rfind("--", 0) == 0) {
        std::fprintf(stderr, "stampede-author: shots needs a folder\n");
        return 2;
    }
    const fs::path dir = args[0];
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "stampede-author: cannot make \"%s\": %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    int jobs = DefaultJobs(), seed = 1;
    if (!Whole(Option(args, "--jobs", std::to_string(jobs)), jobs, 1) || !Whole(Option(args, "--seed", "1"), seed, 0)) {
        std::fprintf(stderr, "stampede-author: shots: --jobs and --seed need whole numbers\n");
        return 2;
    }
    std::vector<int> levels;
    if (!PickLevels(args, levels)) return 1;
    ShareContentRoot();
    // The final 0 keeps a driver the caller has already set, unlike the content root, which is
    // overwritten.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::string game = GamePath(args);
    static const char* const kMoments[] = {"start", "middle", "fight", "win"};
    std::vector<std::string> lines(levels.size());
    std::atomic<int> failed{0};
    Parallel(int(levels.size()), jobs, [&](int k) {
        char stem[16];
        // Level 7 gives "07", so names sort in level order up to 99.
        std::snprintf(stem, sizeof stem, "%02d", levels[size_t(k)]);
        const std::string prefix = (dir / stem).string();
        const Outcome o = RunGame(game, "--shots " + Quote(prefix) + " --level-index " +
                                            std::to_string(levels[size_t(k)]) + " --seed " + std::to_string(seed));
        const auto result = LastResult(o.output);
        // Named after the level's template too, so a folder listing reads as the level list.
        int written = 0;
        for (const char* m : kMoments) {
            const fs::path from = prefix + "-" + m + ".png";
            // Pictures are counted by looking for the files, so a run that ended early still gets
            // credit for the ones it wrote.
            if (!fs::exists(from)) continue;
            ++written;
            // The template name is known only from the result line. Without one the file stays
            // 07-win.png; with one it becomes 07-NAME-win.png.
            if (result) {
                std::error_code rec;
                fs::rename(from, prefix + "-" + result->templateName + "-" + m + ".png", rec);
            }
        }
        lines[size_t(k)] = std::string(stem) + " " + (result ? result->templateName : "?") + ": " +
                           std::to_string(written) + " of 4 shots";
        // Several workers may get here at once, hence the atomic counter.
        if (written < 4) failed += 1;
    });
    for (const auto& l : lines)
        std::printf("%s\n", l.c_str());
    std::printf("shots in %s\n", dir.c_str());
    return failed ? 1 : 0;
}

} // namespace stampede::author
