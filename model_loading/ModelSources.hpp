// Which OBJ files the paths given by the user (on the command line or dropped
// on the window) stand for, and in which model list each is imported. Nothing
// here imports a model or touches OpenGL.
#pragma once

#include "model_loading/ObjPrescan.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// The files to import, in the order the paths were given.
struct ModelSources {
    std::vector<std::filesystem::path> triangleFiles; // imported with triangulation
    std::vector<std::filesystem::path> quadFiles;     // imported as quad models
    // What the paths named that cannot be imported, found without opening
    // it: one line each, "could not open NAME: REASON" or "not an OBJ file:
    // NAME" (NAME as fileNameOf gives it), in the order met.
    std::vector<std::string> refused;
    // The OBJ files that were read to tell whether they are quad files.
    std::map<std::filesystem::path, ObjPrescan> prescans;

    bool operator==(const ModelSources&) const = default;
};

// Adds what one path stands for:
//  - an OBJ file (its name ends in ".obj", in any case): the triangle list, and
//    the quad list too when every face has four corners (ObjPrescan);
//  - a folder holding "triangulated/" or "quads/" (either or both): the OBJ
//    files in each folder directly inside them, to the triangle and the quad
//    list, in the order the file system lists them (files lying directly in
//    "triangulated/" or "quads/", and deeper ones, are not looked at);
//  - any other folder: every OBJ file in it and in the folders directly inside
//    it, sorted by path, each taken as above.
// Only regular files (or links to them) are taken. Refused, each on a line of
// its own in `sources.refused`, without opening it: a path that does not
// exist ("could not open NAME: no such file or folder"), anything else that
// is not an OBJ file ("not an OBJ file: NAME"), an OBJ name that is not a
// regular file (a named pipe, a device, a socket: "could not open NAME: a
// named pipe, not a regular file"), a folder that cannot be listed, and a
// file whose faces cannot be read ("could not open NAME: cannot be read").
// What a folder holds besides is taken all the same.
void addModelSource(ModelSources& sources, const std::filesystem::path& path);

// addModelSource for every path in turn.
ModelSources collectModelSources(const std::vector<std::string>& paths);

// The files scanModelFolder imports from `folder`: every entry named "*.obj"
// (exact lower case) inside each folder directly inside `folder`, in the order
// the file system lists them. Every entry directly inside `folder` is opened as
// a folder, so a plain file there throws std::filesystem::filesystem_error, as
// does a missing `folder`; an OBJ name that is not a regular file throws
// std::runtime_error "could not open NAME: REASON" (see notARegularFile), so
// that nothing ever opens a named pipe.
std::vector<std::filesystem::path> modelFolderFiles(const std::filesystem::path& folder);

// Why `path` (following links) is no file a model or picture can be read
// from, found without opening it: "no such file or folder", "a folder", "a
// named pipe, not a regular file", "a device, not a regular file", "a socket,
// not a regular file"; nothing for a regular file.
std::optional<std::string> notARegularFile(const std::filesystem::path& path);

// The name a message gives `path`: its file name, or the folder's own name
// for a path ending in a separator.
std::string fileNameOf(const std::filesystem::path& path);

// Whether the file name ends in ".obj", in any case (a name that is only
// ".obj" does not).
bool isObjFileName(const std::filesystem::path& path);

} // namespace quorvel
