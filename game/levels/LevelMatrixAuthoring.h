#pragma once
// The authoring side of the level matrix, shared by the authoring tool and its tests: load the matrix
// template (content/matrix/LevelMatrix.json), regenerate, and write the matrix and the changed module
// weights back into content.
#include <string>

namespace stampede {

class LevelMatrixAuthoring {
public:
    static constexpr const char* kMatrixTemplate = "matrix/LevelMatrix";

    struct Result {
        bool ok = false;
        int levels = 0; // entries in the matrix after generation
        int modulesWritten = 0;
        std::string error;
    };

    // Needs a running engine and scene (the tool makes them). Regenerates the matrix held by the template
    // under the content root and rewrites the template's matrix and every module asset's weight.
    static Result Generate(const std::string& matrixTemplate = kMatrixTemplate, bool write = true);
    // One line per matrix entry: index, then the piece names (for the tool's "show").
    static std::string Describe(const std::string& matrixTemplate = kMatrixTemplate);
};

} // namespace stampede
