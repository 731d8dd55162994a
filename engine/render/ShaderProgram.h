#pragma once
// A linked GL program built from GLSL written once for both desktop GL 3.3 core and OpenGL ES 3.0:
// the version line (and ES precision) is added here, so shader text never uses what ES lacks.
#include <cstdint>
#include <string>
#include <unordered_map>

namespace stampede::engine {

class ShaderProgram {
public:
    ShaderProgram() = default;
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    // `defines` are lines such as "#define TOON 1\n"; false (with the log in `error`) on a compile or link error.
    bool Build(const char* vertex, const char* fragment, const std::string& defines, std::string* error);
    bool valid() const { return program_ != 0; }
    void Use() const;
    // -1 when the program has no such uniform (set calls then do nothing, as GL does).
    int Location(const char* name) const;
    uint32_t handle() const { return program_; }

private:
    uint32_t program_ = 0;
    uint32_t epoch_ = 0;
    mutable std::unordered_map<std::string, int> locations_;
};

} // namespace stampede::engine
