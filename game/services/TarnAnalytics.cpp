/*
 * Keeps the run's statistics settings in static members and talks to the server through two
 * routines. Initialize has to run first, since it loads the stored user id and may replace the
 * addresses from the override file. FirstTimeGetId fetches and stores an id and then sends the
 * session start that was held back; PostDataRoutine sends one record. Both start a request and
 * check its done flag once per frame, which relies on StatsHttpSystem polling the client.
 */
#include "game/services/TarnAnalytics.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <filesystem>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/AtomicFile.h"
#include "engine/platform/DeviceId.h"
#include "engine/platform/JsonRecord.h"
#include "engine/platform/PlayerPrefs.h"
#include "game/services/AnalyticsManager.h"
#include "game/services/SaveFolder.h"
#include "game/services/StatsHttpSystem.h"

namespace stampede {
using engine::HttpClient;
using engine::HttpRequest;
using engine::Log;
using engine::WaitForEndOfFrame;

// The hook nlohmann::json looks up for converting to this type. FirstTimeGetId uses the stricter
// ReadInitResponse instead.
void from_json(const nlohmann::json& j, TarnAnalytics::TarnInitResponse& r) {
    r.user_id = engine::JsonRecord::GetInt(j, "user_id");
}

bool TarnAnalytics::ReadInitResponse(const nlohmann::json& reply, TarnInitResponse& out, std::string& why) {
    if (!reply.is_object()) {
        why = "the reply is not a JSON object";
        return false;
    }
    auto it = reply.find("user_id");
    // The 0 given here differs from the -1 that means no id, so it is stored and sent like an
    // issued one.
    if (it == reply.end()) {
        out.user_id = 0;
        return true;
    }
    const nlohmann::json& v = *it;
    // Only a whole number the server could have issued; anything else would be stored for good.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() <= std::uint64_t(INT_MAX)) {
        out.user_id = int(v.get<std::uint64_t>());
        return true;
    }
    // Accepts a whole number written as a float, such as 12.0 or 1e3, but not 12.5. The range test
    // comes before the cast, which would be undefined for a value too big for int.
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (d >= 0 && d <= double(INT_MAX) && d == std::trunc(d)) {
            out.user_id = int(d);
            return true;
        }
    }
    why = "user_id " + v.dump() + " is not a whole number from 0 to " + std::to_string(INT_MAX);
    return false;
}

void TarnAnalytics::Initialize(const std::string& gName, const std::string& gVersion) {
    gameId = gName;
    gameVersion = gVersion;
    // -1 stands for no id yet and makes the analytics manager ask for one.
    userId = engine::PlayerPrefs::GetIntInRange("UserID", -1, -1, INT_MAX);
    std::string dir = SaveFolder::Current();
    if (!dir.empty()) LoadOverrideFile(dir + "/" + kOverrideFile);
    // Checked last, because the override file may have supplied an address where the build has
    // none.
    if (!Enabled()) Log::Info("Statistics are off: no statistics server address is configured");
}

// Both addresses come from the same base and are empty together, so Enabled needs to look at only
// one.
void TarnAnalytics::SetBaseAddress(const std::string& baseUrl) {
    eventUrl = UrlFor(baseUrl, "/tarn-analytic/api/v1/game-statistic");
    getUserIdUrl = UrlFor(baseUrl, "/tarn-analytic/api/v1/get-user-id");
}

bool TarnAnalytics::LoadOverrideFile(const std::string& path) {
    std::error_code ec;
    // A missing file is the normal case and returns without a message; the unusable ones below
    // each log a warning.
    if (!std::filesystem::exists(path, ec)) return false;
    if (std::filesystem::is_directory(path, ec)) {
        Log::Warning(path + ": is a folder, not a statistics override");
        return false;
    }
    std::string text, error;
    nlohmann::json j;
    // Parse is skipped when the read fails, which leaves error empty; the message then says
    // unreadable.
    if (!engine::AtomicFile::Read(path, text) || !engine::JsonRecord::Parse(text, j, error)) {
        Log::Warning(path + ": not a statistics override (" + (error.empty() ? "unreadable" : error) + ")");
        return false;
    }
    std::string base = engine::JsonRecord::GetString(j, "baseUrl");
    if (base.empty()) {
        Log::Warning(path + ": expected {\"baseUrl\": \"http://host:port\"}");
        return false;
    }
    SetBaseAddress(base);
    Log::Info("Statistics server address from " + path + ": " + base);
    return true;
}

HttpClient& TarnAnalytics::Http() {
    if (engine::Engine* e = engine::Engine::Get()) return e->GetOrCreateSystem<StatsHttpSystem>().client;
    static HttpClient unpolled; // no frame loop: requests never complete
    return unpolled;
}

// An offset of +5:30 is 19800 seconds and gives 5; -3:30 is -12600 seconds and gives -3.
int TarnAnalytics::UtcOffsetHours() {
    tzset();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return int(local.tm_gmtoff / 3600); // integer division truncates toward zero
}

// Takes the user id as it is at the call, so a record made before the id arrives would carry -1.
engine::FormFields TarnAnalytics::EventRecord(const std::string& eventName, int levelIndex) {
    return {{"event_name", eventName},
            {"user_id", std::to_string(userId)},
            {"level_index", std::to_string(levelIndex)},
            {"utc_offset", std::to_string(UtcOffsetHours())},
            {"game_version", gameVersion},
            {"game_id", gameId}};
}

engine::Routine TarnAnalytics::FirstTimeGetId() {
    if (!Enabled()) co_return;
    // The Part's form appends the id raw; escaping keeps any id a valid query.
    std::string url = getUserIdUrl + "?device-id=" + HttpClient::UrlEscape(engine::DeviceId::Get(nullptr));
    std::shared_ptr<HttpRequest> request = Http().Get(url, requestTimeoutMs);
    co_await WaitForEndOfFrame{};
    while (!request->done)
        co_await WaitForEndOfFrame{};
    // This and the other early exits leave the id at -1 with nothing stored, so the next app start
    // asks again.
    if (!request->ok) {
        Log::Error(request->error);
        co_return;
    }
    Log::Info("Form upload complete! output : " + request->text);
    nlohmann::json reply;
    std::string error;
    if (!engine::JsonRecord::Parse(request->text, reply, error)) {
        Log::Error("The user id reply is not valid JSON: " + error);
        co_return;
    }
    TarnInitResponse response;
    if (!ReadInitResponse(reply, response, error)) {
        Log::Error("The user id reply is not usable: " + error);
        co_return;
    }
    // Set before the session start is sent, because EventRecord reads it. Storing it lets later
    // starts skip this request.
    userId = response.user_id;
    engine::PlayerPrefs::SetInt("UserID", userId);
    if (AnalyticsManager* manager = AnalyticsManager::I()) manager->SendSessionStart();
}

// The record is taken by value, so the routine owns its copy whatever the caller does. A failed
// post is logged and not sent again.
engine::Routine TarnAnalytics::PostDataRoutine(engine::FormFields data) {
    if (!Enabled()) co_return;
    std::shared_ptr<HttpRequest> request = Http().PostForm(eventUrl, data, requestTimeoutMs);
    co_await WaitForEndOfFrame{};
    while (!request->done)
        co_await WaitForEndOfFrame{};
    if (request->ok)
        Log::Info("Form upload complete! output : " + request->text);
    else
        Log::Error(request->error);
}

} // namespace stampede
