#pragma once
// Appends one JSON object per line to a file; a journal that survives crashes line by line.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace stampede::engine {

class JsonLinesFile {
public:
    // Past maxBytes the file is renamed to path + ".1" (replacing the older one) and a fresh one starts:
    // an hour of play must not fill the disk with journal lines.
    static constexpr std::size_t kDefaultMaxBytes = 2u << 20;

    JsonLinesFile() = default;
    explicit JsonLinesFile(std::string path, std::size_t maxBytes = kDefaultMaxBytes)
        : path_(std::move(path)), maxBytes_(maxBytes) {}

    const std::string& Path() const { return path_; }
    // False (with one error line per failing file) when the line could not be written; no path is a no-op.
    bool Append(const nlohmann::json& record);
    static std::vector<nlohmann::json> ReadAll(const std::string& path);

private:
    std::string path_;
    std::size_t maxBytes_ = kDefaultMaxBytes;
    bool reported_ = false;
};

} // namespace stampede::engine
