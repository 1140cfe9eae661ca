/*
 * Draws the two views with programs, buffers and settings that the caller owns. drawViews picks
 * one model entry for both views, builds a settings record for each, and calls drawView for the
 * left and then the right. The small functions before it make the single decisions: which list,
 * program and entry to use, and which culling a view allows. Drawing also writes to its inputs:
 * the left view's size goes into the settings, and each camera keeps the block uploaded for it.
 */
#include "app/Views.hpp"

#include "app/Statistics.hpp"
#include "shaders/LevelColours.hpp"
#include "shaders/SceneFrameUniform.hpp"
#include "shaders/Transformations.hpp"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorvel {

ModelList& viewedList(const TessSettings& settings, ModelList& triangles, ModelList& quads) {
    return settings.tessellationShader() && settings.patchType() != 0 ? quads : triangles;
}

ViewSelection chooseProgramAndList(const TessSettings& settings, const ViewPrograms& programs, ModelList& triangles,
                                   ModelList& quads, Surface surface) {
    // The list depends on the settings alone, not on the surface, so calls for different views
    // yield the same list.
    ModelList* list = &viewedList(settings, triangles, quads);
    if (!settings.tessellationShader()) return {&programs.plain, list};
    const bool pn = surface == Surface::PN;
    if (settings.patchType() == 0)
        return {pn && programs.trianglesPN ? programs.trianglesPN : &programs.triangles, list};
    return {pn && programs.quadsPN ? programs.quadsPN : &programs.quads, list};
}

ModelEntry* selectedEntry(ModelList& list, int32_t position) {
    // Must come before the clamp: an empty list would make `last` -1, and std::clamp is undefined
    // when its upper bound lies below the lower. With three entries, position 5 gives entry 2.
    if (list.empty()) return nullptr;
    const auto last = static_cast<int32_t>(list.size()) - 1;
    return &list[static_cast<std::size_t>(std::clamp(position, 0, last))];
}

TessUniforms uniformsForView(const TessUniforms& base, bool cullHiddenPatches, bool wireframe, bool backHidden,
                             Surface surface) {
    TessUniforms record = base;
    // Wireframe is tested before the result for the back takes effect, so a wireframe view keeps
    // the frustum test alone even when the model hides its back.
    record.cullPatches = !cullHiddenPatches          ? cullNone
                         : wireframe || !backHidden ? cullOutsideFrustum
                                                    : cullOutsideFrustum | cullFacingAway;
    record.surface = static_cast<int32_t>(surface);
    return record;
}

bool backHiddenFrom(const Model& model, glm::vec3 eye, float nearPlane, float alpha) {
    // One transparent mesh settles the answer for the whole model, before any geometry is looked
    // at.
    for (const Mesh& mesh : model.meshes)
        if (model.materialOf(mesh).transparent) return false;
    // The refined surface stands out of the faces by at most a quarter of
    // their size at the full curve; the near plane's corners lie within
    // about twice its distance of the eye for any usual field of view.
    const glm::vec3 size = model.boundsMax - model.boundsMin;
    // With alpha 0.5, a box diagonal of 4 and a near plane at 0.1, the margin is 0.25 * 0.5 * 4 +
    // 0.4 = 0.9. At alpha 1 the first term vanishes and only the near plane's share is left.
    const float margin = 0.25f * std::abs(1.0f - alpha) * glm::length(size) + 4.0f * nearPlane;
    const glm::vec3 low = model.boundsMin - margin;
    const glm::vec3 high = model.boundsMax + margin;
    // The eye counts as near only when it is within the widened box on all three axes, its
    // boundary included; being beyond it on a single axis is enough to be outside.
    const bool eyeNear = glm::all(glm::greaterThanEqual(eye, low)) && glm::all(glm::lessThanEqual(eye, high));
    // Asked last, so a near eye skips the question of closedness.
    return !eyeNear && model.closedSurface();
}

namespace {

// Holds references to the caller's viewports, cameras and choices, so it must not outlive the
// drawViews call that fills it; only the settings record is a copy.
struct ViewParameters {
    std::size_t index;
    const Viewport& viewport;
    bool wireframe;
    Camera& camera;
    bool uploadSettings;
    const ViewChoices& choices;
    TessUniforms uniforms;
    const SceneFrame& sceneFrame;
};

void drawView(const ViewParameters& view, const Camera& leftCamera, ShaderProgram& program, ModelEntry* entry,
              TessSettings& settings, Buffer& transformationsBuffer, Buffer& settingsBuffer,
              const PipelineState& pipelineState, const Sampler& sampler, const ViewExtras& extras) {
    glViewport(view.viewport.x, view.viewport.y, view.viewport.width, view.viewport.height);
    TessSettings::applyPolygonMode(view.wireframe);
    program.use();
    setColourByLevel(program.getId(), view.choices.colourByLevel);
    setSceneFrame(program.getId(), view.sceneFrame);

    // A reference into the camera, which is why the view's camera is not const. The whole record
    // is refilled on each draw, so nothing from an earlier frame is uploaded.
    Transformations& record = view.camera.transformations;
    record.view = view.camera.view;
    record.viewOtherCamera = leftCamera.view;
    record.projection = view.camera.projection;
    record.projectionOtherCamera = leftCamera.projection;
    record.position = view.camera.position;
    transformationsBuffer.subDataUpdate(record, transformationsBinding);
    // When skipped, the buffer still holds the left view's record, which is byte for byte the one
    // this view needs.
    if (view.uploadSettings) settingsBuffer.subDataUpdate(view.uniforms, tessSettingsBinding);

    pipelineState.apply();
    sampler.bind(0);
    if (extras.queries) extras.queries->beginView(view.index);
    if (entry != nullptr) entry->getModel().draw(settings, Model::allPasses);
    // The query ends here so that the base mesh drawn next stays out of the model's figures.
    if (extras.queries) extras.queries->endView(view.index);
    if (entry != nullptr && extras.baseMesh && view.choices.baseMesh)
        extras.baseMesh->draw(entry->getModel(),
                              BaseMeshDraw::bulgeFor(settings.tessellationShader(), view.uniforms.alpha));
}

} // namespace

void drawViews(Camera& leftCamera, Camera& rightCamera, const Viewport& leftViewport, const Viewport& rightViewport,
               const ViewPrograms& programs, TessSettings& settings, const ViewerState& state,
               ModelList& triangleModels,
               ModelList& quadModels, Buffer& transformationsBuffer, Buffer& settingsBuffer,
               const PipelineState& pipelineState, const Sampler& sampler, const ViewExtras& extras) {
    LevelGuard* guard = extras.guard;
    // Every view draws from the same list; only the program follows the view's surface.
    const ViewSelection selection = chooseProgramAndList(settings, programs, triangleModels, quadModels);
    // Screen-space levels measure edges in pixels of the left view.
    settings.levelViewportSize() =
        glm::vec2(static_cast<float>(leftViewport.width), static_cast<float>(leftViewport.height));
    ModelEntry* entry = selectedEntry(*selection.list, state.selectedModel);
    // Read after the left view's size is stored in the settings, so that the record carries the
    // size of this frame.
    TessUniforms base = settings.uniforms();
    if (guard != nullptr) {
        // Counts both views' draws of the entry: 300 primitives are reported as 600.
        const uint64_t patches = entry != nullptr ? 2 * submittedPrimitives(entry->getModel(), settings) : 0;
        base = guard->uniformsToUpload(settings, patches);
    }
    // Asked only while culling is on: whether the model is closed is found on first use.
    const auto backHidden = [&](const Camera& camera) {
        return settings.cullHiddenPatches() && entry != nullptr &&
               backHiddenFrom(entry->getModel(), camera.position, camera.nearPlane, base.alpha);
    };
    const TessUniforms left = uniformsForView(base, settings.cullHiddenPatches(), settings.wireframeLeft(),
                                              backHidden(leftCamera), state.views[ViewerState::left].surface);
    const TessUniforms right = uniformsForView(base, settings.cullHiddenPatches(), settings.wireframeRight(),
                                               backHidden(rightCamera), state.views[ViewerState::right].surface);
    // The records start from the same base, so they can differ only in the culling tests and the
    // surface. Two filled views can differ too, when one eye is inside the widened box and the
    // other is not.
    const bool rightDiffers = std::memcmp(&left, &right, sizeof(TessUniforms)) != 0;
    // The order matters: the left view always uploads, and the right view's flag is only valid
    // once that upload has happened.
    const ViewParameters views[] = {
        {ViewerState::left, leftViewport, settings.wireframeLeft(), leftCamera, true, state.views[ViewerState::left],
         left, state.sceneFrame},
        {ViewerState::right, rightViewport, settings.wireframeRight(), rightCamera, rightDiffers,
         state.views[ViewerState::right], right, state.sceneFrame},
    };
    for (const ViewParameters& view : views) {
        // Chosen again for each view because the surfaces may differ. Only the program is used;
        // the entry found above serves both views.
        const ViewSelection chosen =
            chooseProgramAndList(settings, programs, triangleModels, quadModels, view.choices.surface);
        drawView(view, leftCamera, *chosen.program, entry, settings, transformationsBuffer, settingsBuffer,
                 pipelineState, sampler, extras);
    }
}

} // namespace quorvel
