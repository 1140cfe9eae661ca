// Opening dropped files over several frames: what it adds, what it says, how
// its progress runs, and that a cancel at any stage leaves nothing behind.
#include "app/ModelOpening.hpp"

#include "model_loading/ObjImport.hpp"
#include "support/GlTest.hpp"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// A wavy grid of n x n quads without normals, and one triangle (so that it is
// no quad model): 2 n^2 + 1 triangles, so that its parse takes a while and
// its vertices make several mesh buffers.
void writeGrid(const fs::path& path, int n) {
    std::ofstream out(path);
    out << "mtllib grid.mtl\nusemtl m\n";
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) out << "v " << x << ' ' << y << ' ' << ((x * 7 + y * 3) % 5) * 0.1 << '\n';
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int a = y * (n + 1) + x + 1;
            out << "f " << a << ' ' << a + 1 << ' ' << a + n + 2 << ' ' << a + n + 1 << '\n';
        }
    out << "f 1 2 " << n + 2 << '\n';
}

std::size_t threadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++count;
    return count;
}


class ModelOpeningTest : public test::GlTest {
protected:
    static void SetUpTestSuite() {
        folder = fs::temp_directory_path() / ("opening-test-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        writeGrid(folder / "grid.obj", 300); // 180,000 triangles, 9 mesh buffers
        std::ofstream(folder / "grid.mtl") << "newmtl m\nKd 0.8 0.6 0.4\n";
        std::ofstream(folder / "small.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
        std::ofstream(folder / "broken.obj") << "v 0 0 0\nv 1 0 0\nf 1 2 9\n";
        std::ofstream(folder / "notes.txt") << "not a model\n";
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    static std::string file(const char* name) { return (folder / name).string(); }

    // Advances until the opening is over, a frame at most every millisecond;
    // `beforeEach` may act before each advance and returns false to stop.
    static bool run(ModelOpening& opening, ModelCatalog& catalog, std::size_t budget,
                    const std::function<bool(ModelOpening&)>& beforeEach = {}) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < giveUp) {
            if (beforeEach && !beforeEach(opening)) return false;
            if (opening.advance(catalog, budget)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "the opening took more than a minute";
        return false;
    }

    static fs::path folder;
};
fs::path ModelOpeningTest::folder;

TEST_F(ModelOpeningTest, OpensEveryFileAndNamesTheOnesThatFailAsAnImportWould) {
    ModelCatalog catalog;
    ModelOpening opening({file("grid.obj"), file("broken.obj"), file("notes.txt"), file("small.obj")}, ImportOptions{},
                         nullptr);
    EXPECT_EQ(opening.label(), "opening grid.obj");
    ASSERT_TRUE(run(opening, catalog, std::size_t{4} << 20));

    ASSERT_EQ(catalog.triangles.size(), 2u);
    EXPECT_EQ(catalog.triangles[0].getName(), "grid.obj");
    EXPECT_EQ(catalog.triangles[1].getName(), "small.obj");
    EXPECT_TRUE(catalog.quads.empty());
    EXPECT_EQ(catalog.triangles[0].getModel().meshes.size(), 9u);
    EXPECT_EQ(glm::vec3(catalog.triangles[0].getModel().materials[0].diffuse), glm::vec3(0.8f, 0.6f, 0.4f));
    EXPECT_EQ(opening.outcome().firstTriangle, 0u);
    EXPECT_FALSE(opening.outcome().firstQuad);

    // The lines keep the order of the paths; the broken file says what the
    // import says of it.
    std::string importError;
    try {
        (void)loadObjModel(file("broken.obj"), true);
    } catch (const std::runtime_error& error) {
        importError = error.what();
    }
    EXPECT_EQ(opening.outcome().report.failures,
              (std::vector<std::string>{openFailureLine(file("broken.obj"), importError), "not an OBJ file: notes.txt"}));
}

TEST_F(ModelOpeningTest, TheProgressRisesToTheWholeOnlyWhenTheOpeningIsOver) {
    ModelCatalog catalog;
    ModelOpening opening({file("grid.obj")}, ImportOptions{}, nullptr);
    std::vector<double> seen;
    ASSERT_TRUE(run(opening, catalog, std::size_t{2} << 20, [&](ModelOpening& o) {
        seen.push_back(o.fraction());
        return true;
    }));
    seen.push_back(opening.fraction());
    ASSERT_GE(seen.size(), 3u);
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]) << "step " << i;
    EXPECT_EQ(seen.back(), 1.0);
    for (std::size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_LT(seen[i], 1.0) << "the whole before the end, step " << i;
    EXPECT_GT(seen[seen.size() - 2], 0.5) << "the last slices are the upload's, after the parse and the build";
}

// A cancel at each stage (planning, parse, upload), then the same drop again:
// nothing of the cancelled opening stays on the GPU or on the second core.
TEST_F(ModelOpeningTest, ACancelAtAnyStageLeavesNoObjectOrThreadAndTheNextOpeningWorks) {
    struct Case {
        const char* name;
        std::function<bool(ModelOpening&)> cancelWhen; // true: cancel now
        double lowest, highest;                        // the progress at the cancel: the stage it hit
    };
    const std::vector<Case> cases{
        {"while planning", [](ModelOpening&) { return true; }, 0.0, 0.0},
        {"while parsing", [](ModelOpening& o) { return o.fraction() > 0.05; }, 0.05, 0.72},
        {"while uploading", [](ModelOpening& o) { return o.fraction() > 0.92; }, 0.92, 0.99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t threadsBefore = threadCount();
        const std::array<GLuint, 3> before = test::nextObjectNames();
        {
            ModelCatalog catalog;
            ModelOpening opening({file("grid.obj")}, ImportOptions{}, nullptr);
            bool cancelled = false;
            ASSERT_TRUE(run(opening, catalog, 1, [&](ModelOpening& o) {
                if (!cancelled && c.cancelWhen(o)) {
                    EXPECT_GE(o.fraction(), c.lowest);
                    EXPECT_LE(o.fraction(), c.highest);
                    o.cancel();
                    cancelled = true;
                }
                return true;
            }));
            EXPECT_TRUE(opening.cancelled());
            EXPECT_TRUE(catalog.triangles.empty());
            EXPECT_TRUE(catalog.quads.empty());
        }
        EXPECT_EQ(test::objectsLeftSince(before), 0);
        // The second core's thread ends with its work, just after it.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (threadCount() > threadsBefore && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(threadCount(), threadsBefore);

        ModelCatalog again;
        ModelOpening reopened({file("small.obj")}, ImportOptions{}, nullptr);
        ASSERT_TRUE(run(reopened, again, std::numeric_limits<std::size_t>::max()));
        EXPECT_EQ(again.triangles.size(), 1u);
    }
}

} // namespace
} // namespace quorvel
