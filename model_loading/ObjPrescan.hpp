// One quick read of an OBJ file's text ahead of its parse: the material
// libraries it names, whether it has smoothing-group lines, and how many
// corners its faces have. What the importer needs to know before (or beside)
// the parse, found in a single pass. Nothing here parses numbers or touches
// OpenGL.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

struct ObjPrescan {
    // The names of each `mtllib` line, in file order, split as the parser
    // splits them: at spaces, a backslash taking the next character as it is.
    std::vector<std::vector<std::string>> materialLibraryLines;
    // An `s` line (a smoothing group, `s off` included). The parser records
    // `s off` and `s 0` as group 0, the same as faces before any `s` line, so
    // only the text tells a file that switches smoothing off from one that
    // never mentions it.
    bool smoothingLines = false;
    std::size_t faces = 0;     // `f` lines
    std::size_t quadFaces = 0; // of which have exactly four corners

    // At least one face, and every face a quad: the file can be a quad model.
    bool everyFaceIsQuad() const { return faces != 0 && quadFaces == faces; }

    bool operator==(const ObjPrescan&) const = default;
};

// Scans OBJ text as the parser reads it: lines end at "\n", "\r\n" or "\r";
// blanks (spaces, tabs) before a keyword are skipped; a keyword ends at a
// blank; a face's corners are separated by blanks.
ObjPrescan prescanObjText(std::string_view text);

// The same for the file at `path`, read in blocks. Throws std::runtime_error
// "cannot read PATH" when it cannot be opened or read.
ObjPrescan prescanObjFile(const std::filesystem::path& path);

// The MTL files the parser reads for a file in `baseFolder` (as baseFolderOf
// gives it): of the names on each `mtllib` line, the first that names a file
// that can be opened there, in line order.
std::vector<std::string> materialLibraryFiles(const ObjPrescan& scan, const std::string& baseFolder);

} // namespace quorvel
