#include "app/ViewRecords.hpp"

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vector_relational.hpp>

#include <algorithm>
#include <cmath>

namespace quorvel {

ModelList& shownList(const TessSettings& settings, ModelList& triangles, ModelList& quads) {
    return settings.drawsQuads() ? quads : triangles;
}

ModelEntry* shownModel(const TessSettings& settings, int32_t selection, ModelList& triangles, ModelList& quads) {
    ModelList& list = shownList(settings, triangles, quads);
    if (list.empty()) return nullptr;
    const auto last = static_cast<int32_t>(list.size()) - 1;
    return &list[static_cast<std::size_t>(std::clamp(selection, 0, last))];
}

TessUniforms uniformsForView(const TessUniforms& base, const TessSettings& settings, std::size_t view,
                             glm::vec2 leftViewSize, bool backHidden) {
    const ViewSettings& choices = settings.view(view);
    TessUniforms record = base;
    record.levelViewportSize = leftViewSize;
    record.cullPatches = !settings.cullHiddenPatches()          ? cullNone
                         : choices.wireframe || !backHidden ? cullOutsideFrustum
                                                            : cullOutsideFrustum | cullFacingAway;
    record.surface = static_cast<int32_t>(choices.surface);
    return record;
}

bool backHiddenFrom(const Model& model, glm::vec3 eye, float nearPlane, float alpha) {
    for (const Mesh& mesh : model.meshes)
        if (model.materialOf(mesh).transparent) return false;
    // The refined surface stands out of the faces by at most a quarter of
    // their size at the full curve; the near plane's corners lie within
    // about twice its distance of the eye for any usual field of view.
    const glm::vec3 size = model.boundsMax - model.boundsMin;
    const float margin = 0.25f * std::abs(1.0f - alpha) * glm::length(size) + 4.0f * nearPlane;
    const glm::vec3 low = model.boundsMin - margin;
    const glm::vec3 high = model.boundsMax + margin;
    const bool eyeNear = glm::all(glm::greaterThanEqual(eye, low)) && glm::all(glm::lessThanEqual(eye, high));
    return !eyeNear && model.closedSurface();
}

} // namespace quorvel
