#version 440 core

// Tessellation evaluation for quad patches (Phong tessellation): the flat
// bilinear point is projected onto the tangent plane of every corner, the
// projections are blended bilinearly with the same weights, and the result is
// mixed with the flat point by alpha (1 = flat, 0 = full Phong surface).
// Corner 0 sits at (s, t) = (0, 0), corner 1 at (1, 0), 2 at (1, 1), 3 at (0, 1).
// Every vertex also carries the tessellation level in effect there, for
// "colour by level".

// The corners 0, 1, 2, 3 go counter-clockwise round the (s, t) square, so
// `ccw` emits every triangle wound as the patch is, counter-clockwise seen
// from outside like the models' faces and the plain drawing's triangles.
layout(quads, fractional_odd_spacing, ccw) in;

//@include shared/evalStageInterface.glsl

//@include shared/transformations.glsl

//@include shared/tessShaderSettings.glsl

//@include shared/tessLevelInEffect.glsl

//@include shared/phongProjection.glsl

//@include shared/bilinear.glsl

void main() {
    float s = gl_TessCoord.x;
    float t = gl_TessCoord.y;

    vec3 flatPoint = bilinear(in_position[0], in_position[1], in_position[2], in_position[3], s, t);
    vec3 normal = normalize(bilinear(in_normal[0], in_normal[1], in_normal[2], in_normal[3], s, t));
    vec2 texcoord = bilinear(in_texcoord[0], in_texcoord[1], in_texcoord[2], in_texcoord[3], s, t);

    vec3 phong = bilinear(project(flatPoint, tangentPoint(0), in_normal[0]),
                          project(flatPoint, tangentPoint(1), in_normal[1]),
                          project(flatPoint, tangentPoint(2), in_normal[2]),
                          project(flatPoint, tangentPoint(3), in_normal[3]), s, t);

    vec3 blended = (1.0 - alpha) * phong + alpha * flatPoint;

    out_position = blended;
    out_normal = normal;
    out_texcoord = texcoord;
    out_tessLevel = quadLevelInEffect(s, t);
    gl_Position = projection * view * vec4(blended, 1.0);
}
