#include "model_loading/ModelSources.hpp"

#include "model_loading/ObjPrescan.hpp"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

namespace quorvel {

namespace fs = std::filesystem;

namespace {

std::string couldNotOpen(const fs::path& path, const std::string& reason) {
    return "could not open " + fileNameOf(path) + ": " + reason;
}

// A system error's text as the rest of a sentence: "permission denied".
std::string reasonOf(const std::error_code& error) {
    std::string text = error.message();
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

// A file found in a folder, with the refusal it earned (empty when taken).
struct Found {
    fs::path path;
    std::string refusal;
};

// An entry of a folder that is named like an OBJ file: taken when it is a
// regular file, refused when it is something else that is not a folder.
// Folders are left to the caller.
void takeObjEntry(std::vector<Found>& found, const fs::directory_entry& entry) {
    const std::optional<std::string> problem = notARegularFile(entry.path());
    if (!problem)
        found.push_back({entry.path(), {}});
    else if (*problem != "a folder")
        found.push_back({entry.path(), couldNotOpen(entry.path(), *problem)});
}

// Visits the entries of `folder` until the listing ends or fails; a failure
// is refused naming the folder.
template <typename Visit>
void listFolder(const fs::path& folder, std::vector<Found>& found, Visit visit) {
    std::error_code error;
    fs::directory_iterator entry(folder, error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) visit(*entry);
    if (error) found.push_back({folder, couldNotOpen(folder, reasonOf(error))});
}

bool isFolder(const fs::directory_entry& entry) {
    std::error_code ignored;
    return entry.is_directory(ignored);
}

// The OBJ files in a folder that has no "triangulated/" or "quads/": those in
// it and in the folders directly inside it, sorted by path.
std::vector<Found> looseObjFiles(const fs::path& folder) {
    std::vector<Found> found;
    const auto take = [&found](const fs::directory_entry& entry) {
        if (isObjFileName(entry.path())) takeObjEntry(found, entry);
    };
    listFolder(folder, found, [&](const fs::directory_entry& entry) {
        if (isFolder(entry))
            listFolder(entry.path(), found, take);
        else
            take(entry);
    });
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.path < b.path; });
    return found;
}

// The files a "triangulated/" or "quads/" folder given by the user holds, as
// modelFolderFiles finds them, but what cannot be opened is refused rather
// than ending the scan, and anything lying there besides the model folders
// is passed over.
std::vector<Found> modelFolderFilesLeniently(const fs::path& folder) {
    std::vector<Found> found;
    listFolder(folder, found, [&found](const fs::directory_entry& modelFolder) {
        if (!isFolder(modelFolder)) return;
        listFolder(modelFolder.path(), found, [&found](const fs::directory_entry& entry) {
            if (entry.path().extension().native() == ".obj") takeObjEntry(found, entry);
        });
    });
    return found;
}

// Adds a regular OBJ file to the triangle list, and to the quad list too when
// every face is a quad; refuses it when its faces cannot be read.
void addObjFile(ModelSources& sources, const fs::path& file) {
    ObjPrescan scan;
    try {
        scan = prescanObjFile(file);
    } catch (const std::runtime_error&) {
        sources.refused.push_back(couldNotOpen(file, "cannot be read"));
        return;
    }
    sources.triangleFiles.push_back(file);
    if (scan.everyFaceIsQuad()) sources.quadFiles.push_back(file);
    sources.prescans.insert_or_assign(file, std::move(scan));
}

} // namespace

bool isObjFileName(const fs::path& path) {
    const std::string extension = path.extension().string();
    constexpr std::string_view obj = ".obj";
    return std::equal(extension.begin(), extension.end(), obj.begin(), obj.end(),
                      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

std::vector<fs::path> modelFolderFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& modelFolder : fs::directory_iterator(folder)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(modelFolder.path())) {
            // extension() is empty for ".", ".." and names like ".obj" whose
            // only dot leads; the comparison is case-sensitive.
            if (entry.path().extension().native() != ".obj") continue;
            if (const std::optional<std::string> problem = notARegularFile(entry.path()))
                throw std::runtime_error(couldNotOpen(entry.path(), *problem));
            files.push_back(entry.path());
        }
    }
    return files;
}

std::optional<std::string> notARegularFile(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    switch (status.type()) {
    case fs::file_type::regular: return std::nullopt;
    case fs::file_type::not_found: return "no such file or folder";
    case fs::file_type::directory: return "a folder";
    case fs::file_type::fifo: return "a named pipe, not a regular file";
    case fs::file_type::block:
    case fs::file_type::character: return "a device, not a regular file";
    case fs::file_type::socket: return "a socket, not a regular file";
    case fs::file_type::none: return error ? reasonOf(error) : "not a regular file";
    default: return "not a regular file";
    }
}

std::string fileNameOf(const fs::path& path) {
    const std::string name = path.filename().string();
    return name.empty() ? path.parent_path().filename().string() : name;
}

void addModelSource(ModelSources& sources, const fs::path& path) {
    std::error_code ignored;
    const fs::file_status status = fs::status(path, ignored);
    if (fs::is_directory(status)) {
        const fs::path triangulated = path / "triangulated";
        const fs::path quads = path / "quads";
        const bool hasTriangulated = fs::is_directory(triangulated, ignored);
        const bool hasQuads = fs::is_directory(quads, ignored);
        if (hasTriangulated || hasQuads) {
            for (Found& file : hasTriangulated ? modelFolderFilesLeniently(triangulated) : std::vector<Found>{}) {
                if (file.refusal.empty())
                    sources.triangleFiles.push_back(std::move(file.path));
                else
                    sources.refused.push_back(std::move(file.refusal));
            }
            for (Found& file : hasQuads ? modelFolderFilesLeniently(quads) : std::vector<Found>{}) {
                if (file.refusal.empty())
                    sources.quadFiles.push_back(std::move(file.path));
                else
                    sources.refused.push_back(std::move(file.refusal));
            }
        } else {
            for (Found& file : looseObjFiles(path)) {
                if (file.refusal.empty())
                    addObjFile(sources, file.path);
                else
                    sources.refused.push_back(std::move(file.refusal));
            }
        }
        return;
    }
    const std::optional<std::string> problem = notARegularFile(path);
    if (problem && !fs::exists(status))
        sources.refused.push_back(couldNotOpen(path, *problem));
    else if (!isObjFileName(path))
        sources.refused.push_back("not an OBJ file: " + fileNameOf(path));
    else if (problem)
        sources.refused.push_back(couldNotOpen(path, *problem));
    else
        addObjFile(sources, path);
}
ModelSources collectModelSources(const std::vector<std::string>& paths) {
    ModelSources sources;
    for (const std::string& path : paths) addModelSource(sources, path);
    return sources;
}

} // namespace quorvel
