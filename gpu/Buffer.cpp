#include "gpu/Buffer.hpp"

namespace quorvel {

Buffer::Buffer(GLenum target, int32_t size, const void* data, GLbitfield flags)
    : object(GlName<GlKind::Buffer, Storage>::create()) {
    object.info() = Storage{target, size, flags};
    glBindBuffer(target, object.id());
    glBufferStorage(target, static_cast<GLsizeiptr>(size), data, flags);
}

void* Buffer::mapForWriting() {
    const Storage& storage = object.info();
    glBindBuffer(storage.target, object.id());
    return glMapBufferRange(storage.target, 0, static_cast<GLsizeiptr>(storage.size), GL_MAP_WRITE_BIT);
}

bool Buffer::unmap() {
    const GLenum target = object.info().target;
    glBindBuffer(target, object.id());
    return glUnmapBuffer(target) == GL_TRUE;
}

void Buffer::subDataUpdate(const void* data, std::size_t byteSize, GLuint bindingIndex) {
    const Storage& storage = object.info();
    if (storage.size < 0 || byteSize != static_cast<std::size_t>(storage.size))
        throw std::runtime_error("Buffer::subDataUpdate data size is not the same as buffer size");
    if ((storage.flags & GL_DYNAMIC_STORAGE_BIT) == 0)
        throw std::runtime_error("Buffer::subDataUpdate requires a UNIFORM buffer");
    glBindBuffer(storage.target, object.id());
    glBufferSubData(storage.target, 0, static_cast<GLsizeiptr>(storage.size), data);
    glBindBufferBase(GL_UNIFORM_BUFFER, bindingIndex, object.id());
}

} // namespace quorvel
