// Finding texture files named as on other systems, on folders the tests write.
#include "model_loading/MtlMaterials.hpp"

#include "ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

struct Case {
    const char* name;     // as written in the MTL file
    std::string expected; // path below the base folder, or the path as built
    bool fallback;
};

void expectLocations(const std::string& base, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextureLocation location = findTexture(c.name, base);
        EXPECT_EQ(location.path, c.expected);
        EXPECT_EQ(location.fallback, c.fallback);
    }
}

// A model folder "m" with a.png, sub/a.png, an undecodable broken.png and a
// folder named like a picture.
class MtlMaterialsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("m/a.png", "picture a");
        dir.write("m/sub/a.png", "picture sub/a");
        dir.write("m/broken.png", "not a picture");
        fs::create_directories(dir.path() / "m" / "folder.png");
        base = (dir.path() / "m").generic_string() + "/";
    }
    TempDir dir;
    std::string base;
};

TEST_F(MtlMaterialsTest, NamesWrittenOnOtherSystemsFindTheFileNextToTheModel) {
    const std::string a = base + "a.png";
    const std::string subA = base + "sub/a.png";
    expectLocations(base, {
        {"a.png", a, false},
        {"sub/a.png", subA, false},
        {".\\a.png", a, true},                 // 1: backslash as separator, "." left out
        {"sub\\a.png", subA, true},            // 1
        {".\\sub\\\\a.png", subA, true},       // 1: doubled separator left out
        {"A.PNG", a, true},                    // 2: letter case
        {"Sub\\A.png", subA, true},            // 2: per folder level, before the file name alone
        {"SUB/a.png", subA, true},             // 2
        {"..\\M\\Sub\\a.png", base + "../m/sub/a.png", true}, // 2: ".." kept, the rest matched
        {"C:\\elsewhere\\a.png", a, true},     // 3: another machine's absolute path
        {"C:/elsewhere/a.png", a, true},       // 3
        {"C:\\Elsewhere\\A.Png", a, true},     // 3, case-insensitively
        {"/home/someone/a.png", a, true},      // 3
        {"textures\\other\\A.png", a, true},   // 3
        {"elsewhere\\sub\\", base + "elsewhere\\sub\\", false}, // no file name to look for
    });
}

TEST_F(MtlMaterialsTest, AnExistingFileIsTakenAsBuiltAndNothingElseIsLookedFor) {
    expectLocations(base, {
        // Present but undecodable: the loader's error, not a fallback, decides.
        {"broken.png", base + "broken.png", false},
        // A spelling that reaches it is a fallback like any other.
        {"BROKEN.png", base + "broken.png", true},
    });
}

TEST_F(MtlMaterialsTest, WhenNothingIsFoundThePathAsBuiltComesBackWithoutFallback) {
    expectLocations(base, {
        {"missing.png", base + "missing.png", false},
        {"sub\\missing.png", base + "sub\\missing.png", false},
        {"C:\\elsewhere\\missing.png", "C:\\elsewhere\\missing.png", false}, // drive-qualified: as written
        {"folder.png", base + "folder.png", false},                         // a folder is no file
        {"sub\\folder.png", base + "sub\\folder.png", false},
        {"a.png\\sub", base + "a.png\\sub", false}, // a file where a folder must be
        {"a.pn", base + "a.pn", false},
        {"", base, false},
    });
}

TEST_F(MtlMaterialsTest, AmongCaseVariantsTheExactSpellingWinsThenTheFirstInByteOrder) {
    dir.write("m/Pics/X.png", "");
    dir.write("m/pics/x.png", "");
    dir.write("m/Dead/readme.txt", ""); // matches "dead" but holds no f.png
    dir.write("m/dead/f.png", "");
    dir.write("m/twin.PNG", "");
    dir.write("m/TWIN.png", "");
    dir.write("m/Twin.png", "");
    expectLocations(base, {
        {"Pics\\x.png", base + "Pics/X.png", true}, // the folder as written, then the file's variant
        {"PICS\\x.png", base + "Pics/X.png", true}, // "Pics" < "pics"
        {"pics\\X.png", base + "pics/x.png", true},
        {"DEAD\\F.png", base + "dead/f.png", true}, // a variant that leads nowhere is left
        {"twin.png", base + "TWIN.png", true},      // "TWIN.png" < "Twin.png" < "twin.PNG"
        {"Twin.png", base + "Twin.png", false},
        {"C:\\x\\TWIN.PNG", base + "TWIN.png", true},
    });
}

// Changes the working folder for its lifetime.
class WorkingFolder {
public:
    explicit WorkingFolder(const fs::path& folder) : previous(fs::current_path()) { fs::current_path(folder); }
    ~WorkingFolder() { fs::current_path(previous); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    fs::path previous;
};

TEST_F(MtlMaterialsTest, RelativeModelFoldersAsTheViewerPassesThem) {
    dir.write("top.png", "");
    const WorkingFolder here(dir.path());
    expectLocations("m/", {
        {"A.png", "m/a.png", true},
        {"Sub\\A.PNG", "m/sub/a.png", true},
        {"C:\\elsewhere\\a.png", "m/a.png", true},
    });
    // A model in the working folder itself.
    expectLocations("", {
        {"TOP.png", "top.png", true},
        {"m\\Sub\\a.png", "m/sub/a.png", true},
        {"D:\\top.png", "top.png", true},
    });
}

} // namespace
} // namespace quorvel
