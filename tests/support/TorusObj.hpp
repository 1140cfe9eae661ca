// A smooth torus of quads with normals and texture coordinates, as large as
// a test needs: big enough for the guard to ask for a stand-in, small enough
// for a software renderer.
#pragma once

#include <filesystem>
#include <string>

namespace quorvel::test {

// `around` x `along` quads (one texture seam each way). With `materialLibrary`
// named, the file uses it, the outer half of the ring drawn with material
// "outer" and the inner half with "inner"; the library itself is the
// caller's to write.
void writeTorusObj(const std::filesystem::path& file, int around, int along, const std::string& materialLibrary = {});

} // namespace quorvel::test
