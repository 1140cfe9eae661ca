/*
 * Draws one frame's two views from shared GPU objects, one view after the other. drawViews settles
 * a base settings record, derives one record per view from it and hands each to drawView, which
 * picks the program, fills the camera block and draws. Both views write the same two uniform
 * buffers, so a view's data must be uploaded before its draw, and the left view goes first because
 * the right one may reuse the settings left in the buffer. Copies of both views' records stay in
 * the object for the accessors.
 */
#include "app/ViewRenderer.hpp"

#include "app/Statistics.hpp"
#include "app/ViewRecords.hpp"
#include "shaders/LevelColours.hpp"
#include "shaders/SceneFrameUniform.hpp"
#include "shaders/ShaderSources.hpp"
#include "shaders/TessellationStages.hpp"

#include <glad/gl.h>

#include <cstring>
#include <string>
#include <vector>

namespace quorvel {

namespace {

ShaderProgram buildTessellationProgram(Surface surface, PatchType patchType) {
    const TessellationStages stages = tessellationStages(surface, patchType);
    ShaderProgram program;
    program.label(std::string(surface == Surface::PN ? "PN" : "Phong") +
                  (patchType == PatchType::Quads ? " quads" : " triangles"));
    program.addVertexShader(stages.vertex)
        .addTessellationShaders(stages.control, stages.evaluation)
        .addFragmentShader(stages.fragment)
        .link();
    return program;
}

ShaderProgram buildPlainProgram() {
    ShaderProgram program;
    program.label("plain").addVertexShader(vertexShaderPlain).addFragmentShader(fragmentShaderPhong).link();
    return program;
}

} // namespace

// The buffers start without data, sized for exactly one record each; GL_DYNAMIC_STORAGE_BIT is
// what lets drawView rewrite them with sub-data updates.
ViewRenderer::ViewRenderer()
    : triangles(buildTessellationProgram(Surface::Phong, PatchType::Triangles)),
      quads(buildTessellationProgram(Surface::Phong, PatchType::Quads)), plain(buildPlainProgram()),
      cameraBuffer(GL_UNIFORM_BUFFER, static_cast<int32_t>(sizeof(Transformations)), nullptr, GL_DYNAMIC_STORAGE_BIT),
      uniformBuffer(GL_UNIFORM_BUFFER, static_cast<int32_t>(sizeof(TessUniforms)), nullptr, GL_DYNAMIC_STORAGE_BIT),
      sampler(GL_REPEAT, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, true),
      queryRing(std::vector<std::string>{"left view", "right view"}) {
    sampler.label("material maps");
    cameraBuffer.label("transformations block");
    uniformBuffer.label("TessShaderSettings block");
}

// Without tessellation the surface is ignored. The first request for PN builds the triangle and
// the quad program together, so that one call bears the cost of both.
ShaderProgram& ViewRenderer::programFor(const TessSettings& settings, Surface surface) {
    if (!settings.tessellationShader()) return plain;
    const bool triangleList = settings.patchType() == PatchType::Triangles;
    if (surface != Surface::PN) return triangleList ? triangles : quads;
    if (!trianglesPN) {
        trianglesPN.emplace(buildTessellationProgram(Surface::PN, PatchType::Triangles));
        quadsPN.emplace(buildTessellationProgram(Surface::PN, PatchType::Quads));
    }
    return triangleList ? *trianglesPN : *quadsPN;
}

void ViewRenderer::drawViews(const ViewFrame& frame) {
    const TessSettings& settings = frame.settings;
    TessUniforms base = settings.uniforms();
    if (frame.guard != nullptr) {
        // Doubled because both views draw the same model: 5,000 submitted primitives count as
        // 10,000 patches for the frame. Without a model the guard is given 0.
        const uint64_t patches = frame.model != nullptr ? 2 * submittedPrimitives(*frame.model, settings) : 0;
        base = frame.guard->uniformsToUpload(settings, patches);
    }
    // Screen-space levels measure edges in pixels of the left view.
    const glm::vec2 leftSize(static_cast<float>(frame.leftViewport.width),
                             static_cast<float>(frame.leftViewport.height));
    // Asked only while culling is on: whether the model is closed is found on first use.
    const auto backHidden = [&](const Camera& camera) {
        // The cheap tests come first, so backHiddenFrom never sees a null model. The alpha is read
        // from `base` after the guard has had its say, so the margin fits the surface really
        // drawn.
        return settings.cullHiddenPatches() && frame.model != nullptr &&
               backHiddenFrom(*frame.model, camera.position, camera.nearPlane, base.alpha);
    };
    const TessUniforms left =
        uniformsForView(base, settings, TessSettings::left, leftSize, backHidden(frame.leftCamera));
    const TessUniforms right =
        uniformsForView(base, settings, TessSettings::right, leftSize, backHidden(frame.rightCamera));
    // Compares raw bytes: equal bytes mean the buffer already holds what the right view needs,
    // while a difference that has no visible effect costs only one more upload.
    const bool rightDiffers = std::memcmp(&left, &right, sizeof(TessUniforms)) != 0;
    uploadedRecords = {left, right};

    // Built before either view is drawn and then kept, even when no view asks for it any longer;
    // drawView therefore checks the view's own choice too.
    if (!baseMesh && (settings.view(TessSettings::left).baseMesh || settings.view(TessSettings::right).baseMesh))
        baseMesh.emplace();
    queryRing.beginFrame();
    drawView(frame, {TessSettings::left, frame.leftViewport, frame.leftCamera, settings.view(TessSettings::left), left,
                     true});
    drawView(frame, {TessSettings::right, frame.rightViewport, frame.rightCamera, settings.view(TessSettings::right),
                     right, rightDiffers});
    queryRing.endFrame();
}

void ViewRenderer::drawView(const ViewFrame& frame, const ViewDraw& view) {
    glViewport(view.viewport.x, view.viewport.y, view.viewport.width, view.viewport.height);
    TessSettings::applyPolygonMode(view.choices.wireframe);
    ShaderProgram& program = programFor(frame.settings, view.choices.surface);
    program.use();
    setColourByLevel(program.getId(), view.choices.colourByLevel);
    setSceneFrame(program.getId(), frame.sceneFrame);

    // Written in place, so the accessor returns exactly what was uploaded. The "other camera"
    // fields hold the left camera in both views; in the left view they equal its own matrices.
    Transformations& record = uploadedCameras[view.index];
    record.view = view.camera.view;
    record.viewOtherCamera = frame.leftCamera.view;
    record.projection = view.camera.projection;
    record.projectionOtherCamera = frame.leftCamera.projection;
    record.position = view.camera.position;
    cameraBuffer.subDataUpdate(record, transformationsBinding);
    if (view.uploadSettings) uniformBuffer.subDataUpdate(view.uniforms, tessSettingsBinding);

    pipeline.apply();
    sampler.bind(0);
    queryRing.beginView(view.index);
    // Without distances, or with an empty set, the view falls back to the model. Distances are
    // drawn even when the model is null.
    const bool byDistance = view.choices.colourByDistance && frame.distances != nullptr && !frame.distances->empty();
    if (byDistance)
        frame.distances->draw();
    else if (frame.model != nullptr)
        frame.model->draw(frame.settings, Model::allPasses);
    // Closed before the overlay, so the base mesh does not add to the view's counts.
    queryRing.endView(view.index);
    if (frame.model != nullptr && baseMesh && view.choices.baseMesh)
        baseMesh->draw(*frame.model, BaseMeshDraw::bulgeFor(frame.settings.tessellationShader(), view.uniforms.alpha));
}

} // namespace quorvel
