#include "gpu/Query.hpp"

#include <stdexcept>
#include <string>

namespace quorvel {

Query::Query(GLenum target) : object(GlName<GlKind::Query, State>::create(target)) {
    object.info().target = target;
}

void Query::begin() {
    glBeginQuery(object.info().target, object.id());
    object.info().begun = true;
}

void Query::end() { glEndQuery(object.info().target); }

void Query::requireBegun(const char* what) const {
    if (!object.info().begun) throw std::runtime_error(std::string("Query::") + what + " asked of a query that was never begun");
}

bool Query::available() const {
    requireBegun("available");
    GLuint ready = GL_FALSE;
    glGetQueryObjectuiv(object.id(), GL_QUERY_RESULT_AVAILABLE, &ready);
    return ready != GL_FALSE;
}

GLuint64 Query::result() const {
    requireBegun("result");
    GLuint64 value = 0;
    glGetQueryObjectui64v(object.id(), GL_QUERY_RESULT, &value);
    return value;
}

namespace {

std::vector<std::string> numberedViews(std::size_t viewCount) {
    std::vector<std::string> names;
    for (std::size_t v = 0; v < viewCount; ++v) names.push_back("view " + std::to_string(v));
    return names;
}

} // namespace

QueryRing::QueryRing(std::size_t viewCount, std::size_t ringDepth) : QueryRing(numberedViews(viewCount), ringDepth) {}

QueryRing::QueryRing(const std::vector<std::string>& viewNames, std::size_t ringDepth)
    : latestResults(viewNames.size()) {
    if (viewNames.empty() || ringDepth == 0)
        throw std::invalid_argument("QueryRing needs at least one view and one set");
    sets.resize(ringDepth);
    for (std::size_t s = 0; s < ringDepth; ++s) {
        QuerySet& set = sets[s];
        set.views.reserve(viewNames.size());
        const std::string ofSet = ", set " + std::to_string(s);
        for (const std::string& view : viewNames) {
            set.views.push_back({Query(GL_PRIMITIVES_GENERATED), Query(GL_TIME_ELAPSED)});
            set.views.back().primitives.label(view + ": primitives generated" + ofSet);
            set.views.back().time.label(view + ": time elapsed" + ofSet);
        }
    }
}

void QueryRing::read(QuerySet& set) {
    for (std::size_t v = 0; v < set.views.size(); ++v) {
        ViewQueries& queries = set.views[v];
        ViewQueryResult& result = latestResults[v];
        // A view the frame did not draw keeps the figures it had.
        if (!queries.issued) continue;
        result.primitivesGenerated = queries.primitives.result();
        result.gpuMilliseconds = static_cast<double>(queries.time.result()) * 1e-6;
        result.frame = set.frame;
    }
    set.pending = false;
}

void QueryRing::collect(bool wait) {
    while (sets[oldest].pending) {
        QuerySet& set = sets[oldest];
        if (!wait) {
            // Ask every query: "available" is cheap, and an unavailable
            // result must never be read here.
            for (const ViewQueries& queries : set.views) {
                if (!queries.issued) continue;
                if (!queries.primitives.available() || !queries.time.available()) return;
            }
        }
        read(set);
        oldest = (oldest + 1) % sets.size();
    }
}

void QueryRing::beginFrame() {
    if (current != nullptr) throw std::logic_error("QueryRing::beginFrame called twice without endFrame");
    collect(false);
    const int64_t frame = frameCounter++;
    QuerySet& set = sets[next];
    if (set.pending) {
        ++skipped;
        return;
    }
    set.frame = frame;
    for (ViewQueries& queries : set.views) queries.issued = false;
    current = &set;
    next = (next + 1) % sets.size();
}

void QueryRing::beginView(std::size_t view) {
    if (current == nullptr) return;
    ViewQueries& queries = current->views.at(view);
    queries.primitives.begin();
    queries.time.begin();
    queries.issued = true;
}

void QueryRing::endView(std::size_t view) {
    if (current == nullptr) return;
    ViewQueries& queries = current->views.at(view);
    if (!queries.issued) throw std::logic_error("QueryRing::endView without beginView");
    queries.time.end();
    queries.primitives.end();
}

void QueryRing::endFrame() {
    if (current == nullptr) return;
    current->pending = true;
    current = nullptr;
}

void QueryRing::finish() {
    if (current != nullptr) endFrame();
    collect(true);
}

} // namespace quorvel
