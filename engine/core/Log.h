#pragma once
// Plain-text logging at three levels: stderr, an optional log file, and capture sinks for tests.
#include <cstddef>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace stampede::engine {

enum class LogLevel { Info, Warning, Error };

class Log {
public:
    static void Info(std::string_view line) { Write(LogLevel::Info, line); }
    static void Warning(std::string_view line) { Write(LogLevel::Warning, line); }
    static void Error(std::string_view line) { Write(LogLevel::Error, line); }
    static void Write(LogLevel level, std::string_view line);

    // Appends every line to this file as well (empty path closes it). Once the file passes maxBytes it
    // is renamed to path + ".1" (replacing the older one) and a fresh file starts, so at most about
    // twice maxBytes of log are kept.
    static constexpr std::size_t kDefaultMaxFileBytes = 2u << 20;
    static void SetFile(const std::string& path, std::size_t maxBytes = kDefaultMaxFileBytes);
    static void SetStderr(bool on);

    using Sink = std::function<void(LogLevel, std::string_view)>;
    static int AddSink(Sink sink);
    static void RemoveSink(int id);
};

// Records every line while alive; tests assert on exact texts.
class LogCapture {
public:
    struct Line {
        LogLevel level;
        std::string text;
    };
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Line>& lines() const { return lines_; }
    bool Contains(std::string_view text) const;
    bool Contains(LogLevel level, std::string_view text) const;
    int Count(std::string_view text) const;
    void Clear() { lines_.clear(); }

private:
    std::vector<Line> lines_;
    int id_;
};

// Concatenates anything streamable: Str("Level ", n, " loaded").
template <class... A> std::string Str(const A&... a) {
    std::ostringstream s;
    (s << ... << a);
    return s.str();
}

} // namespace stampede::engine
