// The validator's rules on small fixtures: result lines as the bot prints them, folded per level and
// judged as a set.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "game/bot/AutoplayBot.h"
#include "game/bot/LevelValidator.h"

using namespace stampede;

namespace {

using Run = LevelValidator::Run;
using Row = LevelValidator::Row;

// A run line like the bot's, with the counters a level of the set would show.
std::string Line(const std::string& name, bool won, double seconds, const std::string& extra = "") {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "%s %s %.1f s crowd 12 level 1 deaths 2 merges 0 walls 0 growth 0.00 fight none coins 0 peak 14 "
                  "finish 12 joined 13 climbs 30 jumps 40 lost lava:2 placed Kill:1,Lava:1%s",
                  name.c_str(), won ? "won" : "lost", seconds, extra.c_str());
    return buf;
}

// Parses the lines and folds them into one row. With seeds left at -1 every run is taken to have
// reported; a larger number than there are lines stands for runs that gave no result.
Row Level(int index, const std::vector<std::string>& lines, int seeds = -1) {
    std::vector<Run> runs;
    for (const auto& l : lines) {
        auto r = LevelValidator::ParseLine(l);
        EXPECT_TRUE(r.has_value()) << l;
        if (r) runs.push_back(*r);
    }
    return LevelValidator::Fold(index, seeds < 0 ? int(lines.size()) : seeds, runs);
}

bool Mentions(const std::vector<std::string>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

// Answers no to every type name, as a build without the optional component types would.
const auto kNoExtraTypes = [](std::string_view) { return false; };

TEST(LevelValidatorParse, ReadsTheBotsOwnLine) {
    AutoplayBot::LevelResult r;
    r.templateName = "L07";
    r.won = true;
    r.seconds = 41.25;
    r.crowdSize = 96;
    r.merges = 2;
    r.fight = 1;
    r.coins = 140;
    r.stats.peak = 120;
    r.stats.finish = 101;
    r.stats.joined = 130;
    r.stats.lost[size_t(LossCause::lava)] = 9;
    r.stats.lost[size_t(LossCause::fall)] = 3;
    r.stats.placed = {{"Lava", 2}, {"TrapScript", 1}};
    auto run = LevelValidator::ParseLine(AutoplayBot::FormatResult(r));
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->templateName, "L07");
    EXPECT_TRUE(run->won);
    // The line carries one decimal, so 41.25 may be printed as 41.2 or 41.3; the tolerance accepts
    // both.
    EXPECT_NEAR(run->seconds, 41.2, 0.11);
    EXPECT_EQ(run->Number("crowd"), 96);
    EXPECT_EQ(run->Number("peak"), 120);
    EXPECT_EQ(run->Number("finish"), 101);
    EXPECT_EQ(run->Number("merges"), 2);
    EXPECT_EQ(run->values.at("fight"), "won");
    // The whole map is compared, so causes with no losses must stay out of it.
    EXPECT_EQ(run->Counts("lost"), (std::map<std::string, int>{{"fall", 3}, {"lava", 9}}));
    EXPECT_EQ(run->Counts("placed").at("TrapScript"), 1);

    // Not result lines: log text, a truncated line.
    EXPECT_FALSE(LevelValidator::ParseLine("info: Start : 1"));
    EXPECT_FALSE(LevelValidator::ParseLine("L01 won"));
    EXPECT_FALSE(LevelValidator::ParseLine("L01 won x s crowd 3"));
}

TEST(LevelValidatorFold, AveragesSeedsAndKeepsTheLargestCrowd) {
    Row row = Level(3, {Line("L04", true, 30), Line("L04", false, 40, " dissolves 1")});
    EXPECT_EQ(row.templateName, "L04");
    EXPECT_EQ(row.won, 1);
    // Seconds and losses are averaged over the seeds, while totals are summed: lava 2 in each of
    // two lines gives lost 2 but a total of 4, and joined 13 gives 26.
    EXPECT_DOUBLE_EQ(row.seconds, 35);
    EXPECT_DOUBLE_EQ(row.secondsMax, 40);
    EXPECT_EQ(row.peak, 14);
    EXPECT_DOUBLE_EQ(row.lost.at("lava"), 2);
    EXPECT_DOUBLE_EQ(row.totals.at("lost.lava"), 4);
    EXPECT_DOUBLE_EQ(row.totals.at("placed.Lava"), 2);
    EXPECT_DOUBLE_EQ(row.totals.at("joined"), 26);
    EXPECT_DOUBLE_EQ(row.totals.at("dissolves"), 1); // a counter the line gained is summed too
}

// Each broken set is reported and fails the run; the good set passes.
TEST(LevelValidatorJudge, FailsUnwinnableTooLongAndUnfinishedLevels) {
    // One set of result lines and the problem text it must raise; seeds may exceed the number of
    // lines.
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        int seeds;
        const char* problem; // nullptr: no problem expected
    };
    // The rows pin the limits: two wins of three pass but one of two does not, so more than half
    // is needed. Time is judged by the slowest seed: 60 and 95.5 average 77.75, less than the 89.9
    // that passes, and still fail. A missing run fails the level even when the others won.
    const std::vector<Case> cases = {
        {"won on every seed", {Line("L01", true, 20), Line("L01", true, 21), Line("L01", true, 22)}, 3, nullptr},
        {"won on two of three", {Line("L01", true, 20), Line("L01", false, 21), Line("L01", true, 22)}, 3, nullptr},
        {"won on one of three", {Line("L02", false, 20), Line("L02", false, 21), Line("L02", true, 22)}, 3,
         "won 1 of 3 seeds"},
        {"won on half", {Line("L02", false, 20), Line("L02", true, 21)}, 2, "won 1 of 2 seeds"},
        {"never won", {Line("L02", false, 20)}, 1, "not winnable"},
        {"one seed too long", {Line("L03", true, 60), Line("L03", true, 95.5)}, 2, "95.5 s of game time"},
        {"just in time", {Line("L03", true, 89.9)}, 1, nullptr},
        {"a run without a result", {Line("L03", true, 30), Line("L03", true, 30)}, 3, "1 of 3 runs gave no result"},
    };
    for (const Case& c : cases) {
        const Row row = Level(0, c.lines, c.seeds);
        // An empty list of mechanics leaves only the wins, the time and the missing runs to be
        // judged.
        const auto v = LevelValidator::Judge({row}, LevelValidator::Mechanics(), kNoExtraTypes);
        if (!c.problem) {
            EXPECT_TRUE(v.ok()) << c.what << ": " << (v.problems.empty() ? "" : v.problems[0]);
        } else {
            EXPECT_FALSE(v.ok()) << c.what;
            EXPECT_TRUE(Mentions(v.problems, c.problem)) << c.what << ": " << (v.problems.empty() ? "" : v.problems[0]);
        }
    }
}

TEST(LevelValidatorJudge, TheTimeLimitIsAParameter) {
    const Row row = Level(0, {Line("L03", true, 30)});
    EXPECT_TRUE(LevelValidator::Judge({row}, {}, kNoExtraTypes).ok());
    // The same 30 s row that passes under the default limit fails once the limit is 25 s.
    EXPECT_FALSE(LevelValidator::Judge({row}, {}, kNoExtraTypes, 25).ok());
}

TEST(LevelValidatorJudge, ASetMissingAMechanicFails) {
    // Two levels: one with lava, one climbing; neither has a trap.
    std::string noLava = Line("L01", true, 20);
    // Only the placed entry is taken out. The line still says lost lava:2, so the mechanic has to
    // be judged by its placed.Lava counter and not by losses.
    noLava.replace(noLava.find("placed Kill:1,Lava:1"), std::string("placed Kill:1,Lava:1").size(), "placed Kill:1");
    const Row withLava = Level(0, {Line("L02", true, 20)});
    const Row withoutLava = Level(1, {noLava});

    // Each entry has a name, the counters that prove its use, and the component type the build
    // must have; an empty type asks for none.
    const std::vector<LevelValidator::Mechanic> mechanics = {
        {"lava", {"placed.Lava"}, ""},
        {"traps", {"placed.TrapScript"}, "TrapScript"},
        {"dissolve zones", {"dissolves"}, ""},
    };
    // Only the set without lava misses it.
    auto v = LevelValidator::Judge({withLava, withoutLava}, mechanics, kNoExtraTypes);
    EXPECT_TRUE(v.ok()) << (v.problems.empty() ? "" : v.problems[0]);
    // Counts the levels that use the mechanic, here one of the two, and one is enough for the set
    // to pass.
    EXPECT_EQ(v.used.at("lava"), 1);
    v = LevelValidator::Judge({withoutLava}, mechanics, kNoExtraTypes);
    EXPECT_FALSE(v.ok());
    EXPECT_TRUE(Mentions(v.problems, "\"lava\" is never used"));

    // A mechanic this build lacks, or whose counter no line reports, is listed but not failed...
    EXPECT_TRUE(Mentions(v.absent, "traps (no TrapScript"));
    // Neither row has a dissolves counter, which is different from a counter of zero: it is listed
    // as absent and is no problem yet.
    EXPECT_TRUE(Mentions(v.absent, "dissolve zones (not reported"));
    // ...until the build has it: then a set without a trap fails.
    v = LevelValidator::Judge({withLava}, mechanics, [](std::string_view t) { return t == "TrapScript"; });
    // The rows are unchanged; only the answer about the type differs, and that alone moves traps
    // from absent to a problem.
    EXPECT_TRUE(Mentions(v.problems, "\"traps\" is never used"));
    // And once one line reports the counter, the mechanic is judged by it.
    const Row dissolving = Level(2, {Line("L03", true, 20, " dissolves 0")});
    // A reported zero is enough: the counter now exists in the set, so its total of 0 counts as
    // never used.
    v = LevelValidator::Judge({withLava, dissolving}, mechanics, kNoExtraTypes);
    EXPECT_TRUE(Mentions(v.problems, "\"dissolve zones\" is never used"));
}

TEST(LevelValidatorOutput, TableAndJsonCarryEveryColumn) {
    const Row row = Level(5, {Line("L06", true, 20), Line("L06", true, 22)});
    const std::string table = LevelValidator::TableRow(row);
    // The parts follow from the two lines: both won, a mean time of (20 + 22) / 2 = 21.0, a peak
    // of 14, two lost to lava on average, and no fight.
    for (const char* part : {"L06", "2/2", "21.0", "14", "lava:2", "none"})
        EXPECT_NE(table.find(part), std::string::npos) << part << " in " << table;
    // Parsing the line first also proves that it is valid JSON on its own.
    const auto j = nlohmann::json::parse(LevelValidator::JsonLine(row));
    EXPECT_EQ(j["index"], 5);
    EXPECT_EQ(j["template"], "L06");
    EXPECT_EQ(j["won"], 2);
    EXPECT_EQ(j["crowdPeak"], 14);
    EXPECT_DOUBLE_EQ(j["lost"]["lava"].get<double>(), 2.0);
}

} // namespace
