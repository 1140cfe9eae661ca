// Linked shader programs kept on disk between runs as the driver's own
// program binaries (glGetProgramBinary), so that a start-up after the first
// skips compiling and linking.
#pragma once

#include "gpu/ShaderProgram.hpp"

#include <cstdint>
#include <filesystem>
#include <string>

namespace quorvel {

// The stages of one program as ShaderProgram takes them; empty stages are
// left out (a program without tessellation leaves both tessellation stages
// empty). `defines` go into every stage. `label`, when given, names the
// program (see ShaderProgram::label); it is no part of the cache's key.
struct ProgramSources {
    std::string vertex;
    std::string tessControl;
    std::string tessEvaluation;
    std::string fragment;
    ShaderDefines defines;
    std::string label;
};

// Compiles and links `sources` into a new program, exactly as the builder
// calls addVertexShader, addTessellationShaders, addFragmentShader, link would.
ShaderProgram buildProgram(const ProgramSources& sources);

// A folder of program binaries, one file per program, named by a hash of the
// driver's identification (vendor, renderer, version, shading language
// version) and of the stage texts the driver receives. A file is used only
// when everything it records matches and its checksum holds, and the driver
// accepts it; on any mismatch or error link() compiles from the sources
// instead and writes a fresh file. Failing to write is not an error: the next
// start compiles again. Needs a current OpenGL context.
class ProgramCache {
public:
    // How the last link() got its program.
    enum class Outcome { None, Loaded, Compiled };

    // Binaries under `folder` (made when the first one is written). An empty
    // folder keeps nothing: every link() compiles.
    explicit ProgramCache(std::filesystem::path folder = defaultFolder());

    // $XDG_CACHE_HOME/marrowlight when XDG_CACHE_HOME is set to an absolute
    // path, else $HOME/.cache/marrowlight; empty when neither can be used.
    static std::filesystem::path defaultFolder();

    // A linked program for `sources`: from its binary file when that is
    // usable, else compiled (compile and link errors throw as from
    // ShaderProgram) and then stored.
    ShaderProgram link(const ProgramSources& sources);

    Outcome lastOutcome() const { return outcome; }
    // The file a program of these sources is kept in (empty without a folder).
    std::filesystem::path fileFor(const ProgramSources& sources) const;

private:
    std::string driverIdentification() const;
    std::string stageTexts(const ProgramSources& sources) const;

    std::filesystem::path folder;
    mutable std::string driver; // read from the context on first use
    Outcome outcome = Outcome::None;
};

} // namespace quorvel
