// libFuzzer entry point for the OBJ/MTL import without OpenGL: parsing, mesh
// building with its index checks and normals (flat, from the file, generated),
// material values, texture lookup and the quick quad check of the model
// sources. An input is OBJ text, optionally followed by a NUL byte and the
// text every MTL library it names resolves to. The OBJ text is parsed as a
// triangle model and as a quad model, and each is built with and without
// generated normals, with a small run limit so that cutting runs is reached too.
// Refusing an input with std::runtime_error is fine; anything else that
// escapes, a sanitizer report or an inconsistent result is a finding.
//
// The parser is compiled into this program (rather than linked from the
// system's library) so that its code is instrumented as well.
#include "model_loading/ModelSources.hpp"
#include "model_loading/ObjParse.hpp"
#include "model_loading/MtlMaterials.hpp"
#include "model_loading/ObjPrescan.hpp"

// The header's declarations are already in; this second inclusion adds only
// its definitions.
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>

#include <glm/geometric.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace quorvel;

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

bool finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool unit(const glm::vec3& v) { return finite(v) && std::abs(glm::length(v) - 1.0f) < 1e-3f; }

// A multiple of 3 and 4, small enough for fuzzed inputs to reach it.
constexpr std::size_t runLimit = 240;

// The OBJ text is also written here: the quick quad check and the choice
// between smoothing groups and the crease angle read the file itself.
std::filesystem::path folder;
std::string objPath;

void buildAndCheck(const ParsedObj& reader, int faceSize, const ImportOptions& options) {
    std::size_t expectedCorners = 0;
    for (const tinyobj::shape_t& shape : reader.GetShapes()) expectedCorners += shape.mesh.indices.size();

    std::size_t builtCorners = 0;
    bool allFinite = true;
    std::vector<Vertex> vertices;
    BuiltMeshes built;
    try {
        built = buildMeshes(
            reader.GetAttrib(), reader.GetShapes(), faceSize, objPath,
            [&](const std::vector<Vertex>& run, int32_t) {
                check(!run.empty() && run.size() % static_cast<std::size_t>(faceSize) == 0);
                check(run.size() <= runLimit);
                builtCorners += run.size();
                for (std::size_t f = 0; f < run.size(); f += static_cast<std::size_t>(faceSize))
                    check(unit(flatFaceNormal(&run[f], faceSize)));
                for (const Vertex& v : run) {
                    // File normals are made unit length or count as missing;
                    // flat and generated ones are unit length too.
                    check(unit(v.normal));
                    allFinite = allFinite && finite(v.position);
                    vertices.push_back(v);
                }
            },
            options, runLimit);
    } catch (const std::runtime_error& e) {
        // Every refusal names the file.
        check(std::string(e.what()).rfind(objPath + ": ", 0) == 0);
        return;
    }
    check(builtCorners == expectedCorners);
    check(built.normals.fromFile + built.normals.flat + built.normals.generated == builtCorners);
    if (!options.smoothNormals) check(built.normals.generated == 0);
    if (allFinite)
        for (const Vertex& v : vertices)
            for (int axis = 0; axis < 3; ++axis)
                check(built.bounds.min[axis] <= v.position[axis] && v.position[axis] <= built.bounds.max[axis]);
}

void parseAndCheck(const std::string& objText, const std::string& mtlText, bool triangulate, float creaseAngle) {
    ParsedObj reader;
    try {
        reader = parseObjText(objText, mtlText, triangulate);
    } catch (const std::runtime_error&) {
        return;
    }

    for (const tinyobj::material_t& material : reader.GetMaterials()) {
        const MaterialValues values = materialValues(material);
        for (const std::string* name : {&values.diffuseTexture, &values.specularTexture, &values.normalTexture})
            if (!name->empty()) (void)findTexture(*name, baseFolderOf(objPath));
    }

    if (!triangulate) {
        // A file the quick check puts in the quad list must import as quads.
        std::size_t faces = 0;
        bool allQuads = true;
        for (const tinyobj::shape_t& shape : reader.GetShapes()) {
            faces += shape.mesh.num_face_vertices.size();
            for (const unsigned int corners : shape.mesh.num_face_vertices) allQuads = allQuads && corners == 4;
        }
        if (prescanObjFile(objPath).everyFaceIsQuad()) check(faces > 0 && allQuads);
    }

    const int faceSize = triangulate ? 3 : 4;
    buildAndCheck(reader, faceSize, ImportOptions{});
    buildAndCheck(reader, faceSize, ImportOptions{true, creaseAngle});
}

void removeFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The import's progress lines and warnings would drown libFuzzer's own
    // output; sanitizer reports go to the file descriptor, not these streams.
    std::cout.rdbuf(nullptr);
    std::cerr.rdbuf(nullptr);
    std::string pattern = (std::filesystem::temp_directory_path() / "obj-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    folder = pattern;
    objPath = (folder / "model.obj").generic_string();
    std::atexit(removeFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string objText = input.substr(0, split);
    const std::string mtlText = split == std::string::npos ? std::string() : input.substr(split + 1);
    std::ofstream(objPath, std::ios::binary | std::ios::trunc) << objText;
    // Crease angles from below 0 to above 180 degrees (they are clamped).
    const float creaseAngle = static_cast<float>(size % 200) - 10.0f;
    parseAndCheck(objText, mtlText, true, creaseAngle);
    parseAndCheck(objText, mtlText, false, creaseAngle);
    return 0;
}
