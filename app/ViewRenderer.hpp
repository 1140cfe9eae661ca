// Drawing the two model views: the programs, uniform buffers, sampler,
// pipeline state, queries and base-mesh overlay that a view needs, and the
// order they are used in.
#pragma once

#include "app/DistanceColouring.hpp"
#include "app/LevelGuard.hpp"
#include "gpu/Buffer.hpp"
#include "gpu/PipelineState.hpp"
#include "gpu/Query.hpp"
#include "gpu/ShaderProgram.hpp"
#include "gpu/Texture.hpp"
#include "model_loading/BaseMeshDraw.hpp"
#include "model_loading/Model.hpp"
#include "shaders/SceneFrame.hpp"
#include "shaders/TessSettings.hpp"
#include "shaders/Transformations.hpp"
#include "window/Camera.hpp"
#include "window/Viewport.hpp"

#include <array>
#include <cstddef>
#include <optional>

namespace quorvel {

// What one frame's two views are drawn from.
struct ViewFrame {
    const Camera& leftCamera;
    const Camera& rightCamera;
    const Viewport& leftViewport;
    const Viewport& rightViewport;
    const TessSettings& settings;
    Model* model = nullptr; // the shown model (see shownModel); null draws no model
    SceneFrame sceneFrame{}; // the frame the views light the model in
    // Caps the levels drawn when the frame would take too long; none draws
    // the settings as they are.
    LevelGuard* guard = nullptr;
    // Drawn in place of the model in a view that colours by distance.
    const DistanceColouring* distances = nullptr;
};

// Owns what drawing a view needs. Needs a current context; the Phong and
// plain programs are built in the constructor (std::runtime_error if one
// fails), the PN programs and the base-mesh overlay when a view first asks
// for them.
class ViewRenderer {
public:
    ViewRenderer();

    // Draws the left view, then the right view, each into its viewport: the
    // model through the program of the settings and the view's surface,
    // with the view's camera in the camera block (binding 1) and the left
    // camera driving distance and screen-space levels; the view's settings
    // record (binding 2, see uniformsForView) uploaded before the left view
    // and again before the right view only when it differs; then the base
    // mesh over the views that ask for it. Each view's model draw is counted
    // by the queries. With a guard, both views draw the record the guard hands
    // out for the shown model's patches. The right view's viewport, program,
    // polygon mode and sampler stay in effect.
    void drawViews(const ViewFrame& frame);

    // The program a view draws with: the plain one without tessellation,
    // otherwise the one for the patch type and the surface.
    ShaderProgram& programFor(const TessSettings& settings, Surface surface);

    QueryRing& queries() { return queryRing; }
    // The pipeline state every view is drawn with (the default: the scene's).
    const PipelineState& pipelineState() const { return pipeline; }
    void setPipelineState(const PipelineState& state) { pipeline = state; }
    // The camera block each view uploaded last (left, right).
    const Transformations& uploaded(std::size_t view) const { return uploadedCameras[view]; }
    // The settings record each view was drawn with last (the guard's caps and
    // the view's culling bits in it).
    const TessUniforms& uploadedSettings(std::size_t view) const { return uploadedRecords[view]; }
    const Buffer& transformationsBuffer() const { return cameraBuffer; }
    const Buffer& settingsBuffer() const { return uniformBuffer; }
    const Sampler& textureSampler() const { return sampler; }

private:
    struct ViewDraw {
        std::size_t index;
        const Viewport& viewport;
        const Camera& camera;
        const ViewSettings& choices;
        const TessUniforms& uniforms;
        bool uploadSettings;
    };
    void drawView(const ViewFrame& frame, const ViewDraw& view);

    ShaderProgram triangles;
    ShaderProgram quads;
    ShaderProgram plain;
    std::optional<ShaderProgram> trianglesPN;
    std::optional<ShaderProgram> quadsPN;
    Buffer cameraBuffer;
    Buffer uniformBuffer;
    Sampler sampler;
    PipelineState pipeline;
    QueryRing queryRing;
    std::optional<BaseMeshDraw> baseMesh;
    std::array<Transformations, 2> uploadedCameras{};
    std::array<TessUniforms, 2> uploadedRecords{};
};

} // namespace quorvel
