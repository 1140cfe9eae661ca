// GL query objects, and a ring of per-view query sets whose results are read
// back a frame or more after they were issued, without waiting for the GPU.
#pragma once

#include "gpu/GlName.hpp"

#include <glad/gl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// Owns one query object of a fixed target. Nothing may be asked of it before
// its first begin(): until then it has no result.
class Query {
public:
    Query() = default;
    explicit Query(GLenum target);

    void begin();
    void end();
    // True once the result of the last begin()/end() pair can be read without
    // waiting. Throws when the query was never begun.
    bool available() const;
    // The result of the last begin()/end() pair; waits for the GPU when it is
    // not available yet. Throws when the query was never begun.
    GLuint64 result() const;

    // Names the query for debuggers and driver messages (see GlName::label).
    void label(std::string_view text) const { object.label(text); }

    GLuint getId() const { return object.id(); }
    GLenum getTarget() const { return object.info().target; }
    bool wasBegun() const { return object.info().begun; }

private:
    void requireBegun(const char* what) const;

    struct State {
        GLenum target = 0;
        bool begun = false;
    };
    GlName<GlKind::Query, State> object;
};

// What the GPU reported for one view of one frame.
struct ViewQueryResult {
    uint64_t primitivesGenerated = 0; // GL_PRIMITIVES_GENERATED
    double gpuMilliseconds = 0.0;     // GL_TIME_ELAPSED
    int64_t frame = -1;               // frame the figures belong to; -1 before the first result
};

// A ring of `depth` query sets, each holding a GL_PRIMITIVES_GENERATED and a
// GL_TIME_ELAPSED query per view. Per frame:
//
//     ring.beginFrame();                      // reads finished sets, picks the next one
//     ring.beginView(0); ...draw...; ring.endView(0);
//     ring.beginView(1); ...draw...; ring.endView(1);
//     ring.endFrame();
//
// beginFrame() reads the oldest pending sets whose results are available, in
// issue order, and stops at the first that is not: latest() then keeps the
// figures of the newest finished frame and the rest is tried again next frame.
// When every set is still pending (the GPU is `depth` frames behind) the frame
// is not measured rather than waited for. Only finish() waits.
//
// Queries of one target cannot be nested: draw nothing inside a view's
// begin/end pair that should not be counted (a base-mesh overlay comes after
// endView), and issue no other query of these targets meanwhile.
class QueryRing {
public:
    // Makes every query object at once: needs a current context. The queries
    // are labelled "view N: primitives generated, set S" and so on.
    explicit QueryRing(std::size_t viewCount = 2, std::size_t depth = 4);
    // The same with a name per view in the labels, in place of "view N".
    explicit QueryRing(const std::vector<std::string>& viewNames, std::size_t depth = 4);

    void beginFrame();
    void beginView(std::size_t view);
    void endView(std::size_t view);
    void endFrame();

    // Waits for every pending set and reads them; latest() then holds the
    // figures of the last measured frame (for the last frame of a screenshot run).
    void finish();

    const ViewQueryResult& latest(std::size_t view) const { return latestResults.at(view); }
    std::size_t viewCount() const { return latestResults.size(); }
    std::size_t depth() const { return sets.size(); }
    // Frames begun so far; the frame number of the next beginFrame().
    int64_t framesBegun() const { return frameCounter; }
    // Frames that could not be measured because every set was pending.
    int64_t framesSkipped() const { return skipped; }

private:
    struct ViewQueries {
        Query primitives;
        Query time;
        bool issued = false; // begun in the set's current frame
    };
    struct QuerySet {
        std::vector<ViewQueries> views;
        int64_t frame = -1;
        bool pending = false;
    };

    // Reads the oldest pending sets; waits for them when `wait` is set.
    void collect(bool wait);
    void read(QuerySet& set);

    std::vector<QuerySet> sets;
    std::vector<ViewQueryResult> latestResults;
    std::size_t oldest = 0;  // next set to read, in issue order
    std::size_t next = 0;    // next set to issue
    QuerySet* current = nullptr; // set of the frame being recorded, null when not measured
    int64_t frameCounter = 0;
    int64_t skipped = 0;
};

} // namespace quorvel
