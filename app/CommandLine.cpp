/*
 * Turns the program's arguments into a CommandLineResult: options to run with, a text to print, or
 * one error line. A table of option rules drives it: parseArguments looks each name up there and
 * lets the rule's apply function check and store the value, and usageText prints the same table,
 * so an option added to it is parsed and listed alike. Parsing stops at the first error and writes
 * to no stream. reportCommandLineResult does the writing afterwards and hands back the exit
 * status.
 */
#include "app/CommandLine.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <span>
#include <system_error>

namespace quorvel {

namespace {

constexpr std::string_view programName = "marrowlight";
constexpr std::string_view programVersion = "1.0.0";

// Parses all of `text` as a whole number in [min, max].
std::optional<int32_t> parseWhole(std::string_view text, int32_t min, int32_t max) {
    // Read as long long and narrowed only after the range check: 4294967297 would become 1 if it
    // were cast first.
    long long value = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Refuses text without digits or too large for long long (error), text with something left
    // over ("12x" stops at the x), and values outside the range. Empty text has no digits and
    // fails too. A leading space or plus sign is not skipped, so " 5" and "+5" are refused.
    if (error != std::errc() || stop != end || value < min || value > max) return std::nullopt;
    return static_cast<int32_t>(value);
}

// Parses all of `text` as a finite decimal number in [min, max].
std::optional<float> parseReal(std::string_view text, float min, float max) {
    float value = 0.0f;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // from_chars also reads "inf" and "nan", and neither may pass. The range test is negated as a
    // whole because a NaN compares false with everything and would slip through "value < min ||
    // value > max". With 0 to 1, "1e-1" is kept as 0.1.
    if (error != std::errc() || stop != end || !std::isfinite(value) || !(value >= min && value <= max))
        return std::nullopt;
    return value;
}

// One word of the command line and the enum value it selects; an array of these is the whole
// vocabulary of an option.
template <typename T> struct Choice {
    std::string_view word;
    T value;
};

// Matches exactly, case included: "left" is found, "Left" and an empty text are not. The array
// size is deduced, so a table can grow without a count to update.
template <typename T, std::size_t n>
std::optional<T> parseChoice(std::string_view text, const Choice<T> (&choices)[n]) {
    for (const Choice<T>& choice : choices)
        if (choice.word == text) return choice.value;
    return std::nullopt;
}

// These tables have static storage because storeChoice keeps references to them inside the option
// rules, which last until the program ends. A new word also has to be added to the matching
// "accepts" text, which is written out separately.
constexpr Choice<ViewSides> sideChoices[] = {
    {"left", ViewSides::Left}, {"right", ViewSides::Right}, {"both", ViewSides::Both}};
constexpr Choice<LevelMode> levelChoices[] = {
    {"fixed", LevelMode::Fixed}, {"distance", LevelMode::Distance}, {"screen", LevelMode::Screen}};
constexpr Choice<SurfaceKind> surfaceChoices[] = {{"phong", SurfaceKind::Phong}, {"pn", SurfaceKind::Pn}};

// Whether `text` names a file ending in `suffix` (lower case; any case matches).
bool endsWithSuffix(std::string_view text, std::string_view suffix) {
    // A name of its own before the suffix, and not a folder.
    if (text.size() <= suffix.size()) return false;
    // The size check above keeps both positions inside the text: in "a.png" the tail starts at 1
    // and the character before it is at 0.
    const std::string_view tail = text.substr(text.size() - suffix.size());
    const char before = text[text.size() - suffix.size() - 1];
    if (before == '/') return false;
    // Lowers only A to Z, whatever the locale, and only in the text: "A.PNG" matches ".png", but a
    // suffix given as ".PNG" would match nothing.
    return std::equal(tail.begin(), tail.end(), suffix.begin(), suffix.end(),
                      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

bool endsWithPng(std::string_view text) { return endsWithSuffix(text, ".png"); }

// One option: its name, the placeholder of its value (empty for a flag), what
// it accepts (for the error line) and what it does (for --help). `apply`
// stores a value and returns false when the value is not acceptable; it is
// empty for --help and --version, which parseArguments answers before the
// options are read.
struct OptionRule {
    std::string_view name;
    std::string_view valueName;
    std::string_view accepts;
    std::string_view help;
    // Every rule writes to the options only when it returns true, so a refused value leaves them
    // as they were.
    std::function<bool(ViewerOptions&, std::string_view)> apply;

    // The placeholder alone decides this, for the parser and the help text, so a rule that needs a
    // value must name one.
    bool takesValue() const { return !valueName.empty(); }
};

// Makes the apply function of a whole-number option. The member pointer and both bounds are
// captured by value, so the function can outlive this call. With 1 and 64, "64" is stored, while
// "65" leaves the field alone and returns false.
template <typename T> auto storeWhole(std::optional<T> ViewerOptions::*field, int32_t min, int32_t max) {
    return [=](ViewerOptions& options, std::string_view text) {
        const std::optional<int32_t> value = parseWhole(text, min, max);
        if (value) options.*field = *value;
        return value.has_value();
    };
}

template <typename T, std::size_t n>
auto storeChoice(std::optional<T> ViewerOptions::*field, const Choice<T> (&choices)[n]) {
    // The table is captured by reference and must outlive the returned function; a table local to
    // the caller would leave it dangling.
    return [field, &choices](ViewerOptions& options, std::string_view text) {
        const std::optional<T> value = parseChoice(text, choices);
        if (value) options.*field = *value;
        return value.has_value();
    };
}

// Makes the apply function of a flag. It ignores its text and cannot fail, which is why
// parseArguments does not look at what it returns.
auto setFlag(bool ViewerOptions::*field) {
    return [=](ViewerOptions& options, std::string_view) {
        options.*field = true;
        return true;
    };
}

constexpr std::string_view sidesAccepted = "left, right or both";
constexpr std::string_view surfaceAccepted = "phong or pn";

// Every option in the order --help lists them.
const std::vector<OptionRule>& optionRules() {
    // Built once, at the first call. findRule hands out pointers into this vector, so nothing may
    // be added or removed later.
    static const std::vector<OptionRule> rules = {
        {"--help", "", "", "print this text and exit", nullptr},
        {"--version", "", "", "print the version and exit", nullptr},
        {"--alpha", "A", "a number from 0 to 1", "shape factor: 1 the flat surface, 0 the full curve",
         [](ViewerOptions& options, std::string_view text) {
             // Both ends of the range count: "0" and "1" are accepted, "1.01" is not.
             const std::optional<float> value = parseReal(text, 0.0f, 1.0f);
             if (value) options.alpha = *value;
             return value.has_value();
         }},
        {"--outer", "N", "a whole number from 1 to 64", "outer tessellation level (gl_TessLevelOuter)",
         storeWhole(&ViewerOptions::outer, 1, 64)},
        {"--inner", "N", "a whole number from 0 to 64", "inner tessellation level (gl_TessLevelInner)",
         storeWhole(&ViewerOptions::inner, 0, 64)},
        {"--levels", "MODE", "fixed, distance or screen",
         "fixed levels, levels by distance, or levels by edge length on screen",
         storeChoice(&ViewerOptions::levels, levelChoices)},
        {"--pixels", "N", "a whole number from 1 to 64", "pixels per segment for screen levels",
         storeWhole(&ViewerOptions::pixels, 1, 64)},
        {"--no-tessellation", "", "", "draw without the tessellation shaders", setFlag(&ViewerOptions::noTessellation)},
        {"--quads", "", "", "start with quad patches and the quad models", setFlag(&ViewerOptions::quads)},
        {"--wireframe", "VIEWS", sidesAccepted, "draw these views in wireframe",
         storeChoice(&ViewerOptions::wireframe, sideChoices)},
        {"--smooth-normals", "", "", "smooth normals where the file has none",
         setFlag(&ViewerOptions::smoothNormals)},
        {"--surface", "KIND", surfaceAccepted, "the refined surface of both views",
         storeChoice(&ViewerOptions::surface, surfaceChoices)},
        {"--surface-left", "KIND", surfaceAccepted, "the refined surface of the left view",
         storeChoice(&ViewerOptions::surfaceLeft, surfaceChoices)},
        {"--surface-right", "KIND", surfaceAccepted, "the refined surface of the right view",
         storeChoice(&ViewerOptions::surfaceRight, surfaceChoices)},
        {"--base-mesh", "VIEWS", sidesAccepted, "draw the model's own polygon edges over these views",
         storeChoice(&ViewerOptions::baseMesh, sideChoices)},
        {"--colour-levels", "VIEWS", sidesAccepted, "tint these views by tessellation level",
         storeChoice(&ViewerOptions::colourLevels, sideChoices)},
        {"--colour-distance", "VIEWS", sidesAccepted, "colour these views by the distance to the reference",
         storeChoice(&ViewerOptions::colourDistance, sideChoices)},
        {"--follow", "", "", "the right camera follows the left", setFlag(&ViewerOptions::follow)},
        {"--cull", "", "", "cull hidden patches", setFlag(&ViewerOptions::cull)},
        {"--no-watertight", "", "", "bend each patch by its own corner normals, cracks included",
         setFlag(&ViewerOptions::noWatertight)},
        {"--no-guard", "", "", "start without \"keep interactive\" (levels are never capped)",
         setFlag(&ViewerOptions::noGuard)},
        {"--stats", "", "", "print statistics once a second and when the viewer ends",
         setFlag(&ViewerOptions::stats)},
        {"--screenshot", "FILE.png", "a file name ending in .png",
         "draw the frames of --frames, save the window's picture and exit",
         [](ViewerOptions& options, std::string_view text) {
             // Only the name is checked; the disk is not touched while parsing.
             if (!endsWithPng(text)) return false;
             options.screenshot = std::string(text);
             return true;
         }},
        {"--frames", "N", "a whole number, 1 or more", "frames drawn before --screenshot saves (default 3)",
         storeWhole(&ViewerOptions::frames, 1, std::numeric_limits<int32_t>::max())},
        {"--reference", "PATH", "an .obj file",
         "measure the left view's refined surface against this model; print the distance at the end",
         [](ViewerOptions& options, std::string_view text) {
             if (!endsWithSuffix(text, ".obj")) return false;
             options.reference = std::string(text);
             return true;
         }},
        {"--simplify", "F", "a number above 0 and below 1",
         "draw a copy of the model with F times its triangles, measured against the model itself",
         [](ViewerOptions& options, std::string_view text) {
             const std::optional<float> value = parseReal(text, 0.0f, 1.0f);
             // parseReal includes both ends of its range and this option excludes them, so "0.5"
             // passes while "0" and "1" are refused here.
             if (!value || *value <= 0.0f || *value >= 1.0f) return false;
             options.simplify = *value;
             return true;
         }},
        {"--best-alpha", "", "", "set alpha to where the distance to the reference is smallest; print it",
         setFlag(&ViewerOptions::bestAlpha)},
        {"--export", "FILE.obj", "a file name ending in .obj", "write the left view's refined surface as OBJ",
         [](ViewerOptions& options, std::string_view text) {
             if (!endsWithSuffix(text, ".obj")) return false;
             options.exportFile = std::string(text);
             return true;
         }},
    };
    return rules;
}

// Compares whole names, so a shortened "--wire" finds nothing. Returns null for an unknown name;
// any other result stays valid until the program ends.
const OptionRule* findRule(std::string_view name) {
    for (const OptionRule& rule : optionRules())
        if (rule.name == name) return &rule;
    return nullptr;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Starts from a fresh result, so options read before the error are dropped.
CommandLineResult usageError(std::string line) {
    CommandLineResult result;
    result.kind = CommandLineResult::Kind::UsageError;
    result.text = std::move(line);
    return result;
}

CommandLineResult printText(std::string text) {
    CommandLineResult result;
    result.kind = CommandLineResult::Kind::Print;
    result.text = std::move(text);
    return result;
}

// A lone "-" and an empty argument count as paths; the size test also keeps front() away from an
// empty text. "-x" does look like an option and, as no rule has a single dash, ends as an unknown
// one.
bool isOptionLike(std::string_view argument) { return argument.size() > 1 && argument.front() == '-'; }

} // namespace

// Each test rules out only the opposite side, so Both passes the two of them.
bool includesLeft(ViewSides sides) { return sides != ViewSides::Right; }
bool includesRight(ViewSides sides) { return sides != ViewSides::Left; }

int CommandLineResult::exitStatus() const { return kind == Kind::UsageError ? 2 : 0; }

std::string versionText() { return std::string(programName) + " " + std::string(programVersion) + "\n"; }

std::string usageText() {
    std::string text;
    text += "usage: " + std::string(programName) + " [OPTIONS] [PATH ...]\n\n";
    text += "Shows how Phong tessellation refines polygon models.\n"
            "Without a PATH the models are read from models/triangulated/ and models/quads/\n"
            "in the working folder. A PATH is\n"
            "  an .obj file: a triangle model, and a quad model too when every face has\n"
            "    exactly four corners;\n"
            "  a folder holding triangulated/ or quads/: read like models/;\n"
            "  any other folder: every .obj file in it and one folder below.\n"
            "Models can also be dropped on the window.\n\n";
    text += "Options (\"--option VALUE\" or \"--option=VALUE\"; \"--\" ends the options):\n";
    // A flag gets two lines, its name and its help. An option with a value gets a third that
    // explains the placeholder, such as "A: a number from 0 to 1".
    for (const OptionRule& rule : optionRules()) {
        std::string head = "  " + std::string(rule.name);
        if (rule.takesValue()) head += " " + std::string(rule.valueName);
        text += head + "\n      " + std::string(rule.help) + "\n";
        if (rule.takesValue())
            text += "      " + std::string(rule.valueName) + ": " + std::string(rule.accepts) + "\n";
    }
    return text;
}

CommandLineResult parseArguments(const std::vector<std::string>& arguments) {
    // --help and --version win wherever they stand among the options.
    const auto optionsEnd = std::find(arguments.begin(), arguments.end(), "--");
    // Compares whole arguments before any option is checked, so "--alpha --help" prints the help,
    // while "--help=x" is not matched here and is refused in the loop.
    if (std::find(arguments.begin(), optionsEnd, "--help") != optionsEnd) return printText(usageText());
    if (std::find(arguments.begin(), optionsEnd, "--version") != optionsEnd) return printText(versionText());

    CommandLineResult result;
    ViewerOptions& options = result.options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // optionsEnded is tested first, so a second "--" after the first becomes a path.
        if (optionsEnded || !isOptionLike(argument)) {
            options.paths.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // Splits at the first '=': "--alpha=0.5" has it at 7, which gives the name "--alpha". Any
        // later '=' stays in the value, so a file name may contain one. Without an '=', find
        // returns npos and substr takes the whole argument.
        const std::size_t equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);
        const OptionRule* rule = findRule(name);
        if (rule == nullptr) return usageError("unknown option " + quoted(name));
        if (!rule->takesValue()) {
            // A flag with "=value" is refused; a plain --help or --version was answered above.
            if (equals != std::string_view::npos || !rule->apply)
                return usageError(std::string(name) + " takes no value");
            // The test above has already turned away an empty apply, whose call would throw.
            rule->apply(options, {});
            continue;
        }
        std::string_view value;
        if (equals != std::string_view::npos) {
            // Nothing after the '=' gives an empty value. No rule accepts one, so "--outer=" ends
            // in the "accepts" error below.
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size() && arguments[i + 1].rfind("--", 0) != 0) {
            // Steps over the value so that the loop does not read it again. An argument starting
            // with "--" is not taken, so a forgotten value is reported and the next option is not
            // swallowed; a file called "--a.png" needs the '=' form. A single dash does pass:
            // "--alpha -1" reaches the range check and fails there.
            value = arguments[++i];
        } else {
            return usageError(std::string(name) + " needs a value: " + std::string(rule->accepts));
        }
        if (!rule->apply(options, value))
            return usageError(std::string(name) + " accepts " + std::string(rule->accepts) + ", not " + quoted(value));
    }
    return result;
}

CommandLineResult parseCommandLine(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    // Also covers an argc of 0; subspan(1) needs at least one element.
    if (argc > 1) {
        const std::span<const char* const> all(argv, static_cast<std::size_t>(argc));
        for (const char* argument : all.subspan(1)) arguments.emplace_back(argument);
    }
    return parseArguments(arguments);
}

int reportCommandLineResult(const CommandLineResult& result, std::ostream& out, std::ostream& err) {
    switch (result.kind) {
    case CommandLineResult::Kind::Run:
        break;
    case CommandLineResult::Kind::Print:
        out << result.text << std::flush;
        break;
    case CommandLineResult::Kind::UsageError:
        // The error line comes without a newline, so the first one written here ends it before the
        // hint.
        err << result.text << "\nsee " << programName << " --help\n" << std::flush;
        break;
    }
    return result.exitStatus();
}

} // namespace quorvel
