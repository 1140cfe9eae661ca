#include "model_loading/BaseMeshEdges.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace quorvel {

namespace {

// Calls `edge(low, high)` for every side of every face, with the position
// indices in ascending order; sides whose ends are one position are skipped.
template <typename EdgeVisitor>
void forEachSide(const BaseMeshSource& source, EdgeVisitor&& edge) {
    const std::vector<uint32_t>& corners = source.cornerPositions;
    const auto size = static_cast<std::size_t>(source.faceSize);
    for (std::size_t face = 0; face + size <= corners.size(); face += size) {
        for (std::size_t i = 0; i < size; ++i) {
            const uint32_t a = corners[face + i];
            const uint32_t b = corners[face + (i + 1) % size];
            if (a != b) edge(std::min(a, b), std::max(a, b));
        }
    }
}

} // namespace

std::vector<glm::vec3> buildBaseMeshEdges(const tinyobj::attrib_t& attrib,
                                          const std::vector<tinyobj::shape_t>& shapes, int faceSize,
                                          const std::string& path) {
    std::vector<glm::vec3> lines;
    buildBaseMeshEdges(attrib, shapes, faceSize, path, [&lines](std::size_t count) {
        lines.resize(count);
        return lines.data();
    });
    return lines;
}

std::size_t buildBaseMeshEdges(const tinyobj::attrib_t& attrib, const std::vector<tinyobj::shape_t>& shapes,
                               int faceSize, const std::string& path,
                               const std::function<glm::vec3*(std::size_t positionCount)>& room) {
    const BaseMeshSource source = baseMeshSourceOf(attrib, shapes, faceSize, path);
    const BaseMeshEdgePlan plan = planBaseMeshEdges(source);
    if (plan.lineVertexCount() == 0) return 0;
    return writeBaseMeshEdges(plan, source, room(plan.lineVertexCount()));
}

BaseMeshSource baseMeshSourceOf(const tinyobj::attrib_t& attrib, const std::vector<tinyobj::shape_t>& shapes,
                                int faceSize, const std::string& path) {
    if (faceSize != 3 && faceSize != 4) throw std::invalid_argument("buildBaseMeshEdges: faceSize must be 3 or 4");
    BaseMeshSource source;
    source.faceSize = faceSize;
    source.path = path;
    source.positions = attrib.vertices;
    std::size_t corners = 0;
    for (const tinyobj::shape_t& shape : shapes) corners += shape.mesh.indices.size();
    source.cornerPositions.reserve(corners);
    // A shape's trailing corners that make no whole face are left out, so
    // that every face of the source starts at a multiple of faceSize.
    const auto size = static_cast<std::size_t>(faceSize);
    for (const tinyobj::shape_t& shape : shapes) {
        const std::vector<tinyobj::index_t>& indices = shape.mesh.indices;
        const std::size_t whole = indices.size() - indices.size() % size;
        for (std::size_t i = 0; i < whole; ++i)
            source.cornerPositions.push_back(static_cast<uint32_t>(indices[i].vertex_index));
    }
    return source;
}

BaseMeshEdgePlan planBaseMeshEdges(const BaseMeshSource& source) {
    const std::string& path = source.path;
    const std::size_t positionCount = source.positions.size() / 3;

    // Every side grouped by its lower position index (counting sort), so that
    // the sides two faces share meet in one short run: faster than hashing
    // every side of a large model, and it needs two 32-bit words per
    // position and one per side.
    BaseMeshEdgePlan plan;
    std::vector<uint32_t>& runStart = plan.runStart;
    runStart.assign(positionCount + 1, 0);
    std::size_t sides = 0;
    bool outside = false;
    forEachSide(source, [&](uint32_t low, uint32_t high) {
        // A negative index became a large unsigned one: outside as well.
        if (high >= positionCount) {
            outside = true;
            return;
        }
        ++runStart[low + 1];
        ++sides;
    });
    if (outside) return {};
    if (sides > std::numeric_limits<uint32_t>::max())
        throw std::runtime_error(path + ": the model has more polygon edges than one buffer can hold");
    for (std::size_t p = 0; p < positionCount; ++p) runStart[p + 1] += runStart[p];
    std::vector<uint32_t>& highEnds = plan.highEnds;
    highEnds.resize(sides);
    std::vector<uint32_t> cursor(runStart.begin(), runStart.end() - 1);
    forEachSide(source, [&](uint32_t low, uint32_t high) { highEnds[cursor[low]++] = high; });
    cursor = {};

    // Sort each run and count the distinct edges, so that the line list is
    // written once, straight to where it goes.
    std::size_t edges = 0;
    for (std::size_t low = 0; low < positionCount; ++low) {
        uint32_t* const first = highEnds.data() + runStart[low];
        uint32_t* const last = highEnds.data() + runStart[low + 1];
        if (first == last) continue;
        std::sort(first, last);
        for (uint32_t* high = first; high != last; ++high)
            if (high == first || *high != *(high - 1)) ++edges;
    }
    if (edges > maxBaseMeshEdges)
        throw std::runtime_error(path + ": the model has more polygon edges than one buffer can hold");
    plan.edges = edges;
    return plan;
}

std::size_t writeBaseMeshEdges(const BaseMeshEdgePlan& plan, const BaseMeshSource& source, glm::vec3* out) {
    const auto position = [&source](uint32_t index) {
        const float* p = &source.positions[3 * static_cast<std::size_t>(index)];
        return glm::vec3(p[0], p[1], p[2]);
    };
    const std::vector<uint32_t>& runStart = plan.runStart;
    const std::vector<uint32_t>& highEnds = plan.highEnds;
    if (plan.edges == 0) return 0;
    const std::size_t positionCount = runStart.size() - 1;
    for (std::size_t low = 0; low < positionCount; ++low) {
        const uint32_t* const first = highEnds.data() + runStart[low];
        const uint32_t* const last = highEnds.data() + runStart[low + 1];
        if (first == last) continue;
        const glm::vec3 lowEnd = position(static_cast<uint32_t>(low));
        for (const uint32_t* high = first; high != last; ++high) {
            if (high != first && *high == *(high - 1)) continue;
            *out++ = lowEnd;
            *out++ = position(*high);
        }
    }
    return plan.lineVertexCount();
}

} // namespace quorvel
