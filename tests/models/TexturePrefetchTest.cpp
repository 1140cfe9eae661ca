// Decoding a model's pictures ahead of its import: which MTL libraries are
// read, which pictures are decoded, and what the parse ahead hands over.
#include "model_loading/MtlMaterials.hpp"
#include "model_loading/ObjParse.hpp"
#include "model_loading/ObjPrescan.hpp"
#include "model_loading/ParseAhead.hpp"
#include "model_loading/TexturePrefetch.hpp"

#include "ModelTestSupport.hpp"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// A 1 x 2 picture: red on top, blue below; decoded, blue comes first.
std::string writeRedOverBlue(const TempDir& dir, const std::string& name) {
    // The empty write yields the path and stbi_write_png then replaces the file's content, so the
    // returned string is the one the decoded pictures are looked up by.
    const std::string path = dir.write(name, "");
    // Three bytes a pixel, top row first; the stride of 3 passed below is one row of one pixel.
    const unsigned char pixels[] = {255, 0, 0, 0, 0, 255};
    EXPECT_NE(stbi_write_png(path.c_str(), 1, 2, 3, pixels, 3), 0);
    return path;
}

// Four bytes a pixel, bottom row first. The PNG has no alpha, so 255 is filled in, and the picture
// takes 1 x 2 x 4 = 8 bytes, the size the budget test counts in.
const std::vector<unsigned char> blueThenRed = {0, 0, 255, 255, 255, 0, 0, 255};

// The name becomes the suffix of the generated test's name, so it must be unique and hold only
// letters, digits and underscores.
struct LibraryCase {
    const char* name;
    std::string obj;
    std::vector<std::string> libraries; // written next to the OBJ file
    std::vector<std::string> expected;  // relative to the OBJ file's folder
};

class MaterialLibraryFiles : public ::testing::TestWithParam<LibraryCase> {};

// Writes the OBJ file and its libraries to a fresh folder, prescans the file and compares the
// resulting paths as strings, order included. The expected paths are therefore joined to the
// folder and put in the generic form with forward slashes.
TEST_P(MaterialLibraryFiles, AreTheLibrariesTheParserReads) {
    const LibraryCase& c = GetParam();
    TempDir dir;
    const std::string obj = dir.write("model.obj", c.obj);
    for (const std::string& library : c.libraries) dir.write(library, "newmtl m\n");
    std::vector<std::string> expected;
    for (const std::string& library : c.expected) expected.push_back((dir.path() / library).generic_string());
    EXPECT_EQ(materialLibraryFiles(prescanObjFile(obj), baseFolderOf(obj)), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MaterialLibraryFiles,
    ::testing::Values(
        LibraryCase{"One", "mtllib a.mtl\nv 0 0 0\n", {"a.mtl"}, {"a.mtl"}},
        LibraryCase{"FirstOfALineThatOpens", "mtllib gone.mtl b.mtl a.mtl\n", {"a.mtl", "b.mtl"}, {"b.mtl"}},
        LibraryCase{"EachLine", "mtllib a.mtl\nv 0 0 0\nmtllib sub/b.mtl\n", {"a.mtl", "sub/b.mtl"},
                    {"a.mtl", "sub/b.mtl"}},
        LibraryCase{"EscapedSpace", "mtllib my\\ lib.mtl\n", {"my lib.mtl"}, {"my lib.mtl"}},
        LibraryCase{"IndentedWithTabAndCarriageReturn", " \tmtllib\ta.mtl\r\n", {"a.mtl"}, {"a.mtl"}},
        LibraryCase{"OtherKeywordsAndComments", "mtllibs a.mtl\n# mtllib a.mtl\nusemtl a.mtl\n", {"a.mtl"}, {}},
        LibraryCase{"NoneThatOpens", "mtllib gone.mtl\n", {}, {}},
        // The whole file counts, not only its top.
        LibraryCase{"FarDown", std::string(200000, '#') + "\nmtllib a.mtl\n", {"a.mtl"}, {"a.mtl"}},
        LibraryCase{"CarriageReturnsOnly", "v 0 0 0\rmtllib a.mtl\rv 1 0 0\r", {"a.mtl"}, {"a.mtl"}}),
    [](const ::testing::TestParamInfo<LibraryCase>& param) { return std::string(param.param.name); });

TEST(PrescanOfAMissingFile, SaysTheFileCannotBeRead) {
    TempDir dir;
    const fs::path gone = dir.path() / "gone.obj";
    EXPECT_THROW(
        {
            try {
                (void)prescanObjFile(gone);
            } catch (const std::runtime_error& error) {
                // The message is checked inside the catch, then the exception is thrown again so
                // that EXPECT_THROW still sees it; without the rethrow the test would fail.
                EXPECT_EQ(std::string(error.what()), "cannot read " + gone.generic_string());
                throw;
            }
        },
        std::runtime_error);
}

// Materials as the parser reads them from an MTL library.
std::vector<tinyobj::material_t> materialsOf(const std::string& mtl) {
    std::vector<tinyobj::material_t> materials;
    std::map<std::string, int> byName;
    std::istringstream stream(mtl);
    std::string warnings, errors;
    // Warnings and errors are dropped here, so a bad library shows only in the materials that come
    // back.
    tinyobj::LoadMtl(&byName, &materials, &stream, &warnings, &errors);
    return materials;
}

// The three materials name red.png three times, once in capitals, and one picture each that is
// missing, in DDS form or not decodable. Only red.png ends up in the result, under its path on
// disk, so the size is 1 and not 3.
TEST(DecodeMaterialTextures, DecodesEachPictureOnceAndLeavesTheRestToTheImport) {
    TempDir dir;
    const std::string red = writeRedOverBlue(dir, "red.png");
    dir.write("broken.png", "not a picture");
    dir.write("blocks.dds", "DDS ");
    const std::string folder = dir.path().generic_string() + "/";
    const std::vector<tinyobj::material_t> materials = materialsOf(
        "newmtl a\nmap_Kd red.png\nmap_Ks red.png\nmap_bump missing.png\n"
        "newmtl b\nmap_Kd blocks.dds\nmap_Ks broken.png\n"
        "newmtl c\nbump RED.PNG\n"); // found by the case-insensitive fallback: the same file
    ASSERT_EQ(materials.size(), 3u);

    DecodedTextures decoded = decodeMaterialTextures(materials, folder);
    EXPECT_EQ(decoded.size(), 1u);
    std::optional<DecodedImage> image = decoded.take(red);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, 1);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->channels, 3);
    EXPECT_EQ(image->rgba, blueThenRed);
    // The first take moved the entry out, so the same path now gives an empty optional.
    EXPECT_FALSE(decoded.take(red).has_value()) << "handed over once";

    // The flag is set before the call, so the same materials that gave one picture above give
    // none.
    const std::atomic<bool> cancelled{true};
    EXPECT_EQ(decodeMaterialTextures(materials, folder, &cancelled).size(), 0u);
}

TEST(DecodeMaterialTextures, StopsWhereThePicturesWouldExceedTheBudget) {
    TempDir dir;
    const std::string red = writeRedOverBlue(dir, "red.png");        // 8 bytes decoded
    const std::string second = writeRedOverBlue(dir, "second.png"); // 8 more
    const std::string folder = dir.path().generic_string() + "/";
    const auto materials = materialsOf("newmtl a\nmap_Kd red.png\nnewmtl b\nmap_Kd second.png\n");
    struct Case {
        std::size_t budget;
        std::vector<std::string> decoded;
    };
    // A picture is kept while the running total stays within the budget, and an exact fit counts.
    // With 16 both fit (8 + 8); with 15 the second would bring the total to 16, so only the first
    // stays; 8 holds exactly one, and 7 not even that.
    for (const Case& c : {Case{16, {red, second}}, Case{15, {red}}, Case{8, {red}}, Case{7, {}}, Case{0, {}}}) {
        SCOPED_TRACE(c.budget);
        const DecodedTextures decoded = decodeMaterialTextures(materials, folder, nullptr, c.budget);
        EXPECT_EQ(decoded.size(), c.decoded.size());
        for (const std::string& path : c.decoded) EXPECT_TRUE(decoded.contains(path)) << path;
    }
}

TEST(TexturePrefetch, DecodesThePicturesOfTheLibrariesAtTheTop) {
    TempDir dir;
    const std::string red = writeRedOverBlue(dir, "textures/red.png");
    // The file holds a single backslash, which the lookup has to treat as a folder separator to
    // reach textures/red.png. The picture is then found under the path with the forward slash.
    dir.write("model.mtl", "newmtl m\nmap_Kd textures\\red.png\n"); // named on another system
    const std::string obj = dir.write("model.obj", "mtllib model.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl m\nf 1 2 3\n");

    TexturePrefetch prefetch(obj);
    DecodedTextures decoded = prefetch.finish();
    // Asserted first because the next line dereferences the optional from take without a check of
    // its own.
    ASSERT_TRUE(decoded.contains(red));
    EXPECT_EQ(decoded.take(red)->rgba, blueThenRed);

    // With no mtllib line there is no library to read, so finish returns an empty set.
    const std::string plain = dir.write("plain.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    EXPECT_EQ(TexturePrefetch(plain).finish().size(), 0u);
}

TEST(ParseAheadTextures, ComeWithTheParseOfTheirModel) {
    TempDir dir;
    const std::string red = writeRedOverBlue(dir, "a/red.png");
    // The library and its picture lie in folder a, beside a.obj, so red.png has to be resolved
    // against that model's folder.
    dir.write("a/a.mtl", "newmtl m\nmap_Kd red.png\n");
    // Named below the first 64 KiB: the parse ahead goes by the parsed materials.
    const std::string a = dir.write("a/a.obj", std::string(70 * 1024, '#') +
                                                    "\nmtllib a.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl m\nf 1 2 3\n");
    const std::string b = dir.write("b/b.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    // Both models are queued together and then taken one by one, each with the path and flag it
    // was queued with.
    ParseAhead ahead({{a, true}, {b, true}});

    std::optional<ObjParseResult> first = ahead.take(a, true);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(first->textures.contains(red));
    EXPECT_EQ(first->textures.take(red)->rgba, blueThenRed);
    std::optional<ObjParseResult> second = ahead.take(b, true);
    ASSERT_TRUE(second.has_value());
    // The second model names no material, so its result must be empty: a's picture must not turn
    // up with b's parse.
    EXPECT_EQ(second->textures.size(), 0u);
}

} // namespace
} // namespace quorvel
