#include "shaders/TessSettings.hpp"

#include "gpu/Buffer.hpp"
#include "support/GlTest.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace quorvel {
namespace {

using test::GlTest;
using test::readBufferBytes;

class TessSettingsTest : public GlTest {};

// The first 32 bytes are the original block and must never change; the
// screen-space members follow them.
TEST_F(TessSettingsTest, TheDefaultUploadIsTheValuesInBlockOrder) {
    const TessSettings settings;
    Buffer buffer(GL_UNIFORM_BUFFER, 60, nullptr, GL_DYNAMIC_STORAGE_BIT);
    buffer.subDataUpdate(settings.uniforms(), 2);
    const auto bytes = readBufferBytes(buffer.getId(), 60);

    auto intAt = [&](std::size_t offset) {
        int32_t v = 0;
        std::memcpy(&v, bytes.data() + offset, 4);
        return v;
    };
    auto floatAt = [&](std::size_t offset) {
        float v = 0;
        std::memcpy(&v, bytes.data() + offset, 4);
        return v;
    };
    EXPECT_EQ(intAt(0), 1);
    EXPECT_EQ(intAt(4), 0);
    EXPECT_EQ(floatAt(8), 0.45f);
    EXPECT_EQ(intAt(12), 0);
    EXPECT_EQ(intAt(16), 1);
    EXPECT_EQ(intAt(20), 5);
    EXPECT_EQ(floatAt(24), 1.0f);
    EXPECT_EQ(floatAt(28), 10.0f);
    EXPECT_EQ(floatAt(32), 0.0f); // left view size, set by the application each frame
    EXPECT_EQ(floatAt(36), 0.0f);
    EXPECT_EQ(floatAt(40), 8.0f); // pixels per segment
    EXPECT_EQ(intAt(44), 0);      // no patch culling
    EXPECT_EQ(floatAt(48), 64.0f); // screen-space levels up to 64
    EXPECT_EQ(intAt(52), 1);       // watertight
    EXPECT_EQ(intAt(56), 0);       // the Phong surface
}

TEST(TessSettings, TheFlagsFollowTheUploadedBytesWithTheirDefaults) {
    TessSettings settings;
    EXPECT_TRUE(settings.tessellationShader());
    EXPECT_EQ(settings.view(TessSettings::left), ViewSettings{});
    EXPECT_EQ(settings.view(TessSettings::right), ViewSettings{});
    EXPECT_EQ(settings.patchType(), PatchType::Triangles);
    EXPECT_EQ(settings.patchCorners(), 3);
    EXPECT_FALSE(settings.cullHiddenPatches());
    // Editing a flag or a view leaves the uploaded bytes alone.
    const TessUniforms before = settings.uniforms();
    settings.view(TessSettings::left).wireframe = true;
    settings.view(TessSettings::right).surface = Surface::PN;
    settings.patchType() = PatchType::Quads;
    settings.cullHiddenPatches() = true;
    EXPECT_EQ(std::memcmp(&before, &settings.uniforms(), sizeof(TessUniforms)), 0);
}

// Patch corners, the list drawn and the vertices per submitted primitive,
// decided in one place for every combination.
TEST(TessSettings, ThePatchTypeDecidesCornersListAndSubmittedVertices) {
    struct Case {
        bool tessellation;
        PatchType patchType;
        int32_t corners;
        bool quadList;
        int32_t perPrimitive;
    };
    const Case cases[] = {
        {true, PatchType::Triangles, 3, false, 3},
        {true, PatchType::Quads, 4, true, 4},
        {false, PatchType::Triangles, 3, false, 3},
        {false, PatchType::Quads, 4, false, 3}, // plain drawing shows the triangle list
    };
    for (const Case& c : cases) {
        TessSettings settings;
        settings.tessellationShader() = c.tessellation;
        settings.patchType() = c.patchType;
        SCOPED_TRACE(std::to_string(c.tessellation) + " " + std::to_string(static_cast<int>(c.patchType)));
        EXPECT_EQ(settings.patchCorners(), c.corners);
        EXPECT_EQ(settings.drawsQuads(), c.quadList);
        EXPECT_EQ(settings.verticesPerPrimitive(), c.perPrimitive);
    }
}

TEST(TessSettings, LevelModesStoreTheValuesTheControlStagesCompare) {
    TessSettings settings;
    EXPECT_EQ(settings.uniforms().levelMode, 0);
    settings.setDistanceBased(true);
    EXPECT_EQ(settings.uniforms().levelMode, 1);
    settings.setDistanceBased(false);
    EXPECT_EQ(settings.uniforms().levelMode, 0);
    settings.setLevelMode(LevelMode::Screen);
    EXPECT_EQ(settings.uniforms().levelMode, 2);
    settings.setLevelMode(LevelMode::Distance);
    EXPECT_EQ(settings.levelMode(), LevelMode::Distance);
}

TEST_F(TessSettingsTest, TogglingAWireframeFlagTwiceRestoresFilledDrawing) {
    auto polygonMode = [] {
        GLint modes[2] = {0, 0};
        glGetIntegerv(GL_POLYGON_MODE, modes);
        return modes[0];
    };
    TessSettings settings;
    bool& left = settings.view(TessSettings::left).wireframe;
    TessSettings::applyPolygonMode(left);
    EXPECT_EQ(polygonMode(), GL_FILL);

    TessSettings::toggle(left);
    EXPECT_TRUE(left);
    EXPECT_FALSE(settings.view(TessSettings::right).wireframe);
    TessSettings::applyPolygonMode(left);
    EXPECT_EQ(polygonMode(), GL_LINE);

    TessSettings::toggle(left);
    EXPECT_FALSE(left);
    TessSettings::applyPolygonMode(left);
    EXPECT_EQ(polygonMode(), GL_FILL);
}

} // namespace
} // namespace quorvel
