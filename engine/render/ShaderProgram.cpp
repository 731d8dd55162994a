/*
 * Compiles a vertex and a fragment shader, links them, and keeps the program together with a cache
 * of its uniform locations. Build has to succeed before Use or Location can refer to a real
 * program. The context epoch stored with the program decides whether the destructor may still
 * delete it.
 */
#include "engine/render/ShaderProgram.h"

#include <epoxy/gl.h>

#include <vector>

#include "engine/render/GpuContext.h"

namespace stampede::engine {
namespace {
GLuint Compile(GLenum type, const std::string& src, std::string* error) {
    GLuint s = glCreateShader(type);
    const char* p = src.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        // At least one zeroed char, so an empty log still reads as a valid string.
        std::vector<char> log(size_t(std::max(len, 1)));
        glGetShaderInfoLog(s, len, nullptr, log.data());
        if (error) *error = std::string(type == GL_VERTEX_SHADER ? "vertex: " : "fragment: ") + log.data();
        glDeleteShader(s);
        return 0;
    }
    return s;
}
} // namespace

ShaderProgram::~ShaderProgram() {
    if (program_ && GpuContext::Owns(epoch_)) glDeleteProgram(program_);
}

bool ShaderProgram::Build(const char* vs, const char* fs, const std::string& defines, std::string* error) {
    const std::string header = GpuContext::gles() ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                                                  : "#version 330 core\n";
    // GLSL wants #version first, so the defines follow the header. Both stages get the same
    // defines, which keeps their #ifdef inputs and outputs matching.
    GLuint v = Compile(GL_VERTEX_SHADER, header + defines + vs, error);
    if (!v) return false;
    GLuint f = Compile(GL_FRAGMENT_SHADER, header + defines + fs, error);
    if (!f) {
        glDeleteShader(v);
        return false;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // An attached shader is only flagged here; GL frees it when the program goes.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
        std::vector<char> log(size_t(std::max(len, 1)));
        glGetProgramInfoLog(p, len, nullptr, log.data());
        if (error) *error = std::string("link: ") + log.data();
        glDeleteProgram(p);
        return false;
    }
    // Failed builds return before this and leave the members as they were. Cached locations belong
    // to one link, so they are dropped.
    program_ = p;
    epoch_ = GpuContext::epoch();
    locations_.clear();
    return true;
}

void ShaderProgram::Use() const { glUseProgram(program_); }

int ShaderProgram::Location(const char* name) const {
    auto it = locations_.find(name);
    if (it != locations_.end()) return it->second;
    int loc = glGetUniformLocation(program_, name);
    // A -1 is cached too, so a missing uniform costs one GL query.
    locations_.emplace(name, loc);
    return loc;
}

} // namespace stampede::engine
