// The save store opened on arbitrary bytes in prefs.db (and, past a separator, in its journal): it must
// open, read, write and reopen without crashing whatever the file holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/platform/SaveStore.h"

using namespace stampede::engine;
namespace fs = std::filesystem;

namespace {
std::string& Dir() {
    static std::string d;
    return d;
}
void Write(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log::SetStderr(false);
    std::string pattern = (fs::temp_directory_path() / "stampede-store-fuzz-XXXXXX").string();
    if (char* p = mkdtemp(pattern.data())) Dir() = p;
    // The assignment above constructs the directory string before this handler is registered, so
    // at exit the handler runs while the string still exists.
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(Dir(), ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& dir = Dir();
    std::error_code ec;
    // Each input starts from an empty directory; a database or journal left by the previous one
    // would make a crash impossible to reproduce from its input alone.
    for (auto& e : fs::directory_iterator(dir, ec))
        fs::remove_all(e.path(), ec);
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    static constexpr std::string_view kSeparator = "----WAL----";
    const std::size_t cut = bytes.find(kSeparator);
    // Without a separator cut is npos, so substr takes the whole input as the database and no
    // journal is written.
    Write(dir + "/prefs.db", bytes.substr(0, cut));
    if (cut != std::string_view::npos) Write(dir + "/prefs.db-wal", bytes.substr(cut + kSeparator.size()));
    {
        // The scope ends this store before the directory is opened again, so the second store has
        // to read what the first one left.
        auto store = SaveStore::Open(dir);
        (void)store->GetInt("Level", 0);
        (void)store->GetIntInRange("SessionCount", 0, 0, 1000);
        (void)store->GetFloat("levelOpenPercentage", 0);
        (void)store->GetString("UserID", "");
        store->SetInt("Level", 3);
        // Within one store the value must read back even when it is not persistent; only the check
        // after reopening depends on IsPersistent.
        if (store->GetInt("Level") != 3) std::abort();
    }
    auto again = SaveStore::Open(dir);
    if (again->IsPersistent() && again->GetInt("Level") != 3) std::abort(); // a write that opened must stick
    return 0;
}
