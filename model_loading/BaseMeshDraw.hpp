// Drawing a model's base mesh, its own polygon edges, over a view's surface.
#pragma once

#include "gpu/BufferTexture.hpp"
#include "gpu/ShaderProgram.hpp"
#include "gpu/VertexArray.hpp"
#include "model_loading/Model.hpp"

#include <glm/vec3.hpp>

namespace quorvel {

// The program and vertex format of the base-mesh overlay. draw() reads the
// camera block (binding 1) that the view was drawn with, so it belongs after
// the view's surface, in the same viewport. Needs a current context; the
// program is built in the constructor (std::runtime_error if it fails).
class BaseMeshDraw {
public:
    // Linear colour written for the edges: a vivid magenta, shown as about
    // (255, 0, 203) by the sRGB framebuffer. The scene's light is warm (its
    // blue is a fifth of its red) and gives no lit surface that colour, the
    // background is a light sky blue, and the wireframe keeps the model's
    // own colours.
    static constexpr glm::vec3 defaultColour{1.0f, 0.0f, 0.6f};
    // Fraction of its distance by which each edge point is pulled towards
    // the camera. Lines and triangles interpolate depth differently, by up to
    // half a pixel's depth slope, which grows as the surface turns edge-on:
    // 1 % keeps edges on a surface seen from 15 degrees above it or more,
    // while anything more than 1 % of its distance behind the surface stays
    // hidden. At flatter angles parts of the edges sink into the surface.
    static constexpr float defaultDepthPull = 0.01f;

    BaseMeshDraw();

    // How far the refined surface can stand out of its flat faces, as a
    // fraction of an edge's length: a quarter at the full Phong or PN curve
    // (alpha 0), nothing for the flat surface (alpha 1, or drawn without
    // tessellation).
    static float bulgeFor(bool tessellated, float alpha);

    // Draws the model's edges as lines, depth-tested against what the view
    // drew (GL_LEQUAL, no depth writes), each pulled towards the camera by
    // depthPull of its distance and `bulge` (see bulgeFor) of its length.
    // Restores everything it changes: the program, the vertex array, depth
    // test, depth function and depth mask, and texture unit 3's buffer
    // texture and the active unit. A model without edges draws nothing.
    void draw(const Model& model, float bulge = 0.0f) const;

    glm::vec3 colour = defaultColour;
    float depthPull = defaultDepthPull;

private:
    ShaderProgram program;
    VertexArray vertexArray;
    BufferTexture edgeEnds; // the edge buffer again, for the pull's edge lengths
};

} // namespace quorvel
