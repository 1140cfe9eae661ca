// Importing models whose MTL files name their textures as written on other
// systems, on a real context: which picture is loaded, the warning line, the
// unchanged errors, and one texture per picture however it is spelt.
#include "model_loading/ObjImport.hpp"

#include "gpu/PlaceholderTexture.hpp"

#include "ModelGlSupport.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::loadCaptured;
using test::writePng;

// Positions only; writeModel adds the faces, which all use these three corners.
const char* const triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

// Reads level 0 from the context, so it needs one that is current, and it leaves the texture
// bound.
GLint textureWidth(const Texture& texture) {
    glBindTexture(GL_TEXTURE_2D, texture.getId());
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    return width;
}

// The exact line with its newline, so that expected output can be built by joining these.
std::string warning(const std::string& name, const std::string& path) {
    return "Warning: texture " + name + " found as " + path + "\n";
}

// A model folder "m" with a 2x2 a.png, a 4x4 sub/a.png (told apart by their
// width) and an undecodable broken.png.
class TextureFallbackImportTest : public test::ModelGlTest {
protected:
    // The base class sets up first. Both pictures are called a.png on purpose: a search that ends
    // in the wrong folder still finds a picture, and only the width gives it away.
    void SetUp() override {
        ModelGlTest::SetUp();
        fs::create_directories(dir.path() / "m" / "sub");
        writePng(dir.path() / "m" / "a.png", 2, 2, 3);
        writePng(dir.path() / "m" / "sub" / "a.png", 4, 4, 3);
        dir.write("m/broken.png", "not a picture");
        // Ends in a slash so that a name can be appended directly; the result is also the key
        // under which the model stores the texture.
        base = (dir.path() / "m").generic_string() + "/";
    }
    // Writes m/m.mtl with `mtl` and a model with one face per material named.
    std::string writeModel(const std::string& mtl, const std::vector<std::string>& materials) const {
        dir.write("m/m.mtl", mtl);
        std::string obj = std::string("mtllib m.mtl\n") + triangle;
        // A face for each material, so that every one named is really used by the model.
        for (const std::string& material : materials) obj += "usemtl " + material + "\nf 1 2 3\n";
        return dir.write("m/m.obj", obj);
    }
    std::string writeModelNaming(const std::string& name) const {
        return writeModel("newmtl t\nmap_Kd " + name + "\n", {"t"});
    }
    std::string base;
};

TEST_F(TextureFallbackImportTest, ATextureNamedAsOnAnotherSystemIsLoadedAndItsFallbackAnnounced) {
    struct Case {
        const char* name;
        const char* loaded; // below the model folder
        GLint width;
        bool fallback;
    };
    // A relative name keeps its folder, so sub\a.png gives the picture 4 wide. A path with a drive
    // letter is reduced to its file name, so C:\elsewhere\a.png gives the one 2 wide. Letter case
    // may differ in the folder as well as in the file name.
    const Case cases[] = {
        {"a.png", "a.png", 2, false},
        {".\\a.png", "a.png", 2, true},
        {"sub\\a.png", "sub/a.png", 4, true},
        {"C:\\elsewhere\\a.png", "a.png", 2, true},
        {"C:/elsewhere/a.png", "a.png", 2, true},
        {"A.PNG", "a.png", 2, true},
        {"Sub\\A.png", "sub/a.png", 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto loaded = loadCaptured(writeModelNaming(c.name), true);
        const std::string path = base + c.loaded;
        // The whole output is compared: an exact name must print no warning, and a fallback
        // exactly one.
        EXPECT_EQ(loaded.err, "loading obj from file...\n" + (c.fallback ? warning(c.name, path) : ""));
        const Model& model = loaded.model;
        // Asserted because the at() calls below throw when the key is absent.
        ASSERT_EQ(model.textures.count(path), 1u) << "the cache is keyed by the path loaded";
        EXPECT_EQ(model.textures.size(), 2u) << "the picture and the white texture";
        ASSERT_EQ(model.materials.size(), 1u);
        // Compares addresses: the material points into the model's own texture map and does not
        // hold a copy.
        EXPECT_EQ(model.materials[0].diffuseMap, &model.textures.at(path));
        EXPECT_EQ(textureWidth(model.textures.at(path).texture), c.width);
    }
}

TEST_F(TextureFallbackImportTest, AMissingOrUndecodableTextureFailsOrGivesThePlaceholderAsAsked) {
    struct Case {
        const char* name;
        std::string error;
        std::string warning;
        const char* reason; // of the placeholder's warning
    };
    // When nothing is found, the error keeps the name as written, after the model folder unless it
    // has a drive letter. BROKEN.png is found under another spelling, so its error names
    // broken.png and the fallback warning comes as well.
    const std::vector<Case> cases{
        {"missing.png", "could not load image: " + base + "missing.png", "", "no such file"},
        {"Sub\\missing.png", "could not load image: " + base + "Sub\\missing.png", "", "no such file"},
        {"C:\\elsewhere\\missing.png", "could not load image: C:\\elsewhere\\missing.png", "", "no such file"},
        // Present but undecodable: an error, not a reason to look further.
        {"broken.png", "could not load image: " + base + "broken.png", "", "cannot be decoded"},
        {"BROKEN.png", "could not load image: " + base + "broken.png", warning("BROKEN.png", base + "broken.png"),
         "cannot be decoded"},
        // A named pipe is never opened (nothing would ever be written to it).
        {"pipe.png", "could not load image: " + base + "pipe.png", "", "a named pipe, not a regular file"},
        {"sub", "could not load image: " + base + "sub", "", "a folder"},
    };
    // Asserted, since without the pipe its row would be testing a missing file instead.
    ASSERT_EQ(mkfifo((dir.path() / "m" / "pipe.png").c_str(), 0600), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeModelNaming(c.name);
        test::OutputCapture capture;
        try {
            // With default options a texture that cannot be loaded is an error.
            loadObjModel(path, true, {}, test::console());
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.error);
        }
        // The capture is finished before its text is read, whether or not the import threw.
        capture.finish();
        EXPECT_EQ(capture.err(), "loading obj from file...\n" + c.warning);

        // A model the user opened shows a checkerboard instead, and says why.
        ImportOptions options;
        options.missingTexture = MissingTexture::Placeholder;
        // Uses the name as the MTL file spells it, even where a fallback was found: BROKEN.png,
        // not broken.png.
        const std::string said = std::string("Warning: texture ") + c.name + ": " + c.reason;
        const auto loaded = loadCaptured(path, true, options);
        EXPECT_EQ(loaded.err, "loading obj from file...\n" + c.warning + said + "\n");
        // Only the reason is kept with the model, without a newline; the fallback line is printed
        // but not stored.
        EXPECT_EQ(loaded.model.warnings, std::vector<std::string>{said});
        ASSERT_EQ(loaded.model.materials.size(), 1u);
        const TextureEntry* map = loaded.model.materials[0].diffuseMap;
        EXPECT_EQ(textureWidth(map->texture), placeholderSize);
        EXPECT_EQ(map->texture.getInternalFormat(), static_cast<GLenum>(GL_SRGB8_ALPHA8));
        // The placeholder's format has an alpha channel, but that must not make the material count
        // as transparent.
        EXPECT_FALSE(loaded.model.materials[0].transparent);
        // Its first texels: a magenta square, then a grey one.
        std::vector<unsigned char> texels(static_cast<std::size_t>(placeholderSize * placeholderSize) * 4);
        glBindTexture(GL_TEXTURE_2D, map->texture.getId());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        EXPECT_EQ(std::vector<unsigned char>(texels.begin(), texels.begin() + 3),
                  std::vector<unsigned char>(placeholderMagenta.begin(), placeholderMagenta.end()));
        // Byte offset of the first texel after the first square in the same row; a square 8 texels
        // wide would put it at 32.
        const std::size_t nextSquare = static_cast<std::size_t>(placeholderSquare) * 4;
        EXPECT_EQ(std::vector<unsigned char>(texels.begin() + nextSquare, texels.begin() + nextSquare + 3),
                  std::vector<unsigned char>(placeholderGrey.begin(), placeholderGrey.end()));
    }
}

TEST_F(TextureFallbackImportTest, OnePictureReachedThroughSeveralSpellingsIsLoadedOnce) {
    // The materials are checked by index below, in the order written here: upper is 2, windows 3
    // and again 4.
    const std::string path = writeModel("newmtl plain\nmap_Kd a.png\n"
                                        "newmtl dotted\nmap_Kd .\\a.png\n"
                                        "newmtl upper\nmap_Kd A.PNG\nmap_Ks A.PNG\n"
                                        "newmtl windows\nmap_Kd C:\\Users\\someone\\a.png\nmap_bump Sub\\A.png\n"
                                        "newmtl again\nmap_Kd A.PNG\nmap_bump sub/a.png\n",
                                        {"plain", "dotted", "upper", "windows", "again"});
    const auto loaded = loadCaptured(path, true);
    const Model& model = loaded.model;

    // Each fallback spelling is announced once, however many maps use it.
    EXPECT_EQ(loaded.err, "loading obj from file...\n" + warning(".\\a.png", base + "a.png") +
                              warning("A.PNG", base + "a.png") +
                              warning("C:\\Users\\someone\\a.png", base + "a.png") +
                              warning("Sub\\A.png", base + "sub/a.png"));

    // a.png, sub/a.png and the white texture: three texture objects in all.
    ASSERT_EQ(model.textures.size(), 3u);
    const TextureEntry* a = &model.textures.at(base + "a.png");
    const TextureEntry* subA = &model.textures.at(base + "sub/a.png");
    ASSERT_EQ(model.materials.size(), 5u);
    // The same address for all five, so the spellings share one texture object and not merely
    // equal pictures.
    for (const Material& material : model.materials) EXPECT_EQ(material.diffuseMap, a);
    EXPECT_EQ(model.materials[2].specularMap, a);
    // Material 3 names Sub\A.png and material 4 sub/a.png; both must end at the one entry.
    EXPECT_EQ(model.materials[3].normalMap, subA);
    EXPECT_EQ(model.materials[4].normalMap, subA);
    // The widths confirm that each key holds its own picture, and that the two files called a.png
    // were not merged.
    EXPECT_EQ(textureWidth(a->texture), 2);
    EXPECT_EQ(textureWidth(subA->texture), 4);
}

} // namespace
} // namespace quorvel
