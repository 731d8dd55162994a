#include "engine/platform/DeviceId.h"

#include "engine/core/Log.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/platform/Sha256.h"

#include <cstdint>
#include <fstream>
#include <random>

namespace stampede::engine {
namespace {
std::string& Cache() {
    static std::string id;
    return id;
}

std::string ReadMachineId(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return "";
    std::size_t end = line.find_last_not_of(" \t\r");
    std::string_view id = std::string_view(line).substr(0, end == std::string::npos ? 0 : end + 1);
    // The machine id is 32 hex digits; "uninitialized" and empty files mean none was set up.
    if (id.size() != 32 || id.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) return "";
    return std::string(id);
}

std::string RandomId() {
    std::random_device rd;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t v = rd();
        for (int j = 0; j < 8; ++j) s += kHex[(v >> (28 - 4 * j)) & 15];
    }
    return s;
}
} // namespace

std::vector<std::string> DeviceId::DefaultMachineIdPaths() { return {"/etc/machine-id", "/var/lib/dbus/machine-id"}; }

std::string DeviceId::FromMachineId(std::string_view machineId) {
    return Sha256::Hex(Sha256::Hmac(machineId, kSalt));
}

std::string DeviceId::Compute(SaveStore* store, const std::vector<std::string>& machineIdPaths) {
    for (auto& path : machineIdPaths) {
        std::string machineId = ReadMachineId(path);
        if (!machineId.empty()) return FromMachineId(machineId);
    }
    SaveStore& s = store ? *store : PlayerPrefs::Store();
    std::string kept = s.GetString(kStoreKey);
    if (!kept.empty()) return kept;
    std::string id = RandomId();
    s.SetString(kStoreKey, id);
    Log::Info("DeviceId: no machine id found; generated a random device id");
    return id;
}

std::string DeviceId::Get(SaveStore* store) {
    std::string& cache = Cache();
    if (cache.empty()) cache = Compute(store, DefaultMachineIdPaths());
    return cache;
}

void DeviceId::ResetCache() { Cache().clear(); }

} // namespace stampede::engine
