#pragma once
// The rules of the level validator, apart from how the levels are played: read the bot's per-level
// lines, fold several seeds of one level into a row, and judge the set of rows. A level must be won on
// most seeds and stay under a time limit; every mechanic must be used somewhere in the set. The list of
// mechanics grows with the game: a mechanic whose component type this build lacks, or whose counter no
// line carries, is listed as absent rather than failed.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stampede {

class LevelValidator {
public:
    // One played run, read back from its `AutoplayBot::FormatResult` line.
    struct Run {
        std::string templateName;
        bool won = false;
        double seconds = 0;
        std::map<std::string, std::string> values; // every `key value` pair after the fixed fields
        double Number(const std::string& key, double fallback = 0) const;
        std::map<std::string, int> Counts(const std::string& key) const; // `a:1,b:2` or `-`
        bool Has(const std::string& key) const { return values.count(key) != 0; }
    };
    // A line that is not a result line answers nothing.
    static std::optional<Run> ParseLine(std::string_view line);

    // All seeds of one level.
    struct Row {
        int index = 0;
        std::string templateName;
        int seeds = 0;       // runs asked for
        int finished = 0;    // runs that printed a result (the rest ran out of time or crashed)
        int won = 0;
        double seconds = 0;  // mean over finished runs
        double secondsMax = 0;
        int peak = 0;        // largest crowd over the seeds
        double finish = 0;   // mean crowd at the finish line
        std::map<std::string, double> lost; // mean runners lost per run, by cause
        double merges = 0, walls = 0, growth = 0, coins = 0;
        int fightsWon = 0, fightsLost = 0;
        // Sums over the runs of every counter a mechanic may be measured by ("joined", "placed.Lava", ...).
        std::map<std::string, double> totals;
        std::vector<std::string> notes; // runs without a result, with their reason
    };
    static Row Fold(int index, int seeds, const std::vector<Run>& runs);

    // A mechanic the set must use: the counters (any above zero across the set counts) and the component
    // type that implements it (empty: always in the game).
    struct Mechanic {
        std::string name;
        std::vector<std::string> counters;
        std::string componentType;
    };
    static const std::vector<Mechanic>& Mechanics();

    static constexpr double kMaxSeconds = 90; // game seconds a level may take
    struct Verdict {
        std::vector<std::string> problems;  // each fails the run
        std::vector<std::string> absent;    // mechanics not in this build (not failed)
        std::map<std::string, double> used; // mechanic -> total count across the set
        bool ok() const { return problems.empty(); }
    };
    // `typeExists` answers whether this build has a component type (the tool asks the reflection registry).
    static Verdict Judge(const std::vector<Row>& rows, const std::vector<Mechanic>& mechanics,
                         const std::function<bool(std::string_view)>& typeExists,
                         double maxSeconds = kMaxSeconds);

    static std::string TableHeader();
    static std::string TableRow(const Row& row);
    static std::string JsonLine(const Row& row);
};

} // namespace stampede
