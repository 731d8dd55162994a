#pragma once
// Appends one JSON object per line to a file; a journal that survives crashes line by line.
#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace stampede::engine {

class JsonLinesFile {
public:
    JsonLinesFile() = default;
    explicit JsonLinesFile(std::string path) : path_(std::move(path)) {}

    const std::string& Path() const { return path_; }
    // False (with one error line per failing file) when the line could not be written; no path is a no-op.
    bool Append(const nlohmann::json& record);
    static std::vector<nlohmann::json> ReadAll(const std::string& path);

private:
    std::string path_;
    bool reported_ = false;
};

} // namespace stampede::engine
