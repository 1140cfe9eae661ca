#version 440 core

// Vertex stage of the base-mesh overlay: the model's own polygon edges as a
// line list of model-space positions, projected with the drawn view's camera.
// Lines get no polygon offset, so each point is pulled towards the camera
// along its eye ray instead: it stays on the same pixel but wins the depth
// test against the surface it lies on, while an edge further back than the
// pull stays hidden. The pull is a fraction of the point's distance (for the
// depth slopes of lines and triangles, which differ), plus `bulge` times the
// edge's length: where the refined surface curves out of its flat faces, the
// straight edge lies inside it by up to about a quarter of its length at the
// full curve, and the view sets `bulge` to match the curve it draws.

layout(location = 0) in vec3 in_position;

//@include shared/transformations.glsl

layout(location = 1) uniform float depthPull = 0.01;
layout(location = 2) uniform float bulge = 0.0;
// The same line list as texels: a point's partner is the other end of its line.
layout(binding = 3) uniform samplerBuffer edgeEnds;

void main() {
    vec4 eye = view * vec4(in_position, 1.0);
    float pull = depthPull;
    if (bulge > 0.0) {
        vec3 partner = texelFetch(edgeEnds, gl_VertexID ^ 1).xyz;
        float distanceToEye = length(eye.xyz);
        if (distanceToEye > 0.0) pull += bulge * distance(in_position, partner) / distanceToEye;
    }
    // Never onto or past the eye: at most nine tenths of the way there.
    eye.xyz *= 1.0 - min(pull, 0.9);
    gl_Position = projection * eye;
}
