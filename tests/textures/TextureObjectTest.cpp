// Texture storage and uploads, and Sampler state, on a real context.

#include "gpu/Texture.hpp"
#include "gpu/TextureFile.hpp"

#include "support/GlTest.hpp"

#include <array>
#include <numeric>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using test::GlTest;

// Reads the binding of the active texture unit only, so callers select the unit first. A target
// outside the switch leaves binding at 0, which GL rejects; value then stays -1 and matches
// neither a texture name nor the 0 of an empty binding.
GLint boundTexture(GLenum target) {
    GLenum binding = 0;
    switch (target) {
    case GL_TEXTURE_1D: binding = GL_TEXTURE_BINDING_1D; break;
    case GL_TEXTURE_2D: binding = GL_TEXTURE_BINDING_2D; break;
    case GL_TEXTURE_3D: binding = GL_TEXTURE_BINDING_3D; break;
    case GL_TEXTURE_2D_ARRAY: binding = GL_TEXTURE_BINDING_2D_ARRAY; break;
    case GL_TEXTURE_CUBE_MAP: binding = GL_TEXTURE_BINDING_CUBE_MAP; break;
    case GL_TEXTURE_CUBE_MAP_ARRAY: binding = GL_TEXTURE_BINDING_CUBE_MAP_ARRAY; break;
    default: break;
    }
    GLint value = -1;
    glGetIntegerv(binding, &value);
    return value;
}

// Queries whatever texture is bound to target on the active unit, not a given id. The texture
// under test must therefore still be bound. If GL rejects the query, -1 comes back.
GLint texParameter(GLenum target, GLenum name) {
    GLint value = -1;
    glGetTexParameteriv(target, name, &value);
    return value;
}

// Needs a face target such as GL_TEXTURE_CUBE_MAP_POSITIVE_X for cube maps, because GL keeps level
// sizes per face there.
GLint levelParameter(GLenum target, GLint level, GLenum name) {
    GLint value = -1;
    glGetTexLevelParameteriv(target, level, name, &value);
    return value;
}

class TextureTest : public GlTest {};

struct StorageRow {
    std::string name;
    GLenum target;
    GLuint levels;
    // The last value is the depth for 3D textures, the layer count for 2D arrays and the number of
    // cubes for cube map arrays.
    int32_t width, height, depthOrArraySize;
    GLuint expectedLevels;
    GLint expectedDepth; // GL_TEXTURE_DEPTH of level 0
    int32_t faces;
};

TEST_F(TextureTest, AllocatesImmutableStorageForEverySupportedTarget) {
    // A full chain halves the largest dimension down to 1: 256 gives 9 levels, and the 3D row
    // gives 5 because its depth of 16 is the largest. The array row has the same sizes but gives
    // 3, from its width of 4. Two cubes are reported by GL as a depth of 2 × 6 = 12.
    const std::vector<StorageRow> rows = {
        {"1D", GL_TEXTURE_1D, 3, 8, 1, 1, 3, 1, 1},
        {"2D full chain", GL_TEXTURE_2D, Texture::fullMipChain, 256, 128, 1, 9, 1, 1},
        {"2D one level", GL_TEXTURE_2D, 1, 256, 128, 1, 1, 1, 1},
        {"3D full chain counts the depth", GL_TEXTURE_3D, Texture::fullMipChain, 4, 2, 16, 5, 16, 1},
        {"2D array full chain ignores the layers", GL_TEXTURE_2D_ARRAY, Texture::fullMipChain, 4, 2, 16, 3, 16, 1},
        {"cube map", GL_TEXTURE_CUBE_MAP, Texture::fullMipChain, 8, 8, 1, 4, 1, 6},
        {"cube map array of 2: 12 layers", GL_TEXTURE_CUBE_MAP_ARRAY, 2, 4, 4, 2, 2, 12, 6},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Texture texture(row.target, GL_RGBA8, row.levels, row.width, row.height, row.depthOrArraySize);
        EXPECT_NE(texture.getId(), 0u);
        // The parameter checks below go through this binding, so they would read another texture,
        // or none, if the constructor unbound it.
        EXPECT_EQ(boundTexture(row.target), static_cast<GLint>(texture.getId())) << "left bound";
        EXPECT_EQ(texture.getLevels(), row.expectedLevels);
        EXPECT_EQ(texture.getFaces(), row.faces);
        EXPECT_EQ(texParameter(row.target, GL_TEXTURE_IMMUTABLE_FORMAT), GL_TRUE);
        EXPECT_EQ(texParameter(row.target, GL_TEXTURE_IMMUTABLE_LEVELS), static_cast<GLint>(row.expectedLevels));
        const GLenum levelTarget = row.target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : row.target;
        EXPECT_EQ(levelParameter(levelTarget, 0, GL_TEXTURE_WIDTH), row.width);
        EXPECT_EQ(levelParameter(levelTarget, 0, GL_TEXTURE_HEIGHT), row.height);
        EXPECT_EQ(levelParameter(levelTarget, 0, GL_TEXTURE_DEPTH), row.expectedDepth);
        EXPECT_EQ(levelParameter(levelTarget, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
    }
}

TEST_F(TextureTest, FullChainLevelCounts) {
    // Pairs of size and level count, on both sides of powers of two. Size 5 goes 5, 2, 1 and has 3
    // levels; 1023 has 10 while 1024 has 11.
    const std::vector<std::array<int32_t, 2>> rows = {{1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 3}, {1024, 11}, {1023, 10}};
    for (const auto& [size, levels] : rows) {
        EXPECT_EQ(fullChainLevels(GL_TEXTURE_2D, size, 1, 1), static_cast<GLuint>(levels)) << size;
        // Only the depth is above 1 here, so a count taken from width and height alone would give
        // 1.
        EXPECT_EQ(fullChainLevels(GL_TEXTURE_3D, 1, 1, size), static_cast<GLuint>(levels)) << size;
        // Layers are not halved from level to level, so a 1×1 array has one level whatever its
        // layer count.
        EXPECT_EQ(fullChainLevels(GL_TEXTURE_2D_ARRAY, 1, 1, size), 1u) << size;
    }
}

TEST_F(TextureTest, DimensionErrorsThrowAndReleaseTheName) {
    struct Row {
        GLenum target;
        int32_t height, depth;
        std::string message;
    };
    const std::vector<Row> rows = {
        {GL_TEXTURE_1D, 2, 1, "Texture height and depthOrArraySize should be 1 for 1D Textures"},
        {GL_TEXTURE_1D, 1, 2, "Texture height and depthOrArraySize should be 1 for 1D Textures"},
        {GL_TEXTURE_2D, 4, 2, "Texture depthOrArraySize should be 1 for 2D/1D Textures and Cube Maps"},
        {GL_TEXTURE_CUBE_MAP, 4, 6, "Texture depthOrArraySize should be 1 for 2D/1D Textures and Cube Maps"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        try {
            // The width is fixed at 4 with one level, so the height and depth of the row are the
            // only cause for an exception.
            Texture texture(row.target, GL_RGBA8, 1, 4, row.height, row.depth);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), row.message);
        }
        // Deleting the bound name unbinds it; a leaked name would still be bound.
        EXPECT_EQ(boundTexture(row.target), 0);
    }
}

TEST_F(TextureTest, SubImageUploadsOneImageOfEveryTarget) {
    struct Row {
        std::string name;
        GLenum target;
        int32_t width, height, depth;
        GLint layer, face;
        GLenum readTarget;
        // Index of the uploaded image among the images GL returns for level 1.
        int32_t slice;
    };
    // Slices count layers first and faces within them: layer 1, face 4 of the cube array is 1 × 6
    // + 4 = 10. The 3D row passes layer 5 and face 5, both beyond its depth, to check that they
    // have no effect on a whole-volume upload.
    const std::vector<Row> rows = {
        {"1D", GL_TEXTURE_1D, 8, 1, 1, 0, 0, GL_TEXTURE_1D, 0},
        {"2D", GL_TEXTURE_2D, 8, 4, 1, 0, 0, GL_TEXTURE_2D, 0},
        {"3D uploads the whole volume", GL_TEXTURE_3D, 8, 4, 4, 5, 5, GL_TEXTURE_3D, 0},
        {"2D array layer 2", GL_TEXTURE_2D_ARRAY, 8, 4, 3, 2, 0, GL_TEXTURE_2D_ARRAY, 2},
        {"cube face 3", GL_TEXTURE_CUBE_MAP, 8, 8, 1, 0, 3, GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3, 0},
        {"cube array layer 1 face 4", GL_TEXTURE_CUBE_MAP_ARRAY, 8, 8, 2, 1, 4, GL_TEXTURE_CUBE_MAP_ARRAY, 10},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Texture texture(row.target, GL_RGBA8, 2, row.width, row.height, row.depth);
        // The upload goes to level 1, where each size is half of level 0. The height of the 1D row
        // would become 1 / 2 = 0, so it is raised to 1.
        const std::size_t w = static_cast<std::size_t>(row.width) / 2;
        const std::size_t h = std::max(static_cast<std::size_t>(row.height) / 2, std::size_t{1});
        // Only a volume shrinks in depth, here from 4 to 2. For the array targets one upload
        // covers a single layer or face.
        const std::size_t d = row.target == GL_TEXTURE_3D ? static_cast<std::size_t>(row.depth) / 2 : 1;
        std::vector<unsigned char> image(w * h * d * 4);
        // The largest image is 64 bytes, so the values run from 1 to at most 64 without wrapping,
        // and no byte is 0.
        std::iota(image.begin(), image.end(), static_cast<unsigned char>(1));
        texture.subImage(GL_RGBA, GL_UNSIGNED_BYTE, image.data(), 1, row.layer, row.face);

        // glGetTexImage returns all layers of an array at once, so the buffer must hold them all:
        // 2 × 6 = 12 images of 64 bytes for the cube array. A plain cube map is read through one
        // face target and needs room for one image.
        std::size_t images = 1;
        if (row.target == GL_TEXTURE_2D_ARRAY) images = static_cast<std::size_t>(row.depth);
        if (row.target == GL_TEXTURE_CUBE_MAP_ARRAY) images = static_cast<std::size_t>(row.depth) * 6;
        std::vector<unsigned char> level(image.size() * images);
        glGetTexImage(row.readTarget, 1, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
        // For the cube array the compared image starts at 10 × 64 = byte 640.
        const auto begin = level.begin() + static_cast<std::ptrdiff_t>(image.size()) * row.slice;
        EXPECT_EQ(std::vector<unsigned char>(begin, begin + static_cast<std::ptrdiff_t>(image.size())), image);
    }
}

TEST_F(TextureTest, CompressedSubImageUploadsBlocksToAnArrayLayer) {
    Texture texture(GL_TEXTURE_2D_ARRAY, s3tc::rgbaDxt1, 1, 8, 8, 2);
    // DXT1 stores each 4×4 block in 8 bytes, so an 8×8 layer has four blocks and 32 bytes.
    std::vector<unsigned char> blocks(32);
    std::iota(blocks.begin(), blocks.end(), static_cast<unsigned char>(7));
    texture.compressedSubImage(blocks.data(), 32, 0, 1, 0);
    std::vector<unsigned char> all(64);
    glGetCompressedTexImage(GL_TEXTURE_2D_ARRAY, 0, all.data());
    // Layer 1 is the second half of the 64 bytes read back. Layer 0 is not compared, as nothing
    // was uploaded to it.
    EXPECT_EQ(std::vector<unsigned char>(all.begin() + 32, all.end()), blocks);
}

TEST_F(TextureTest, BindSelectsTheUnitAndMovesTransferOwnership) {
    Texture texture(GL_TEXTURE_2D, GL_RGBA8, 1, 2, 2, 1);
    const GLuint id = texture.getId();
    texture.bind(3);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE3);
    // boundTexture looks at the active unit, so this holds only because bind(3) also left unit 3
    // active.
    EXPECT_EQ(boundTexture(GL_TEXTURE_2D), static_cast<GLint>(id));
    // Unit 0 is made active again so that the textures created below bind there and leave unit 3
    // alone.
    glActiveTexture(GL_TEXTURE0);

    Texture moved(std::move(texture));
    // The moved-from object must give up its name, or two destructors would delete the same
    // texture.
    EXPECT_EQ(texture.getId(), 0u);
    EXPECT_EQ(texture.getTarget(), 0u);
    EXPECT_EQ(moved.getId(), id);
    EXPECT_EQ(moved.getWidth(), 2);
    Texture other(GL_TEXTURE_3D, GL_RGBA8, 1, 2, 2, 2);
    const GLuint otherId = other.getId();
    other = std::move(moved);
    EXPECT_EQ(other.getId(), id);
    EXPECT_EQ(other.getTarget(), static_cast<GLenum>(GL_TEXTURE_2D));
    // After the swap, moved owns the 3D texture and deletes it when it goes out of scope.
    EXPECT_EQ(moved.getId(), otherId) << "move assignment swaps";

    const Texture empty;
    EXPECT_EQ(empty.getId(), 0u);
    EXPECT_EQ(empty.getLevels(), 0u);
    EXPECT_EQ(empty.getFaces(), 0);
}

class SamplerTest : public GlTest {};

TEST_F(SamplerTest, ParametersReadBack) {
    GLfloat driverMaximum = 0.0f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &driverMaximum);
    // Stops here when the driver reports no usable maximum, since the anisotropic rows compare
    // against it.
    ASSERT_GE(driverMaximum, 1.0f);
    struct Row {
        GLenum wrap, mag, min;
        bool anisotropic;
    };
    const std::vector<Row> rows = {
        {GL_REPEAT, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, true},
        {GL_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST_MIPMAP_LINEAR, false},
        {GL_MIRRORED_REPEAT, GL_LINEAR, GL_LINEAR, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.wrap);
        const Sampler sampler(row.wrap, row.mag, row.min, row.anisotropic);
        ASSERT_NE(sampler.getId(), 0u);
        const auto parameter = [&](GLenum name) {
            GLint value = -1;
            glGetSamplerParameteriv(sampler.getId(), name, &value);
            // The cast to GLenum lets the results be compared with the unsigned row values.
            return static_cast<GLenum>(value);
        };
        EXPECT_EQ(parameter(GL_TEXTURE_WRAP_S), row.wrap);
        EXPECT_EQ(parameter(GL_TEXTURE_WRAP_T), row.wrap);
        EXPECT_EQ(parameter(GL_TEXTURE_WRAP_R), row.wrap);
        EXPECT_EQ(parameter(GL_TEXTURE_MAG_FILTER), row.mag);
        EXPECT_EQ(parameter(GL_TEXTURE_MIN_FILTER), row.min);
        GLfloat anisotropy = 0.0f;
        glGetSamplerParameterfv(sampler.getId(), GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
        // A row without anisotropy must keep 1.0, the GL default, which means no anisotropic
        // filtering.
        EXPECT_EQ(anisotropy, row.anisotropic ? driverMaximum : 1.0f);
    }
}

TEST_F(SamplerTest, BindAttachesToTheUnitAndMovesTransferOwnership) {
    Sampler sampler(GL_REPEAT, GL_LINEAR, GL_LINEAR, false);
    const GLuint id = sampler.getId();
    sampler.bind(2);
    // GL_SAMPLER_BINDING is read for the active unit, so unit 2 must be active before the query.
    glActiveTexture(GL_TEXTURE2);
    GLint bound = 0;
    glGetIntegerv(GL_SAMPLER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), id);
    // Clears unit 2, since a bound sampler overrides the parameters of any texture used on that
    // unit.
    glBindSampler(2, 0);
    glActiveTexture(GL_TEXTURE0);

    Sampler moved(std::move(sampler));
    EXPECT_EQ(sampler.getId(), 0u);
    EXPECT_EQ(moved.getId(), id);
    // Shows that the move itself did not delete the GL object.
    EXPECT_TRUE(glIsSampler(id));
}

} // namespace
} // namespace quorvel
