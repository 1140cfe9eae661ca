#pragma once

#include "gpu/GlName.hpp"

#include <glad/gl.h>

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <type_traits>

namespace quorvel {

// Owns one OpenGL buffer object with immutable storage (glBufferStorage).
// The only way to change its contents is subDataUpdate, which rewrites the
// whole buffer from one record and attaches it to a uniform binding point.
class Buffer {
public:
    Buffer() = default;
    Buffer(GLenum target, int32_t size, const void* data, GLbitfield flags);

    template <typename Record>
    void subDataUpdate(const Record& record, GLuint bindingIndex) {
        static_assert(std::is_trivially_copyable_v<Record>, "uniform records must be plain data");
        subDataUpdate(&record, sizeof(Record), bindingIndex);
    }
    // Same as above for a record given by address and byte size.
    void subDataUpdate(const void* data, std::size_t byteSize, GLuint bindingIndex);

    // Maps the whole buffer for writing; the
    // storage must have been made with GL_MAP_WRITE_BIT. Returns where to
    // write until unmap().
    void* mapForWriting();
    // Ends the mapping. False when the driver lost the written contents
    // meanwhile (glUnmapBuffer's GL_FALSE), so they must be written again.
    bool unmap();

    // Names the buffer for debuggers and driver messages (see GlName::label).
    void label(std::string_view text) const { object.label(text); }

    GLuint getId() const { return object.id(); }
    GLenum getTarget() const { return object.info().target; }
    int32_t getSize() const { return object.info().size; }
    GLbitfield getFlags() const { return object.info().flags; }

private:
    struct Storage {
        GLenum target = 0;
        int32_t size = 0;
        GLbitfield flags = 0;
    };
    GlName<GlKind::Buffer, Storage> object;
};

} // namespace quorvel
