#pragma once
// A stable, anonymous id of this device: an app-specific HMAC-SHA256 of the system's machine id, so the
// machine id itself never leaves the device. Without a machine id, a random id kept in the save store.
#include <string>
#include <string_view>
#include <vector>

namespace stampede::engine {

class SaveStore;

class DeviceId {
public:
    static constexpr std::string_view kSalt = "stampede-device-id";
    static constexpr std::string_view kStoreKey = "__stampede.deviceId"; // private key in the save store

    // The id (lowercase hex), computed once per run. A null store means the PlayerPrefs store.
    static std::string Get(SaveStore* store);
    // The same without the cache, reading the first usable machine-id file of machineIdPaths.
    static std::string Compute(SaveStore* store, const std::vector<std::string>& machineIdPaths);
    // 64 hex digits derived from a machine id.
    static std::string FromMachineId(std::string_view machineId);
    static std::vector<std::string> DefaultMachineIdPaths();
    static void ResetCache();
};

} // namespace stampede::engine
