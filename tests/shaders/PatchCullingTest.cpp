// Patch culling in the control stages, through transform feedback: patches
// outside the drawn view's frustum, behind its camera or wholly facing away
// generate nothing; patches in view, on the silhouette, or whose refined
// surface bulges into view although their corners lie outside, are kept whole.
#include "StageCapture.hpp"
#include "TessellationSupport.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <string>
#include <vector>

namespace quorvel {
namespace {

using namespace test;

class PatchCullingTest : public TessellationFixture {};

// The drawn view looks from (0, 0, 5) at a unit sphere around the origin; the
// camera that drives levels is elsewhere and must not matter.
Transformations sphereCamera() {
    Transformations t;
    t.view = glm::lookAt(glm::vec3(0.0f, 0.0f, 5.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    t.projection = glm::perspective(glm::radians(60.0f), 1.3f, 0.1f, 100.0f);
    t.viewOtherCamera = glm::lookAt(glm::vec3(0.0f, 0.0f, -5.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    t.projectionOtherCamera = t.projection;
    t.position = glm::vec3(0.0f, 0.0f, 5.0f);
    return t;
}

// A small patch of the unit sphere around `direction`, corners counter-
// clockwise seen from outside, sphere normals, moved by `offset`.
std::vector<Corner> spherePatch(Domain domain, glm::dvec3 direction, glm::dvec3 offset = glm::dvec3(0.0)) {
    const glm::dvec3 n = glm::normalize(direction);
    const glm::dvec3 helper = std::abs(n.y) < 0.9 ? glm::dvec3(0, 1, 0) : glm::dvec3(1, 0, 0);
    const glm::dvec3 tangent = glm::normalize(glm::cross(helper, n));
    const glm::dvec3 bitangent = glm::cross(n, tangent);
    const int count = cornerCount(domain);
    std::vector<Corner> corners;
    for (int i = 0; i < count; ++i) {
        const double angle = 2.0 * 3.14159265358979 * i / count;
        const glm::dvec3 p = glm::normalize(n + 0.2 * (std::cos(angle) * tangent + std::sin(angle) * bitangent));
        corners.push_back({p + offset, p, {0.0, 0.0}});
    }
    return corners;
}

TEST_F(PatchCullingTest, HiddenPatchesAreDiscardedAndVisibleOnesKept) {
    struct Case {
        const char* name;
        glm::dvec3 direction;
        glm::dvec3 offset;
        int32_t cull;
        bool kept;
    };
    const int32_t both = cullOutsideFrustum | cullFacingAway;
    const Case cases[] = {
        {"facing the camera", {0, 0, 1}, {}, both, true},
        // Seen from (0, 0, 5) the unit sphere's outline lies at z = 0.2.
        {"on the silhouette", {0.98, 0, 0.2}, {}, both, true},
        {"a little past the silhouette", {1, 0, 0.15}, {}, both, true},
        // The test is made on a sphere round the whole refined surface and
        // allows for its chords, so a patch only just past the outline may
        // be kept; one a quarter turn further round is not.
        {"well past the silhouette", {1, 0, -1}, {}, both, false},
        {"on the far side", {0, 0, -1}, {}, both, false},
        {"on the far side, oblique", {-0.3, 0.2, -1}, {}, both, false},
        {"on the far side, culling off", {0, 0, -1}, {}, cullNone, true},
        {"on the far side, frustum test only (wireframe)", {0, 0, -1}, {}, cullOutsideFrustum, true},
        {"beside the frustum", {0, 0, 1}, {30, 0, 0}, cullOutsideFrustum, false},
        {"above the frustum", {0, 0, 1}, {0, 30, 0}, cullOutsideFrustum, false},
        {"behind the camera", {0, 0, 1}, {0, 0, 10}, cullOutsideFrustum, false},
        {"beyond the far plane", {0, 0, 1}, {0, 0, -200}, cullOutsideFrustum, false},
        {"straddling the frustum's side", {0, 0, 1}, {2.6, 0, 0}, cullOutsideFrustum, true},
        {"straddling the near plane", {0, 0, 1}, {0, 0, 3.95}, cullOutsideFrustum, true},
    };
    for (Surface surface : {Surface::Phong, Surface::PN}) {
        for (Domain domain : {Domain::Triangles, Domain::Quads}) {
            const CaptureProgram program = captureTessellation(domain, surface);
            for (float alpha : {0.0f, 0.45f}) {
                for (const Case& c : cases) {
                    SCOPED_TRACE(std::string(c.name) + ", " + domainName(domain) +
                                 (surface == Surface::PN ? ", PN" : ", Phong") + ", alpha " + std::to_string(alpha));
                    TessSettings settings = fixedLevels(4, 4, alpha);
                    settings.boundSurface() = static_cast<int32_t>(surface);
                    const std::vector<PatchVertex> patch = toPatch(spherePatch(domain, c.direction, c.offset));
                    upload(sphereCamera(), settings);
                    const GLuint unculled = runCapture(program, patch, cornerCount(domain)).primitivesGenerated;
                    ASSERT_GT(unculled, 0u);
                    settings.cullPatches() = c.cull;
                    upload(sphereCamera(), settings);
                    const GLuint culled = runCapture(program, patch, cornerCount(domain)).primitivesGenerated;
                    EXPECT_EQ(culled, c.kept ? unculled : 0u);
                }
            }
        }
    }
}

// Corners beyond the right side of an orthographic view by one and a half
// times the patch's radius, with normals of length 2 tilted 45 degrees towards
// the view: the Phong stage uses them as they arrive, so the curved surface
// bulges by about twice the radius, into the view. Flat (alpha 1) the patch is
// hidden and goes; curved, part of it shows and it stays.
TEST_F(PatchCullingTest, APatchWhoseSurfaceBulgesIntoViewIsKept) {
    Transformations camera;
    camera.projection = glm::ortho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 100.0f);
    camera.projectionOtherCamera = camera.projection;
    const double radius = 0.5;
    const glm::dvec3 centre(1.0 + 1.5 * radius, 0.0, -4.0);
    for (Domain domain : {Domain::Triangles, Domain::Quads}) {
        std::vector<Corner> corners;
        const int count = cornerCount(domain);
        for (int i = 0; i < count; ++i) {
            const double angle = 2.0 * 3.14159265358979 * i / count;
            const glm::dvec3 outward(0.0, std::cos(angle), std::sin(angle));
            corners.push_back({centre + radius * outward, 2.0 * glm::normalize(glm::dvec3(-1, 0, 0) + outward),
                               {0.0, 0.0}});
        }
        const CaptureProgram program = captureTessellation(domain, Surface::Phong);

        struct Case {
            float alpha;
            bool showsInView;
        };
        for (const Case c : {Case{0.0f, true}, Case{1.0f, false}}) {
            SCOPED_TRACE(std::string(domainName(domain)) + ", alpha " + std::to_string(c.alpha));
            TessSettings settings = fixedLevels(8, 8, c.alpha);
            upload(camera, settings);
            const Capture unculled = runCapture(program, toPatch(corners), count);
            bool inView = false;
            for (const CapturedVertex& v : unculled.vertices) inView = inView || v.clip.x < v.clip.w;
            ASSERT_EQ(inView, c.showsInView) << "the fixture must bulge into view when curved";

            settings.cullPatches() = cullOutsideFrustum;
            upload(camera, settings);
            const GLuint culled = runCapture(program, toPatch(corners), count).primitivesGenerated;
            EXPECT_EQ(culled, c.showsInView ? unculled.primitivesGenerated : 0u);
        }
    }
}

} // namespace
} // namespace quorvel
