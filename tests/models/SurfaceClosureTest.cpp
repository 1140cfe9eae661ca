// Which faces close a surface: written as OBJ text, parsed as the import
// parses it, and checked on what the model keeps of the parse.
#include "model_loading/SurfaceClosure.hpp"

#include "model_loading/ObjParse.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvel {
namespace {

BaseMeshSource sourceOf(const std::string& obj, bool triangulate) {
    const ParsedObj reader = parseObjText(obj, "", triangulate);
    return baseMeshSourceOf(reader.GetAttrib(), reader.GetShapes(), triangulate ? 3 : 4, "test.obj");
}

const std::string cubePositions = "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
                                  "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n";
// Counter-clockwise seen from outside; the last face is the top.
const std::string cubeSides = "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 4 1 5 8\n";
const std::string cubeTop = "f 3 4 8 7\n";

TEST(SurfaceClosure, OnlyFacesThatMeetInPairsAlongEveryEdgeCloseASurface) {
    const std::string tetrahedron = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
    struct Case {
        const char* name;
        std::string obj;
        bool triangulate;
        bool closed;
    };
    const Case cases[] = {
        {"cube of quads", cubePositions + cubeSides + cubeTop, false, true},
        {"cube of quads read as triangles", cubePositions + cubeSides + cubeTop, true, true},
        {"tetrahedron", tetrahedron, true, true},
        {"cube without its top", cubePositions + cubeSides, false, false},
        {"cube with its top turned over", cubePositions + cubeSides + "f 7 8 4 3\n", false, false},
        // Every face turned over: closed and consistent, but turned inwards.
        {"cube turned inside out",
         cubePositions + "f 2 3 4 1\nf 8 7 6 5\nf 5 6 2 1\nf 6 7 3 2\nf 8 5 1 4\nf 7 8 4 3\n", false, false},
        // The top's corners written again as positions of their own, with the
        // same values: a seam that meets.
        {"cube whose top repeats its positions",
         cubePositions + cubeSides + "v 1 1 -1\nv -1 1 -1\nv -1 1 1\nv 1 1 1\nf 9 10 11 12\n", false, true},
        // ... and one that does not quite meet.
        {"cube whose top is a hair above",
         cubePositions + cubeSides + "v 1 1.001 -1\nv -1 1.001 -1\nv -1 1.001 1\nv 1 1.001 1\nf 9 10 11 12\n",
         false, false},
        // A third triangle on the edge 1-2: that edge has three faces.
        {"edge of three faces", tetrahedron + "v 0.5 -1 0.5\nf 2 1 5\n", true, false},
        {"a face twice", tetrahedron + "f 1 3 2\n", true, false},
        {"points only", "v 0 0 0\nv 1 0 0\np 1 2\n", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isClosedSurface(sourceOf(c.obj, c.triangulate)), c.closed);
    }
}

TEST(SurfaceClosure, TheShippedModelsAreClosed) {
    for (const char* file : {"models/triangulated/01_torus/torus.obj", "models/triangulated/02_rounded_cube/rounded_cube.obj",
                             "models/triangulated/03_icosphere/icosphere.obj", "models/triangulated/04_capsule/capsule.obj",
                             "models/triangulated/05_pawn/pawn.obj", "models/quads/01_torus/torus.obj",
                             "models/quads/05_pawn/pawn.obj"}) {
        SCOPED_TRACE(file);
        const bool triangulate = std::string(file).find("triangulated") != std::string::npos;
        const ParsedObj reader = parseObjFile(std::string(MARROWLIGHT_SOURCE_DIR) + "/" + file, triangulate);
        EXPECT_TRUE(isClosedSurface(
            baseMeshSourceOf(reader.GetAttrib(), reader.GetShapes(), triangulate ? 3 : 4, file)));
    }
}

} // namespace
} // namespace quorvel
