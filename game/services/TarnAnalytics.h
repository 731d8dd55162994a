#pragma once
// Client of the maker's statistics server: the install's user id (issued by the server, kept under
// "UserID") and event records posted as URL-encoded forms. One set of values per app run.
//
// The server address is the build setting STAMPEDE_STATS_BASE_URL. For development it can be overridden
// by a file stats.json in the save folder, read by Initialize: {"baseUrl": "http://127.0.0.1:8080"}.
// With no address at all, statistics are off: nothing is requested or posted.
#include <string>

#include "engine/platform/HttpClient.h"
#include "engine/time/Routine.h"

namespace stampede {

class TarnAnalytics {
public:
    struct TarnInitResponse {
        int user_id = 0; // a reply without the field reads as 0
    };

    // base + path, or empty (statistics off) when base is empty.
    static std::string UrlFor(std::string base, const char* path) {
        while (!base.empty() && base.back() == '/')
            base.pop_back();
        return base.empty() ? std::string() : base + path;
    }

    static inline std::string gameVersion;
    static inline std::string gameId;
    static inline int userId = -1;
    // Empty when no server address is configured.
    static inline std::string eventUrl = UrlFor(STAMPEDE_STATS_BASE_URL, "/tarn-analytic/api/v1/game-statistic");
    static inline std::string getUserIdUrl = UrlFor(STAMPEDE_STATS_BASE_URL, "/tarn-analytic/api/v1/get-user-id");
    // Time-out of every request; tests shorten it.
    static inline long requestTimeoutMs = 5000;

    static constexpr const char* kOverrideFile = "stats.json";

    // Game identity, the stored user id, and the development address override if present.
    static void Initialize(const std::string& gName, const std::string& gVersion);

    // The user-id request and one event post; both run on the analytics manager.
    static engine::Routine FirstTimeGetId();
    static engine::Routine PostDataRoutine(engine::FormFields data);

    // The event record, fields in the server's order.
    static engine::FormFields EventRecord(const std::string& eventName, int levelIndex);
    // Whole hours (toward zero) of local clock time minus UTC, now.
    static int UtcOffsetHours();

    // Points both addresses at a server ("http://host:port"; no trailing slash needed); empty turns
    // statistics off.
    static void SetBaseAddress(const std::string& baseUrl);
    static bool Enabled() { return !eventUrl.empty(); }
    // Reads the id reply. A reply with no user_id reads 0; false (and why) when the reply is not an
    // object or its user_id is not a whole number from 0 to the int limit.
    static bool ReadInitResponse(const nlohmann::json& reply, TarnInitResponse& out, std::string& why);
    // Reads {"baseUrl": ...} from a file; false (and nothing changed) when absent or unusable.
    static bool LoadOverrideFile(const std::string& path);
    static engine::HttpClient& Http();
};

void from_json(const nlohmann::json& j, TarnAnalytics::TarnInitResponse& r);

} // namespace stampede
