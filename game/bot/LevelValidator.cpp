/*
 * Turns the text lines of played runs into a verdict on a set of levels. ParseLine reads a line
 * into a Run, Fold combines the runs of one level into a Row, and Judge checks the rows against
 * the per-level limits and the list from Mechanics. A Row carries two kinds of figure: means and
 * maxima for display, and plain sums in totals, by which Judge measures the mechanics.
 * TableHeader, TableRow and JsonLine only format.
 */
#include "game/bot/LevelValidator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <nlohmann/json.hpp>

namespace stampede {

namespace {
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> out;
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// Accepts a string only if the number reaches its last character: "12.5" passes, while "12s", "-"
// and an empty string fail. out is overwritten even on failure, so callers must check the result
// first.
bool ToNumber(const std::string& s, double& out) {
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && end != s.c_str() && *end == 0;
}

std::string Fixed(double v, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string LostText(const std::map<std::string, double>& lost) {
    std::string out;
    // Whole means print without decimals and others with one: 2 gives "lava:2" and 1/3 gives
    // "lava:0.3". Zero entries are left out.
    for (const auto& [cause, n] : lost)
        if (n > 0) out += (out.empty() ? "" : ",") + cause + ":" + Fixed(n, n == int(n) ? 0 : 1);
    return out.empty() ? "-" : out;
}
} // namespace

// The fallback covers both a missing key and a value that is not a number.
double LevelValidator::Run::Number(const std::string& key, double fallback) const {
    auto it = values.find(key);
    double v = 0;
    return it != values.end() && ToNumber(it->second, v) ? v : fallback;
}

std::map<std::string, int> LevelValidator::Run::Counts(const std::string& key) const {
    std::map<std::string, int> out;
    auto it = values.find(key);
    if (it == values.end() || it->second == "-") return out;
    std::istringstream in(it->second);
    for (std::string item; std::getline(in, item, ',');) {
        // The last colon splits the item, so a name may contain colons itself. Items without a
        // colon or with a bad number are skipped, and a repeated name adds up: "lava:2,lava:1"
        // gives 3.
        const size_t colon = item.rfind(':');
        double n = 0;
        if (colon == std::string::npos || !ToNumber(item.substr(colon + 1), n)) continue;
        out[item.substr(0, colon)] += int(n);
    }
    return out;
}

std::optional<LevelValidator::Run> LevelValidator::ParseLine(std::string_view line) {
    const std::vector<std::string> w = Words(line);
    // NAME won|lost SECONDS s key value ...
    if (w.size() < 4 || (w[1] != "won" && w[1] != "lost") || w[3] != "s") return std::nullopt;
    Run r;
    r.templateName = w[0];
    r.won = w[1] == "won";
    if (!ToNumber(w[2], r.seconds)) return std::nullopt;
    // Pairs start after the four fixed words. In "A won 42.5 s peak 30 coins" the pair peak/30 is
    // kept and the trailing key without a value is dropped. A repeated key keeps its last value.
    for (size_t i = 4; i + 1 < w.size(); i += 2)
        r.values[w[i]] = w[i + 1];
    return r;
}

LevelValidator::Row LevelValidator::Fold(int index, int seeds, const std::vector<Run>& runs) {
    Row row;
    row.index = index;
    row.seeds = seeds;
    row.finished = int(runs.size());
    // Returning here avoids dividing by zero below. The row keeps won at 0 and an empty template
    // name, which the printed table shows as "?".
    if (runs.empty()) return row;
    row.templateName = runs.front().templateName;
    // Means divide by the runs that gave a result, not by the seeds asked for: with 3 seeds and 2
    // results, each result weighs one half.
    const double n = double(runs.size());
    for (const Run& r : runs) {
        row.won += r.won;
        row.seconds += r.seconds / n;
        row.secondsMax = std::max(row.secondsMax, r.seconds);
        // A line without "peak" falls back to its "crowd" value, and to 0 if that is missing too.
        // The finish size below does the same.
        row.peak = std::max(row.peak, int(r.Number("peak", r.Number("crowd"))));
        row.finish += r.Number("finish", r.Number("crowd")) / n;
        row.merges += r.Number("merges") / n;
        row.walls += r.Number("walls") / n;
        row.growth += r.Number("growth") / n;
        row.coins += r.Number("coins") / n;
        const auto fight = r.values.find("fight");
        if (fight != r.values.end()) {
            row.fightsWon += fight->second == "won";
            row.fightsLost += fight->second == "lost";
            // A lost fight still creates this entry with 0, so totals stays a plain sum over the
            // runs that had a fight.
            row.totals["fight.won"] += fight->second == "won";
        }
        for (const auto& [cause, k] : r.Counts("lost")) {
            // The same count goes in twice: as a mean for the table and as a sum for judging. Two
            // runs losing 3 and 0 to lava give 1.5 and 3.
            row.lost[cause] += k / n;
            row.totals["lost." + cause] += k;
        }
        for (const auto& [what, k] : r.Counts("placed"))
            row.totals["placed." + what] += k;
        // Every plain number the line carries, so a counter added to the line later is judged at once.
        for (const auto& [key, text] : r.values) {
            double v = 0;
            // Text such as "won" and lists such as "lava:2" fail the number test and are skipped
            // here; the lists were already summed above under their prefixed names.
            if (ToNumber(text, v)) row.totals[key] += v;
        }
    }
    return row;
}

// The list is built on the first call and the same object is returned afterwards. Counter names
// must match the keys Fold writes into totals, including the "placed." prefix; a misspelt placed
// counter would be judged as never used.
const std::vector<LevelValidator::Mechanic>& LevelValidator::Mechanics() {
    // Component type names are the game's own; a type this build does not have yet marks its mechanic absent.
    static const std::vector<Mechanic> kMechanics = {
        {"pickups", {"joined"}, ""},
        {"climbing", {"climbs"}, ""},
        {"ledge jumps", {"jumps"}, ""},
        {"kill volumes", {"placed.Kill"}, ""},
        {"lava", {"placed.Lava"}, ""},
        {"traps", {"placed.TrapScript"}, "TrapScript"},
        {"speed zones", {"placed.SpeedChangeTrigger"}, "SpeedChangeTrigger"},
        {"sliding obstacles", {"placed.LinearObstacle"}, "LinearObstacle"},
        {"turning obstacles", {"placed.RotatingObject"}, "RotatingObject"},
        {"merge zones", {"merges"}, "MergeDissolveTrigger"},
        {"dissolve zones", {"dissolves"}, "MergeDissolveTrigger"},
        {"giant walls", {"walls"}, "GiantWallBreakTrigger"},
        {"hexagon walls", {"placed.HexWallHolder"}, "HexWallHolder"},
        {"boss Godzilla", {"placed.Boss.Godzilla"}, "MinigameBoss"},
        {"boss Robot", {"placed.Boss.Robot"}, "MinigameBoss"},
        {"boss Yeti", {"placed.Boss.Yeti"}, "MinigameBoss"},
        {"boss fight", {"fight.won"}, "FinishSequenceTreshold"},
        {"coins", {"coins"}, "HitFinalWall"},
    };
    return kMechanics;
}

// Two independent passes: first each row against its own limits, then each mechanic against the
// sum over all rows. One level can add several problems. A win needs a strict majority, so 2 of 4
// seeds fails and 3 of 4 passes.
LevelValidator::Verdict LevelValidator::Judge(const std::vector<Row>& rows, const std::vector<Mechanic>& mechanics,
                                              const std::function<bool(std::string_view)>& typeExists,
                                              double maxSeconds) {
    Verdict v;
    for (const Row& r : rows) {
        const std::string who = "level " + std::to_string(r.index) + " (" +
                                (r.templateName.empty() ? "?" : r.templateName) + ")";
        // Most seeds: more than half of the runs asked for, unfinished runs counting as lost.
        if (r.won * 2 <= r.seeds)
            v.problems.push_back(who + ": won " + std::to_string(r.won) + " of " + std::to_string(r.seeds) +
                                 " seeds, not winnable by the bot on most seeds");
        if (r.finished < r.seeds)
            v.problems.push_back(who + ": " + std::to_string(r.seeds - r.finished) + " of " +
                                 std::to_string(r.seeds) + " runs gave no result (ran out of time or failed)");
        // The slowest run is tested, not the mean, so a single long seed is enough to fail the
        // level. Exactly maxSeconds still passes.
        if (r.secondsMax > maxSeconds)
            v.problems.push_back(who + ": runs " + Fixed(r.secondsMax, 1) + " s of game time, more than " +
                                 Fixed(maxSeconds, 0) + " s");
        for (const std::string& note : r.notes)
            v.problems.push_back(who + ": " + note);
    }
    for (const Mechanic& m : mechanics) {
        // An empty typeExists function makes every mechanic that names a component type absent,
        // since there is nothing to ask.
        if (!m.componentType.empty() && !(typeExists && typeExists(m.componentType))) {
            v.absent.push_back(m.name + " (no " + m.componentType + " in this build)");
            continue;
        }
        // Placed counts are always measured; other counters only once the game reports them.
        bool reported = false;
        double total = 0;
        for (const std::string& c : m.counters) {
            // For these counters a missing entry means zero rather than unknown, so they count as
            // reported even when no row holds them.
            const bool placed = c.rfind("placed.", 0) == 0 || c.rfind("lost.", 0) == 0 || c == "fight.won";
            for (const Row& r : rows) {
                auto it = r.totals.find(c);
                if (it != r.totals.end()) {
                    reported = true;
                    total += it->second;
                }
            }
            reported = reported || placed;
        }
        // Absent and unused differ: if no line carries "jumps", ledge jumps is listed as absent,
        // but if the lines carry it as 0 throughout, the check below makes it a problem.
        if (!reported) {
            v.absent.push_back(m.name + " (not reported by this build)");
            continue;
        }
        // Recorded even when the total is 0, so used lists the unused mechanics as well as the
        // used ones.
        v.used[m.name] = total;
        if (total <= 0) v.problems.push_back("mechanic \"" + m.name + "\" is never used across the set");
    }
    return v;
}

std::string LevelValidator::TableHeader() {
    char buf[256];
    // The column widths must stay equal to those in TableRow, or headings and values drift apart.
    std::snprintf(buf, sizeof buf, "%3s %-8s %5s %6s %5s %6s %-22s %6s %5s %6s %-5s %6s", "idx", "template", "won",
                  "secs", "peak", "finish", "lost", "merges", "walls", "growth", "fight", "coins");
    return buf;
}

std::string LevelValidator::TableRow(const Row& r) {
    char buf[512];
    const std::string won = std::to_string(r.won) + "/" + std::to_string(r.seeds);
    // Fights won are shown over finished runs, not over fights: 2 wins in 3 finished runs print
    // "2/3" even if the third run had no fight.
    const std::string fight =
        r.fightsWon + r.fightsLost == 0 ? "none" : std::to_string(r.fightsWon) + "/" + std::to_string(r.finished);
    // Widths are minimums, so a loss list longer than 22 characters pushes the later columns
    // right. snprintf cuts the row at the buffer size instead of overrunning it.
    std::snprintf(buf, sizeof buf, "%3d %-8s %5s %6.1f %5d %6.1f %-22s %6.1f %5.1f %6.2f %-5s %6.0f", r.index,
                  r.templateName.empty() ? "?" : r.templateName.c_str(), won.c_str(), r.seconds, r.peak, r.finish,
                  LostText(r.lost).c_str(), r.merges, r.walls, r.growth, fight.c_str(), r.coins);
    return buf;
}

// dump() without an indent keeps the object on a single line. The totals map is not written, so
// the mechanic sums cannot be rebuilt in full from this output.
std::string LevelValidator::JsonLine(const Row& r) {
    nlohmann::json j;
    j["index"] = r.index;
    j["template"] = r.templateName;
    j["seeds"] = r.seeds;
    j["finished"] = r.finished;
    j["won"] = r.won;
    j["seconds"] = r.seconds;
    j["secondsMax"] = r.secondsMax;
    j["crowdPeak"] = r.peak;
    j["crowdFinish"] = r.finish;
    j["lost"] = r.lost;
    j["merges"] = r.merges;
    j["walls"] = r.walls;
    j["growth"] = r.growth;
    j["fightsWon"] = r.fightsWon;
    j["fightsLost"] = r.fightsLost;
    j["coins"] = r.coins;
    j["notes"] = r.notes;
    return j.dump();
}

} // namespace stampede
