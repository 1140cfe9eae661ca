/*
 * Picks the embedded shader sources for one program; patch type selects the control stage, patch
 * type and surface together the evaluation stage.
 */
#include "shaders/TessellationStages.hpp"

#include "shaders/ShaderSources.hpp"

namespace quorvel {

TessellationStages tessellationStages(Surface surface, PatchType patchType) {
    const bool triangles = patchType == PatchType::Triangles;
    const bool pn = surface == Surface::PN;
    const char* evaluation = triangles ? (pn ? tessEvalTrianglesPN : tessEvalTriangles)
                                       : (pn ? tessEvalQuadsPN : tessEvalQuads);
    // Braces fill the members by position, so swapping two of these strings would still compile.
    return {vertexShaderTess, triangles ? tessControlTriangles : tessControlQuads, evaluation, fragmentShaderPhong};
}

} // namespace quorvel
