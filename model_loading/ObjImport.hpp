// Importing a Wavefront OBJ file with its materials and textures into a Model.
#pragma once

#include "model_loading/ImportListener.hpp"
#include "model_loading/ImportOptions.hpp"
#include "model_loading/Model.hpp"
#include "model_loading/ParseAhead.hpp"

#include <glm/vec4.hpp>
#include <tiny_obj_loader.h>

#include <string>
#include <vector>

namespace quorvel {

// Imports the OBJ file at `path` (with '/' separators) into a new model:
// meshes split by material and uploaded to immutable vertex buffers, the
// edges of its polygons for the base-mesh overlay (see buildBaseMeshEdges),
// the MTL materials with their textures, the bounds, the vertex format, the
// material uniform buffer and where the normals came from. `triangulate`
// selects triangle faces (the parser splits polygons) or quad faces (every
// face must have four corners); `options` as for buildMeshes, and its
// missingTexture says whether a picture that cannot be loaded fails the
// import or is replaced (see getTexture). A file without any face fails with
// "PATH: no faces".
// The progress and the parser's and pictures' warnings go to `listener`, when
// given (see ImportListener for the order).
// Needs a current OpenGL context; throws std::runtime_error on failure.
Model loadObjModel(const std::string& path, bool triangulate, const ImportOptions& options = {},
                   ImportListener* listener = nullptr);

// The same with the file's parse taken from `ahead` when it has parsed it
// (see ParseAhead::take), else parsed here; what the listener hears is the
// same either way. A null `ahead` parses here.
Model loadObjModel(const std::string& path, bool triangulate, const ImportOptions& options, ParseAhead* ahead,
                   ImportListener* listener = nullptr);

// The same from a parse already made by parseObjQuietly(path, triangulate).
Model loadObjModel(const std::string& path, bool triangulate, const ImportOptions& options, ObjParseResult&& parsed,
                   ImportListener* listener = nullptr);

// Returns the model's cache entry for a texture named by a material, loading
// the image (with mipmaps, sRGB as asked) the first time its file is reached.
// The file is found by findTexture; when a fallback found it, the listener
// hears "texture NAME found as PATH". The cache is keyed
// by the path loaded. The empty name stands for a 1x1 opaque white linear
// texture. A picture of that path in `decoded` is uploaded from there instead
// of being decoded again. A file that is not a regular file is never opened.
// A picture that cannot be loaded throws the loader's error ("could not load
// image: PATH") with MissingTexture::Fail; with Placeholder its entry is
// makePlaceholderTexture(srgb); the listener hears "texture NAME: REASON"
// (REASON: "no such file", "cannot be decoded", or what else notARegularFile
// says) and the model's warnings keep "Warning: texture NAME: REASON".
TextureEntry& getTexture(Model& model, const std::string& name, const std::string& baseFolder, bool srgb,
                         DecodedTextures* decoded = nullptr, MissingTexture missing = MissingTexture::Fail,
                         ImportListener* listener = nullptr);

// The import's steps that ModelUpload shares (a current context is needed):
// the model's material buffer and labels; the bending buffers of its meshes
// (none for empty records); and, once the meshes are made, its bounds,
// normal source, base-mesh source, materials (telling `listener` as
// loadObjModel does) and vertex format.
void beginModel(Model& model, const std::string& name);
void attachBending(Model& model, const std::vector<glm::vec4>& bending, const std::string& name);
void finishModel(Model& model, const BuiltMeshes& built, BaseMeshSource source,
                 const std::vector<tinyobj::material_t>& materials, DecodedTextures& pictures,
                 const ImportOptions& options, ImportListener* listener);

} // namespace quorvel
