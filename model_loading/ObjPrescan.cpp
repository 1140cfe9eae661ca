/*
 * Scans OBJ text once, without parsing it, to count faces and four-cornered faces, note whether
 * smoothing lines occur, and collect the names on each `mtllib` line. Text in memory goes through
 * the scanner as one piece and a file as a series of blocks; both must end with `finish`, which
 * handles a last line without a newline. The collected names can afterwards be matched against the
 * files that exist in a folder.
 */
#include "model_loading/ObjPrescan.hpp"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <utility>

namespace quorvel {

namespace {

constexpr std::string_view blanks = " \t";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The names on one `mtllib` line (after the keyword and its blank).
std::vector<std::string> libraryNames(std::string_view rest) {
    std::vector<std::string> names;
    std::string name;
    bool escaped = false;
    for (const char c : rest) {
        if (!escaped && c == '\\') {
            escaped = true;
            continue;
        }
        if (!escaped && c == ' ') {
            if (!name.empty()) names.push_back(std::move(name));
            name.clear();
            continue;
        }
        escaped = false;
        name += c;
    }
    if (!name.empty()) names.push_back(std::move(name));
    return names;
}

// The scan's state between blocks of a file: a line cut by a block's end
// waits in `pending` for its rest.
class Prescanner {
public:
    // Feeds the next piece of text.
    void feed(std::string_view chunk) {
        std::size_t start = 0;
        for (std::size_t end = chunk.find('\n'); end != std::string_view::npos; end = chunk.find('\n', start)) {
            if (pending.empty()) {
                // A line that lies wholly inside the chunk is scanned in place, without a copy.
                linesUpToNewline(chunk.substr(start, end - start));
            } else {
                pending.append(chunk.substr(start, end - start));
                // The scan works on views into `pending`, so it must finish before the clear.
                linesUpToNewline(pending);
                pending.clear();
            }
            start = end + 1;
        }
        pending.append(chunk.substr(start));
    }

    // Call once, after the last `feed`: the result is moved out of the scanner.
    ObjPrescan finish() {
        linesUpToNewline(pending);
        pending.clear();
        return std::move(scan);
    }

private:
    // Text between two '\n': one line, or several split by a lone '\r'
    // (a "\r\n" ending leaves an empty last piece).
    void linesUpToNewline(std::string_view text) {
        for (;;) {
            const std::size_t end = text.find('\r');
            line(text.substr(0, end));
            if (end == std::string_view::npos) return;
            text.remove_prefix(end + 1);
        }
    }

    void line(std::string_view text) {
        const std::size_t start = text.find_first_not_of(blanks);
        if (start == std::string_view::npos) return;
        text.remove_prefix(start);
        // Keeps the reads of `text[1]` below in range; a lone `f` is not counted as a face.
        if (text.size() < 2) return;
        switch (text[0]) {
        case 'f':
            if (isBlank(text[1])) face(text.substr(2));
            return;
        case 's':
            // What follows the blank is not looked at, so `s off` sets the flag too.
            if (isBlank(text[1])) scan.smoothingLines = true;
            return;
        case 'm':
            if (text.size() >= 7 && text.substr(0, 6) == "mtllib" && isBlank(text[6]))
                scan.materialLibraryLines.push_back(libraryNames(text.substr(7)));
            return;
        default: return;
        }
    }

    // Counts blank-separated groups without reading their indices: `1/1 2/2 3/3 4/4` is four
    // corners and so a quad.
    void face(std::string_view corners) {
        int count = 0;
        std::size_t position = corners.find_first_not_of(blanks);
        while (position != std::string_view::npos) {
            ++count;
            const std::size_t end = corners.find_first_of(blanks, position);
            if (end == std::string_view::npos) break;
            position = corners.find_first_not_of(blanks, end);
        }
        ++scan.faces;
        if (count == 4) ++scan.quadFaces;
    }

    ObjPrescan scan;
    std::string pending;
};

} // namespace

ObjPrescan prescanObjText(std::string_view text) {
    Prescanner scanner;
    scanner.feed(text);
    return scanner.finish();
}

ObjPrescan prescanObjFile(const std::filesystem::path& path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) throw std::runtime_error("cannot read " + path.generic_string());
    Prescanner scanner;
    std::vector<char> block(std::size_t{1} << 20);
    for (;;) {
        const std::size_t count = std::fread(block.data(), 1, block.size(), file.get());
        if (count != 0) scanner.feed(std::string_view(block.data(), count));
        // A short read means end of file or a read error; `ferror` below tells them apart.
        if (count < block.size()) break;
    }
    if (std::ferror(file.get())) throw std::runtime_error("cannot read " + path.generic_string());
    return scanner.finish();
}

// The names on one line are alternatives: the first that opens is taken, and a line with none adds
// nothing. `baseFolder` is joined as it stands, so it must bring its own trailing separator.
std::vector<std::string> materialLibraryFiles(const ObjPrescan& scan, const std::string& baseFolder) {
    std::vector<std::string> libraries;
    for (const std::vector<std::string>& names : scan.materialLibraryLines) {
        for (const std::string& name : names) {
            const std::string path = baseFolder + name;
            if (std::ifstream(path)) {
                libraries.push_back(path);
                break;
            }
        }
    }
    return libraries;
}

} // namespace quorvel
