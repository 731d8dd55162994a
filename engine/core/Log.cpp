/*
 * Sends each log line to as many as three outputs: stderr, a size-limited file and registered
 * callbacks. They share one LogState, which Write goes through under a lock of its own. SetFile
 * chooses the file and its limit, and Rotate replaces the file once the byte count reaches that
 * limit. LogCapture registers itself as a callback for its lifetime and stores the lines for
 * exact-match queries.
 */
#include "engine/core/Log.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

namespace stampede::engine {
namespace {
struct LogState {
    bool toStderr = true;
    std::unique_ptr<std::ofstream> file;
    std::string path;
    std::size_t maxBytes = 0;
    std::size_t bytes = 0; // in the current file
    std::vector<std::pair<int, Log::Sink>> sinks;
    int nextId = 1;
};
// Built on first use, so a static in another unit can log from its constructor.
LogState& State() {
    static LogState s;
    return s;
}
const char* Prefix(LogLevel l) {
    switch (l) {
    case LogLevel::Info: return "info: ";
    case LogLevel::Warning: return "warning: ";
    case LogLevel::Error: return "error: ";
    }
    return "";
}
// Keeps one older file beside the current one.
void Rotate(LogState& s) {
    // Closed before the rename, since some platforms refuse to rename an open file.
    s.file.reset();
    std::error_code ec;
    std::filesystem::rename(s.path, s.path + ".1", ec);
    // When the rename fails, appending keeps the old lines; the count still restarts, so the next
    // try comes after another maxBytes.
    s.file = std::make_unique<std::ofstream>(s.path, ec ? std::ios::app : std::ios::trunc);
    s.bytes = 0;
}
} // namespace

void Log::Write(LogLevel level, std::string_view line) {
    // Start-up work on other threads (font baking) may report too; a sink may log again.
    static std::recursive_mutex writing;
    std::lock_guard<std::recursive_mutex> lock(writing);
    auto& s = State();
    // A string_view need not end in a null, so its length is passed along.
    if (s.toStderr) std::fprintf(stderr, "%s%.*s\n", Prefix(level), int(line.size()), line.data());
    if (s.file && *s.file) {
        const char* prefix = Prefix(level);
        *s.file << prefix << line << '\n';
        s.file->flush();
        s.bytes += std::char_traits<char>::length(prefix) + line.size() + 1;
        // Checked after the write, so a line is never split: at 95 of 100 bytes, "hello" as info
        // adds 6 + 5 + 1 and rotates at 107.
        if (s.bytes >= s.maxBytes) Rotate(s);
    }
    for (auto& [id, sink] : s.sinks) sink(level, line);
}

void Log::SetFile(const std::string& path, std::size_t maxBytes) {
    auto& s = State();
    s.file.reset();
    s.path = path;
    s.maxBytes = std::max<std::size_t>(maxBytes, 1);
    if (path.empty()) return;
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    // What an earlier run left in the file counts toward the limit.
    s.bytes = ec ? 0 : std::size_t(size);
    if (s.bytes >= s.maxBytes) {
        Rotate(s);
        return;
    }
    s.file = std::make_unique<std::ofstream>(path, std::ios::app);
}

void Log::SetStderr(bool on) { State().toStderr = on; }

int Log::AddSink(Sink sink) {
    auto& s = State();
    s.sinks.emplace_back(s.nextId, std::move(sink));
    return s.nextId++;
}

void Log::RemoveSink(int id) {
    auto& v = State().sinks;
    std::erase_if(v, [id](auto& p) { return p.first == id; });
}

LogCapture::LogCapture() {
    // The callback holds this object's address, so the destructor must remove it.
    id_ = Log::AddSink([this](LogLevel l, std::string_view t) { lines_.push_back({l, std::string(t)}); });
}
LogCapture::~LogCapture() { Log::RemoveSink(id_); }

bool LogCapture::Contains(std::string_view text) const { return Count(text) > 0; }
bool LogCapture::Contains(LogLevel level, std::string_view text) const {
    for (auto& l : lines_)
        if (l.level == level && l.text == text) return true;
    return false;
}
int LogCapture::Count(std::string_view text) const {
    int n = 0;
    for (auto& l : lines_) n += l.text == text;
    return n;
}

} // namespace stampede::engine
