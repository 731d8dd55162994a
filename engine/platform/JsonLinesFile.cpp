#include "engine/platform/JsonLinesFile.h"

#include "engine/core/Log.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace stampede::engine {

bool JsonLinesFile::Append(const nlohmann::json& record) {
    if (path_.empty()) return true;
    // Replace invalid UTF-8 rather than throw: a journal line must never stop the game.
    std::string line = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    line += '\n';
    // Opened per line: the calls are rare and a line is never left half in a buffer.
    std::FILE* f = std::fopen(path_.c_str(), "a");
    bool ok = f && std::fwrite(line.data(), 1, line.size(), f) == line.size();
    const long size = f ? std::ftell(f) : 0;
    if (f && std::fclose(f) != 0) ok = false;
    if (ok && size >= 0 && std::size_t(size) >= maxBytes_) {
        std::error_code ec;
        std::filesystem::rename(path_, path_ + ".1", ec);
    }
    if (!ok && !reported_) {
        Log::Error(Str("JsonLinesFile: cannot append to ", path_));
        reported_ = true;
    }
    return ok;
}

std::vector<nlohmann::json> JsonLinesFile::ReadAll(const std::string& path) {
    std::vector<nlohmann::json> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_discarded()) out.push_back(std::move(j));
    }
    return out;
}

} // namespace stampede::engine
