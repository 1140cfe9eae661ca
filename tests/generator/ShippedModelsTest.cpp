// The models committed in models/ go through the viewer's own scan and import,
// textures included, on a real OpenGL context.
#include "model_loading/ModelList.hpp"
#include "support/GlTest.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace quorvel {
namespace {

namespace fs = std::filesystem;

class ShippedModels : public test::GlTest {};

TEST_F(ShippedModels, ImportThroughTheViewersScanWithEveryTexture) {
    const fs::path models = fs::path(MARROWLIGHT_SOURCE_DIR) / "models";
    const struct {
        const char* folder;
        bool triangulate;
    } kinds[] = {{"triangulated", true}, {"quads", false}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.folder);
        std::size_t modelFolders = 0;
        for (const auto& entry : fs::directory_iterator(models / kind.folder)) modelFolders += entry.is_directory();

        ModelList list;
        ASSERT_NO_THROW(scanModelFolder(list, models / kind.folder, kind.triangulate));
        EXPECT_EQ(list.size(), modelFolders) << "one model per folder";

        for (ModelEntry& entry : list) {
            SCOPED_TRACE(entry.getName());
            const Model& model = entry.getModel();
            EXPECT_FALSE(model.meshes.empty());
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(model.boundsMin[axis] + model.boundsMax[axis], 0.0f, 0.05f) << "axis " << axis;
            for (const Material& material : model.materials) {
                ASSERT_NE(material.diffuseMap, nullptr);
                const Texture& texture = material.diffuseMap->texture;
                // A real picture with its mip chain, not the 1x1 white stand-in,
                // and opaque, so that no mesh counts as transparent.
                EXPECT_GE(texture.getWidth(), 64);
                EXPECT_GT(texture.getLevels(), 1u);
                EXPECT_FALSE(material.transparent);
            }
        }
    }
}

} // namespace
} // namespace quorvel
