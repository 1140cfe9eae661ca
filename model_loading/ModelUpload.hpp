// Hands a prepared model (see PreparedModel) to OpenGL a slice at a time, so
// that a frame loop can go on drawing between the slices. Needs the context
// current on the calling thread.
#pragma once

#include "model_loading/ImportListener.hpp"
#include "model_loading/Model.hpp"
#include "model_loading/PreparedModel.hpp"

#include <cstddef>
#include <string>

namespace quorvel {

class ModelUpload {
public:
    ModelUpload(PreparedModel prepared, ImportListener* listener);

    // Uploads the next meshes (at least one) until about `byteBudget` bytes
    // have gone in this call; once the meshes are in, the bending records,
    // then the materials and their pictures in one last step. Returns whether
    // the model is complete. Each mesh's vertices are let go of once uploaded.
    bool step(std::size_t byteBudget);

    bool done() const { return finished; }
    // 0 to 1, by the bytes uploaded.
    double fraction() const;
    // The complete model (once done()).
    Model take();

private:
    PreparedModel prepared;
    ImportListener* listener;
    std::string name;
    Model model;
    std::size_t nextMesh = 0;
    std::size_t totalBytes = 0;
    std::size_t uploadedBytes = 0;
    bool finished = false;
};

} // namespace quorvel
