#include "shaders/TessSettings.hpp"

#include <glad/gl.h>

#include <cstddef>
#include <type_traits>

namespace quorvel {

void TessSettings::checkLayout() {
    // The upload copies the block's bytes; the panel's flags follow them.
    static_assert(std::is_standard_layout_v<TessSettings>);
    static_assert(offsetof(TessSettings, block) == 0);
    static_assert(offsetof(TessSettings, tessellationShaderFlag) == sizeof(TessUniforms));
}

void TessSettings::applyPolygonMode(bool wireframe) { glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL); }

} // namespace quorvel
