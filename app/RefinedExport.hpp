// Writing a captured refined surface as OBJ with the materials of the model
// it was drawn from: FILE.obj, and FILE.mtl beside it holding those
// materials' values and their pictures, named relative to the new file so
// that both open as they were drawn.
#pragma once

#include "app/SurfaceCapture.hpp"
#include "model_loading/Model.hpp"

#include <cstddef>
#include <string>

namespace quorvel {

struct ExportedSurface {
    std::size_t triangles = 0;
    std::string mtlPath; // empty when no material was written
};

// Throws std::runtime_error "cannot write PATH: REASON" when a file cannot be
// written; nothing of a failed export is left behind.
ExportedSurface exportRefinedSurface(const CapturedSurface& surface, const Model& model, const std::string& path);

// The MTL text of `model`'s materials named in `names` (its materialNames),
// with picture paths relative to `folder`.
std::string materialLibraryText(const Model& model, const std::string& folder);

} // namespace quorvel
