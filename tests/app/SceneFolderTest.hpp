// Fixture of the scene tests: a real window and context, and a working folder
// laid out as the viewer expects it, with one triangle model (a tetrahedron)
// and no quad model, made the current folder for the test.
#pragma once

#include "app/Scene.hpp"
#include "support/GlTest.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace quorvel::test {

class SceneFolderTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        previousFolder = std::filesystem::current_path();
        folder = std::filesystem::temp_directory_path() / ("scene-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / Scene::triangleFolder / "tetra");
        std::filesystem::create_directories(folder / Scene::quadFolder);
        std::ofstream(folder / Scene::triangleFolder / "tetra" / "tetra.obj")
            << "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
        std::filesystem::current_path(folder);
    }
    void TearDown() override {
        // The scene's input handlers refer to its cameras, which are gone.
        emptyInputSlots(window());
        std::filesystem::current_path(previousFolder);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path previousFolder;
    std::filesystem::path folder;
};

} // namespace quorvel::test
