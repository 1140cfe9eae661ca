// The viewer's command line: `marrowlight [OPTIONS] [PATH ...]`.
// Parsing is pure: it neither prints nor opens anything; the caller decides
// from the result whether to run, print a text or report a usage error.
#pragma once

#include "shaders/TessSettings.hpp"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// Which views a per-view option applies to.
enum class ViewSides { Left, Right, Both };
bool includesLeft(ViewSides sides);
bool includesRight(ViewSides sides);

// The refined surface a view draws.
enum class SurfaceKind { Phong, Pn };

// What the command line asks for. Every option is optional: an empty optional
// or a false flag means "not given", and the viewer keeps its own default.
struct ViewerOptions {
    std::vector<std::string> paths; // in command-line order

    std::optional<float> alpha;    // --alpha, 0 to 1
    std::optional<int32_t> outer;  // --outer, 1 to 64
    std::optional<int32_t> inner;  // --inner, 0 to 64
    std::optional<LevelMode> levels; // --levels fixed|distance|screen
    std::optional<int32_t> pixels; // --pixels, 1 to 64 (pixels per segment for screen levels)
    bool noTessellation = false;   // --no-tessellation
    bool quads = false;            // --quads: quad patches and the quad list
    std::optional<ViewSides> wireframe; // --wireframe left|right|both
    bool smoothNormals = false;    // --smooth-normals

    std::optional<std::string> screenshot; // --screenshot FILE.png
    std::optional<int32_t> frames;         // --frames, 1 or more

    bool stats = false;                       // --stats
    std::optional<ViewSides> baseMesh;        // --base-mesh left|right|both
    std::optional<ViewSides> colourLevels;    // --colour-levels left|right|both
    std::optional<ViewSides> colourDistance;  // --colour-distance left|right|both
    bool follow = false;                      // --follow
    std::optional<SurfaceKind> surface;       // --surface phong|pn (both views)
    std::optional<SurfaceKind> surfaceLeft;   // --surface-left phong|pn
    std::optional<SurfaceKind> surfaceRight;  // --surface-right phong|pn
    bool cull = false;                        // --cull
    bool noWatertight = false;                // --no-watertight
    bool noGuard = false;                     // --no-guard

    std::optional<std::string> reference;  // --reference PATH: the surface the left view is measured against
    std::optional<float> simplify;         // --simplify F, 0 < F < 1: draw a copy with F times the triangles
    bool bestAlpha = false;                // --best-alpha
    std::optional<std::string> exportFile; // --export FILE.obj: the left view's refined surface

    static constexpr int32_t defaultFrames = 3;
    // Frames drawn before the screenshot is taken.
    int32_t framesToDraw() const { return frames.value_or(defaultFrames); }
    // A view's surface: its own option when given, otherwise --surface, whatever
    // their order on the command line.
    std::optional<SurfaceKind> leftSurface() const { return surfaceLeft ? surfaceLeft : surface; }
    std::optional<SurfaceKind> rightSurface() const { return surfaceRight ? surfaceRight : surface; }

    bool operator==(const ViewerOptions&) const = default;
};

struct CommandLineResult {
    enum class Kind {
        Run,        // open the window with `options`
        Print,      // print `text` on standard output and end with status 0 (--help, --version)
        UsageError, // print `text` and "see marrowlight --help" on standard error, status 2
    };
    Kind kind = Kind::Run;
    ViewerOptions options; // Kind::Run only
    // Kind::Print: the whole text, ending in '\n'. Kind::UsageError: the one
    // line naming the option and what it accepts, without '\n'.
    std::string text;

    // 0 for Run and Print, 2 for UsageError.
    int exitStatus() const;
};

// `argv[0]` is the program and is skipped. Options may come before, between
// and after the paths, as "--option value" or "--option=value"; "--" ends the
// options, so every later argument is a path. A repeated option keeps its last
// value. --help, or else --version, anywhere before "--" wins over everything
// else on the line, including errors.
CommandLineResult parseCommandLine(int argc, const char* const* argv);
// The same for the arguments after the program name.
CommandLineResult parseArguments(const std::vector<std::string>& arguments);

// For Print and UsageError: writes the text to `out` or `err` as described
// above and returns the exit status. For Run: writes nothing, returns 0.
int reportCommandLineResult(const CommandLineResult& result, std::ostream& out, std::ostream& err);

// The --help text: usage, what a PATH may be, every option with its range.
std::string usageText();
// The --version text.
std::string versionText();

} // namespace quorvel
