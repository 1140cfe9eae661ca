// The scene on a real window, driven through the window's own slots: dropped
// files, the framing key, the picture key and the smooth-normal option.
#include "app/ViewRecords.hpp"

#include "SceneFolderTest.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <glm/geometric.hpp>

#include "gpu/GlName.hpp"
#include "gpu/PlaceholderTexture.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Each test builds its own Scene over the same folder, so model 0 is the tetrahedron and whatever
// a drop adds starts at index 1. The files to drop lie beside the model folders, not in them, so a
// scene starts without them.
class SceneModelsTest : public test::SceneFolderTest {
protected:
    void SetUp() override {
        // Has to come first: the base class sets `folder`, which the paths below are built from.
        SceneFolderTest::SetUp();
        fs::create_directories(folder / "dropped");
        // Larger than the tetrahedron and away from it, without normals.
        std::ofstream(folder / "dropped" / "big.obj")
            << "v 10 0 0\nv 16 0 0\nv 10 8 0\nv 10 0 4\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
        // The face asks for position 9 where the file has 2, so this one has the right extension
        // and fails only once its contents are read.
        std::ofstream(folder / "dropped" / "broken.obj") << "v 0 0 0\nv 1 0 0\nf 1 2 9\n";
        std::ofstream(folder / "dropped" / "notes.txt") << "not a model\n";
    }

    // Goes through the window's drop slot, as a real drop does, and returns once the scene has
    // nothing left to open. `path` outlives the call, so the raw pointer stays valid throughout.
    void drop(Scene& scene, const std::string& path) {
        const char* paths[] = {path.c_str()};
        window().handleDrop(1, paths);
        endFramesWhileOpening(scene);
    }
    // A drop opens over the frames after it: ends frames until it is open.
    static void endFramesWhileOpening(Scene& scene) {
        // The first pass reports an event, as the pass after a real drop would. The passes in the
        // loop below are quiet, so opening has to go on without further events.
        scene.endOfFrame(WindowEvents{true, false});
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (scene.opening() != nullptr && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            scene.endOfFrame(WindowEvents{false, false});
        }
        // A failed ASSERT leaves only this function, which is why it returns void. The calling
        // test carries on with its own checks after it.
        ASSERT_EQ(scene.opening(), nullptr) << "the drop was still opening after a minute";
    }
    // A camera framed on the box by itself, to compare poses with.
    static Camera framedOn(const Camera& like, const glm::vec3& min, const glm::vec3& max) {
        // Static, so that the timer outlives the camera returned by value.
        static FrameTimer timer;
        // Only the aspect is taken from `like`, never its pose, so a camera that has been moved or
        // turned can be passed as well.
        Camera camera(like.aspect, glm::vec3(-1), glm::vec3(1), timer, false);
        camera.frame(min, max);
        return camera;
    }
};

TEST_F(SceneModelsTest, ADroppedFileIsAddedSelectedAndFramed) {
    Scene scene(window());
    scene.beforeFirstFrame();
    drop(scene, (folder / "dropped" / "big.obj").string());

    // ASSERT rather than EXPECT, because the next line reads index 1.
    ASSERT_EQ(scene.getTriangleModels().size(), 2u);
    EXPECT_EQ(scene.getTriangleModels()[1].getName(), "big.obj");
    EXPECT_EQ(scene.getState().selectedModel, 1);
    EXPECT_EQ(scene.getState().status, "");
    // The corners are the bounds of big.obj's four positions: x from 10 to 16, y from 0 to 8, z
    // from 0 to 4.
    const Camera expected = framedOn(scene.getLeftCamera(), glm::vec3(10, 0, 0), glm::vec3(16, 8, 4));
    for (const Camera* camera : {&scene.getLeftCamera(), &scene.getRightCamera()}) {
        EXPECT_LT(glm::length(camera->position - expected.position), 1e-4f);
        EXPECT_LT(glm::length(camera->front - expected.front), 1e-4f);
        // One second of W covers half the box's diagonal.
        EXPECT_NEAR(camera->speed * 1e9f, 0.5f * glm::length(glm::vec3(6, 8, 4)), 1e-4f);
    }
    // The views draw the dropped model from now on.
    ModelEntry* drawn = shownModel(scene.getSettings(), scene.getState().selectedModel, scene.getTriangleModels(),
                                   scene.getQuadModels());
    // Stops the test here on null, since the name is read through the pointer next.
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->getName(), "big.obj");
}

// big.obj spans (10, 0, 0) to (16, 8, 4): half-extent 4, so its frame has
// unit 4 and centre (12, 4, 4); the unit tetrahedron's has unit 0.5 and
// centre (0.5, 0.5, 0.5).
TEST_F(SceneModelsTest, TheSceneFollowsTheSelectedModelsFrameAndTheCamerasStay) {
    Scene scene(window());
    scene.beforeFirstFrame();
    const SceneFrame tetrahedron{glm::vec3(0.5f), 0.5f};
    EXPECT_EQ(scene.getState().sceneFrame, tetrahedron);
    // The distances start at 1 and 10 times the frame's unit: 0.5 and 5 for the tetrahedron, then
    // 4 and 40 for big.obj below.
    EXPECT_EQ(scene.getSettings().minTessDistance(), 0.5f);
    EXPECT_EQ(scene.getSettings().maxTessDistance(), 5.0f);
    // Kept from before the drop: the unit goes from 0.5 to 4 and back, and the planes must return
    // to exactly these values.
    const float nearPlane = scene.getLeftCamera().nearPlane;
    const float farPlane = scene.getLeftCamera().farPlane;
    drop(scene, (folder / "dropped" / "big.obj").string());
    EXPECT_EQ(scene.getState().sceneFrame, (SceneFrame{glm::vec3(12, 4, 4), 4.0f}));
    EXPECT_EQ(scene.getSettings().minTessDistance(), 4.0f);
    EXPECT_EQ(scene.getSettings().maxTessDistance(), 40.0f);

    // Back to the tetrahedron in the panel: lit and measured in its own frame,
    // with the user's own distances and speeds kept relative to it.
    scene.getSettings().maxTessDistance() = 20.0f;
    // Read while big.obj's frame is in force, so this is the speed for unit 4.
    const float speed = scene.getLeftCamera().speed;
    const glm::vec3 pose = scene.getLeftCamera().position;
    // Written straight into the state; the scene takes up the new selection in the endOfFrame that
    // follows.
    scene.getState().selectedModel = 0;
    scene.endOfFrame(WindowEvents{true, false});
    EXPECT_EQ(scene.getState().sceneFrame, tetrahedron);
    EXPECT_EQ(scene.getSettings().minTessDistance(), 0.5f);
    // The 20 set above was 5 units of 4, and 5 units of 0.5 make 2.5. Had the distance been reset
    // instead of rescaled, it would be 5.
    EXPECT_EQ(scene.getSettings().maxTessDistance(), 2.5f);
    for (const Camera* camera : {&scene.getLeftCamera(), &scene.getRightCamera()}) {
        // The unit shrinks from 4 to 0.5, a factor of 8. Scaling by a power of two loses no bits
        // of a float, so exact equality can be asked for.
        EXPECT_EQ(camera->speed, speed / 8.0f);
        EXPECT_EQ(camera->nearPlane, nearPlane);
        EXPECT_EQ(camera->farPlane, farPlane);
    }
    EXPECT_EQ(scene.getLeftCamera().position, pose) << "a selection moved the camera";
}

TEST_F(SceneModelsTest, AFailedDropChangesNothingAndSaysWhy) {
    Scene scene(window());
    scene.beforeFirstFrame();
    const glm::vec3 pose = scene.getLeftCamera().position;
    // Taken after the scene has made its own GPU objects, so that only those of the failed drops
    // are counted.
    const std::array<GLuint, 3> before = test::nextObjectNames();

    struct Case {
        const char* file;
        const char* status;
    };
    const Case cases[] = {
        {"broken.obj", "could not open broken.obj: "},
        {"missing.obj", "could not open missing.obj: "},
        {"notes.txt", "not an OBJ file: notes.txt"},
    };
    // The cases share one scene, so each failure has to replace the status line the previous one
    // left.
    for (const Case& c : cases) {
        drop(scene, (folder / "dropped" / c.file).string());
        // With start position 0, rfind matches only at the very beginning, so this is a prefix
        // test. The reason that follows the prefix is not checked here.
        EXPECT_EQ(scene.getState().status.rfind(c.status, 0), 0u) << scene.getState().status;
        EXPECT_EQ(scene.getTriangleModels().size(), 1u) << c.file;
        EXPECT_EQ(scene.getQuadModels().size(), 0u) << c.file;
        EXPECT_EQ(scene.getState().selectedModel, 0);
        EXPECT_EQ(scene.getLeftCamera().position, pose);
    }
    // Must stay ahead of the successful drop below, whose model keeps GPU objects of its own.
    EXPECT_EQ(test::objectsLeftSince(before), 0) << "a failed import left a GPU object behind";

    // The next successful action clears the line.
    drop(scene, (folder / "dropped" / "big.obj").string());
    EXPECT_EQ(scene.getState().status, "");
}

// Ends the wait of anything that opened one of `pipes` for reading, once
// `seconds` have passed: a viewer that opens a pipe then fails the test
// instead of hanging it.
class PipeWatchdog {
public:
    // The thread owns its copy of the paths and starts in the initialiser list. It looks at the
    // flag every 50 ms, so stopping it early costs about that long at most.
    PipeWatchdog(std::vector<fs::path> pipes, double seconds)
        : thread([this, pipes = std::move(pipes), seconds] {
              const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
              while (!stopped && std::chrono::steady_clock::now() < deadline)
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
              // Reached on the deadline and on an early stop alike; when nobody is reading, the
              // loop has no effect.
              for (const fs::path& pipe : pipes) {
                  // Opening the write end releases a reader blocked in its own open, and closing
                  // it again gives that reader end of file. Without O_NONBLOCK this thread would
                  // itself hang on a pipe nobody reads.
                  const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK); // fails without a reader
                  if (fd >= 0) ::close(fd);
              }
          }) {}
    ~PipeWatchdog() {
        // The flag goes first, or the join would last until the deadline. The join cannot be left
        // out: destroying a thread that is still joinable ends the process.
        stopped = true;
        thread.join();
    }

private:
    // Declared before `thread`, because members are initialised in that order and the new thread
    // reads the flag at once.
    std::atomic<bool> stopped{false};
    std::thread thread;
};

TEST_F(SceneModelsTest, EveryDroppedFileThatFailsIsNamedAndEveryOtherIsOpened) {
    const fs::path d = folder / "dropped";
    const char* const tetra = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
    // Opening the stream creates the file, and nothing is written, so it stays at zero bytes.
    std::ofstream(d / "empty.obj").flush();
    {
        // The fixed seed gives the same bytes on every run, so the expected reason, "no faces",
        // cannot change from run to run.
        std::mt19937 bytes(25);
        std::ofstream random(d / "random.obj", std::ios::binary);
        for (int i = 0; i < 200 * 1024; ++i) random.put(static_cast<char>(bytes() & 0xFF));
    }
    std::ofstream(d / "textured.obj") << "mtllib textured.mtl\nusemtl t\n" << tetra;
    // Names a picture that is never written: the model must still open, with a warning in place of
    // a failure.
    std::ofstream(d / "textured.mtl") << "newmtl t\nmap_Kd missing.png\n";
    // A folder of loose files, good and bad, and one laid out like models/.
    fs::create_directories(d / "set" / "inner");
    std::ofstream(d / "set" / "a.obj") << tetra;
    // One position and a face over 1, 2 and 3: index 1 is valid, so the error names 2, the first
    // one out of range.
    std::ofstream(d / "set" / "b.obj") << "v 0 0 0\nf 1 2 3\n";
    std::ofstream(d / "set" / "inner" / "c.obj") << tetra;
    fs::create_directories(d / "kit" / "triangulated" / "one");
    fs::create_directories(d / "kit" / "triangulated" / "two");
    std::ofstream(d / "kit" / "triangulated" / "one" / "one.obj") << tetra;
    std::ofstream(d / "kit" / "triangulated" / "two" / "two.obj").flush();
    // The names end in .obj, so the extension alone does not rule the pipes out. One is dropped
    // directly, the other two are met inside dropped folders.
    std::vector<fs::path> pipes{d / "pipe.obj", d / "set" / "inner" / "pipe.obj", d / "kit" / "triangulated" / "two" / "p.obj"};
    for (const fs::path& pipe : pipes) ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    const std::string pipeReason = ": a named pipe, not a regular file";
    // For broken.obj's face 1 2 9: the first two indices are in range, the third is the one
    // reported.
    const std::string brokenReason = "shape \"\", face 1: position index 9 is past the last of the file's 2 positions";
    struct Case {
        const char* name;
        std::vector<std::string> dropped; // below dropped/
        std::vector<std::string> added;   // names of the triangle models added, in order
        std::vector<std::string> failures;
        std::vector<std::string> warnings;
    };
    // The order of the failures is part of what is expected. In both folders the pipe is named
    // ahead of the file whose contents were bad.
    const std::vector<Case> cases{
        {"four bad files and a good one",
         {"broken.obj", "empty.obj", "big.obj", "random.obj", "notes.txt"},
         {"big.obj"},
         {"could not open broken.obj: " + brokenReason, "could not open empty.obj: no faces",
          "could not open random.obj: no faces", "not an OBJ file: notes.txt"},
         {}},
        {"a folder with a broken file and a pipe among good ones",
         {"set"},
         {"a.obj", "c.obj"},
         {"could not open pipe.obj" + pipeReason, "could not open b.obj: shape \"\", face 1: position index 2 is "
                                                  "past the last of the file's 1 positions"},
         {}},
        {"a folder laid out like models/ with an empty file and a pipe",
         {"kit"},
         {"one.obj"},
         {"could not open p.obj" + pipeReason, "could not open two.obj: no faces"},
         {}},
        {"a pipe and a file that is not there", {"pipe.obj", "missing.obj"}, {},
         {"could not open pipe.obj" + pipeReason, "could not open missing.obj: no such file or folder"}, {}},
        {"a model whose texture is missing", {"textured.obj"}, {"textured.obj"}, {},
         {"Warning: texture missing.png: no such file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene for each case, so the added models start at index 1 again and no status is
        // left over.
        Scene scene(window());
        scene.beforeFirstFrame();
        std::vector<std::string> paths;
        for (const std::string& name : c.dropped) paths.push_back((d / name).string());
        // Filled only after `paths` is complete: a growing vector moves its strings, which can
        // leave earlier c_str() pointers dangling.
        std::vector<const char*> pointers;
        for (const std::string& path : paths) pointers.push_back(path.c_str());

        ::testing::internal::CaptureStderr();
        {
            // Lives for the drop alone. Its 20 seconds are shorter than the minute
            // endFramesWhileOpening allows, so a blocked read is released before that wait gives
            // up.
            PipeWatchdog watchdog(pipes, 20.0);
            window().handleDrop(static_cast<int>(pointers.size()), pointers.data());
            endFramesWhileOpening(scene);
        }
        const std::string err = ::testing::internal::GetCapturedStderr();

        std::vector<std::string> added;
        // Starts at 1 to leave out the tetrahedron the scene loaded itself.
        for (std::size_t i = 1; i < scene.getTriangleModels().size(); ++i)
            added.push_back(scene.getTriangleModels()[i].getName());
        EXPECT_EQ(added, c.added);
        // The first model the drop added is shown; without one the selection stays.
        EXPECT_EQ(scene.getState().selectedModel, c.added.empty() ? 0 : 1);

        // The panel holds every line, failures first; standard error has each
        // failure on a line of its own, once, and each warning once.
        std::string status;
        for (const auto* lines : {&c.failures, &c.warnings})
            for (const std::string& line : *lines) status += (status.empty() ? "" : "\n") + line;
        EXPECT_EQ(scene.getState().status, status);
        for (const auto* lines : {&c.failures, &c.warnings}) {
            for (const std::string& line : *lines) {
                const std::size_t at = err.find(line + "\n");
                // The newline in the search and the check of the character before it make this a
                // whole-line match, not a hit inside a longer line.
                EXPECT_TRUE(at != std::string::npos && (at == 0 || err[at - 1] == '\n')) << line << "\n" << err;
                // Looks for a second copy beyond the first. If there was no first, npos + 1 wraps
                // to 0 and the search covers the whole text, finding nothing again.
                EXPECT_EQ(err.find(line + "\n", at + 1), std::string::npos) << "twice: " << line;
            }
        }
        // The scene ends with this pass of the loop while the window lives on, and TearDown runs
        // only after the last case. Handlers left in the slots would refer to cameras already
        // destroyed.
        test::emptyInputSlots(window());
    }

    // The model whose picture is missing draws the placeholder in its place.
    Scene scene(window());
    // Called directly instead of through the slot: the model is there on return, with no frames to
    // end in between.
    scene.importDroppedPaths({(d / "textured.obj").string()});
    const Model& textured = scene.getTriangleModels().back().getModel();
    ASSERT_EQ(textured.materials.size(), 1u);
    EXPECT_EQ(textured.materials[0].diffuseMap->texture.getWidth(), placeholderSize);
    EXPECT_EQ(textured.warnings, std::vector<std::string>{"Warning: texture missing.png: no such file"});
}

TEST_F(SceneModelsTest, KeyFFramesTheSelectedModelAndF12SavesThePicture) {
    Scene scene(window());
    scene.beforeFirstFrame();
    Camera& left = scene.getLeftCamera();
    // Moves and turns the camera off its framed pose, so that the key has something to undo.
    left.position += glm::vec3(5, 5, 5);
    left.turn(0.7f, 0.2f);
    window().handleKey(GLFW_KEY_F, 0, GLFW_PRESS, 0);
    // Released before the frame ends, so the framing has to come from the press and not from a key
    // still held.
    window().handleKey(GLFW_KEY_F, 0, GLFW_RELEASE, 0);
    scene.endOfFrame(WindowEvents{true, false});
    const Camera expected = framedOn(left, glm::vec3(0), glm::vec3(1));
    EXPECT_LT(glm::length(left.position - expected.position), 1e-4f);
    EXPECT_LT(glm::length(left.front - expected.front), 1e-4f);

    window().handleKey(GLFW_KEY_F12, 0, GLFW_PRESS, 0);
    // The picture is taken while the frame is drawn; endOfFrame is not needed for it.
    scene.drawFrame();
    int pictures = 0;
    // The fixture made this folder the current one, so a file saved under a relative name lands
    // here.
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("marrowlight-", 0) == 0 && entry.path().extension() == ".png") {
            ++pictures;
            EXPECT_EQ(scene.getState().status, "screenshot saved as " + name);
        }
    }
    EXPECT_EQ(pictures, 1);
}

TEST_F(SceneModelsTest, SmoothNormalsReimportOnlyWhatNeedsItAndKeepTheView) {
    Scene scene(window());
    scene.beforeFirstFrame();
    drop(scene, (folder / "dropped" / "big.obj").string());
    // Selects the tetrahedron, so the model to be imported again is not the one on show.
    scene.getState().selectedModel = 0;
    const glm::vec3 pose = scene.getLeftCamera().position;
    // big.obj has no normals of its own, which is what makes it depend on the option.
    EXPECT_EQ(scene.getTriangleModels()[1].getModel().normalSource, NormalSource::Flat);

    scene.getState().importOptions.smoothNormals = true;
    scene.endOfFrame(WindowEvents{});
    // Both models are looked up through the list again, not through a kept reference, since the
    // import may have replaced the entry. Index and name have to be unchanged.
    EXPECT_EQ(scene.getTriangleModels()[1].getModel().normalSource, NormalSource::Generated);
    EXPECT_EQ(scene.getTriangleModels()[1].getName(), "big.obj");
    EXPECT_EQ(scene.getState().selectedModel, 0);
    EXPECT_EQ(scene.getLeftCamera().position, pose);
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

TEST_F(SceneModelsTest, TheRightCameraFollowsTheLeftWhileTickedAndFliesOnAfter) {
    Scene scene(window());
    scene.beforeFirstFrame();
    Camera& left = scene.getLeftCamera();
    Camera& right = scene.getRightCamera();
    // Sets the two cameras apart first; otherwise the equalities below could hold without any
    // following.
    right.position += glm::vec3(0, 3, 0);
    left.turn(0.4f, 0.1f);

    scene.getState().followLeft = true;
    scene.endOfFrame(WindowEvents{true, false});
    // Exact comparison, with no tolerance: the right camera must take over the left one's values,
    // not approach them.
    EXPECT_EQ(right.position, left.position);
    EXPECT_EQ(right.front, left.front);
    EXPECT_EQ(right.view, left.view);

    scene.getState().followLeft = false;
    // Still the pose copied from the left camera, so moving the left by 1 along x would show at
    // once if the right went on following.
    const glm::vec3 stayed = right.position;
    left.position += glm::vec3(1, 0, 0);
    scene.endOfFrame(WindowEvents{true, false});
    EXPECT_EQ(right.position, stayed);
    // Confirms that the left camera kept its move, without which the check above would prove
    // nothing.
    EXPECT_NE(left.position, stayed);
}

} // namespace
} // namespace quorvel
