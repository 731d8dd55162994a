#include "engine/core/Log.h"

#include <cstdio>
#include <fstream>
#include <memory>

namespace stampede::engine {
namespace {
struct LogState {
    bool toStderr = true;
    std::unique_ptr<std::ofstream> file;
    std::vector<std::pair<int, Log::Sink>> sinks;
    int nextId = 1;
};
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
} // namespace

void Log::Write(LogLevel level, std::string_view line) {
    auto& s = State();
    if (s.toStderr) std::fprintf(stderr, "%s%.*s\n", Prefix(level), int(line.size()), line.data());
    if (s.file && *s.file) {
        *s.file << Prefix(level) << line << '\n';
        s.file->flush();
    }
    for (auto& [id, sink] : s.sinks) sink(level, line);
}

void Log::SetFile(const std::string& path) {
    auto& s = State();
    s.file.reset();
    if (!path.empty()) s.file = std::make_unique<std::ofstream>(path, std::ios::app);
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
