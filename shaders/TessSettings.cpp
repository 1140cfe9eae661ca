#include "shaders/TessSettings.hpp"

#include <glad/gl.h>

#include <cstddef>
#include <type_traits>

namespace quorvel {

void TessSettings::checkLayout() {
    // The upload copies the first 32 bytes; the panel's flags follow them.
    static_assert(std::is_standard_layout_v<TessSettings>);
    static_assert(offsetof(TessSettings, block) == 0);
    static_assert(offsetof(TessSettings, tessellationShaderFlag) == sizeof(TessUniforms));
    static_assert(offsetof(TessSettings, wireframeLeftFlag) == 33);
    static_assert(offsetof(TessSettings, wireframeRightFlag) == 34);
    static_assert(offsetof(TessSettings, patchTypeValue) == 36);
}

void TessSettings::applyPolygonMode(bool wireframe) { glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL); }

} // namespace quorvel
