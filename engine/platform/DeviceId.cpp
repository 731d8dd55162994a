/*
 * Produces one stable hex id for the device and remembers it for the run. Compute tries the
 * machine-id files in order and hashes the first usable one; if none works, it falls back to a
 * random id kept in the save store. Get puts a process-wide cache in front of that, filled from
 * the default paths.
 */
#include "engine/platform/DeviceId.h"

#include "engine/core/Log.h"
#include "engine/platform/PlayerPrefs.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <random>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <unistd.h>

namespace stampede::engine {
namespace {
// An empty string means no id has been computed yet, which is what Get tests and ResetCache
// restores.
std::string& Cache() {
    static std::string id;
    return id;
}

std::string ReadMachineId(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return "";
    // Trailing blanks and a carriage return would spoil the length check below. A line of nothing
    // but blanks gives npos, hence an empty id that is rejected.
    std::size_t end = line.find_last_not_of(" \t\r");
    std::string_view id = std::string_view(line).substr(0, end == std::string::npos ? 0 : end + 1);
    // The machine id is 32 hex digits; "uninitialized" and empty files mean none was set up.
    if (id.size() != 32 || id.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
        return "";
    return std::string(id);
}

std::string RandomId() {
    std::uint64_t words[2] = {};
    try {
        std::random_device rd;
        for (auto& w : words)
            w = std::uint64_t(rd()) << 32 | rd();
    } catch (const std::exception& e) {
        // No entropy source: still unique enough per install, from the clock and this process.
        Log::Warning(Str("DeviceId: no random source (", e.what(), "); seeding from the clock"));
        std::seed_seq seed{std::uint64_t(std::chrono::system_clock::now().time_since_epoch().count()),
                           std::uint64_t(::getpid())};
        std::mt19937_64 rng(seed);
        for (auto& w : words)
            w = rng();
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    // Digits come out highest first: shift 60 takes the top four bits, shift 0 the lowest. Each
    // word gives 16 digits, leading zeros included, so the id always has 32.
    for (std::uint64_t w : words)
        for (int shift = 60; shift >= 0; shift -= 4)
            s += kHex[(w >> shift) & 15];
    return s;
}
} // namespace

std::vector<std::string> DeviceId::DefaultMachineIdPaths() {
    return {"/etc/machine-id", "/var/lib/dbus/machine-id"};
}

std::string DeviceId::FromMachineId(std::string_view machineId) {
    // The machine id is the key and the salt the message, so the id is app-specific and one-way.
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!HMAC(EVP_sha256(), machineId.data(), int(machineId.size()),
              reinterpret_cast<const unsigned char*>(kSalt.data()), kSalt.size(), mac, &size))
        return "";
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        // High half first, so the byte 0x3f becomes "3f" and the 32 bytes of the digest become 64
        // digits.
        hex += kHex[mac[i] >> 4];
        hex += kHex[mac[i] & 15];
    }
    return hex;
}

std::string DeviceId::Compute(SaveStore* store, const std::vector<std::string>& machineIdPaths) {
    for (auto& path : machineIdPaths) {
        std::string machineId = ReadMachineId(path);
        if (machineId.empty()) continue;
        if (std::string id = FromMachineId(machineId); !id.empty()) return id;
    }
    // The store is touched only when no path gave an id, so a machine id that appears later takes
    // precedence over a random one already kept.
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
    // The store matters only while the cache is empty; later calls return the first result
    // whichever store they pass.
    if (cache.empty()) cache = Compute(store, DefaultMachineIdPaths());
    return cache;
}

void DeviceId::ResetCache() {
    Cache().clear();
}

} // namespace stampede::engine
