#pragma once
// What a desktop stand-in for a phone SDK does with each call: an info line, a JSON line in the save folder
// (analytics.jsonl) and an in-memory record that tests read.
#include "engine/platform/JsonLinesFile.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace stampede::engine {

class SdkCallLog {
public:
    static constexpr std::string_view kFileName = "analytics.jsonl";
    static constexpr std::size_t kMaxKept = 4096; // the in-memory record keeps the newest calls

    // sdk names the SDK in every record; an empty saveDir writes no file.
    SdkCallLog(std::string sdk, const std::string& saveDir);

    // call holds the call's own fields; "sdk" and "call" are added in front.
    void Record(std::string_view call, nlohmann::json fields);
    const std::vector<nlohmann::json>& Calls() const { return calls_; }
    void Clear() { calls_.clear(); }
    const std::string& FilePath() const { return file_.Path(); }

private:
    std::string sdk_;
    JsonLinesFile file_;
    std::vector<nlohmann::json> calls_;
};

} // namespace stampede::engine
