// The statistics server's replies on arbitrary bytes: the JSON reader and the user-id record.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/platform/JsonRecord.h"
#include "game/services/TarnAnalytics.h"

using namespace stampede;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    nlohmann::json reply;
    std::string error;
    // Input the parser rejects ends the run here, so the readers below work on parsed JSON only.
    if (!engine::JsonRecord::Parse(text, reply, error)) return 0;
    TarnAnalytics::TarnInitResponse r;
    std::string why;
    // A refused reply may hold anything; one that is accepted must carry an id from 0 to INT_MAX,
    // and the abort makes the fuzzer report it otherwise.
    if (TarnAnalytics::ReadInitResponse(reply, r, why) && (r.user_id < 0 || r.user_id > INT_MAX)) std::abort();
    (void)engine::JsonRecord::GetInt(reply, "user_id");
    (void)engine::JsonRecord::GetString(reply, "baseUrl");
    return 0;
}
