/*
 * Builds one JSON record per call and passes it to the log, a JSON lines file and a bounded list
 * in memory.
 */
#include "engine/platform/SdkCallLog.h"

#include "engine/core/Log.h"

#include <chrono>
#include <filesystem>

namespace stampede::engine {

SdkCallLog::SdkCallLog(std::string sdk, const std::string& saveDir) : sdk_(std::move(sdk)) {
    if (saveDir.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(saveDir, ec);
    file_ = JsonLinesFile((std::filesystem::path(saveDir) / kFileName).string());
}

void SdkCallLog::Record(std::string_view call, nlohmann::json fields) {
    nlohmann::json record = {{"sdk", sdk_}, {"call", call}};
    // On a clash, keys in fields replace "sdk" and "call"; anything but an object is dropped.
    if (fields.is_object()) record.update(fields);
    // With replace, invalid UTF-8 in a string does not make dump throw.
    Log::Info(Str(sdk_, ": ", record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
    // A copy, so the time reaches only the file.
    nlohmann::json line = record;
    line["time"] = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    file_.Append(line);
    if (calls_.size() >= kMaxKept) calls_.erase(calls_.begin());
    calls_.push_back(std::move(record));
}

} // namespace stampede::engine
