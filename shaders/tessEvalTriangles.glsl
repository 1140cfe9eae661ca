#version 440 core

// Tessellation evaluation for triangle patches (Phong tessellation): the flat
// barycentric point is projected onto the tangent plane of every corner, the
// projections are blended with the same weights, and the result is mixed with
// the flat point by alpha (1 = flat, 0 = full Phong surface). The projections
// use the corners' bending normals, and a hard edge stays straight (see
// surfaceBending.glsl); the lighting normal interpolates the corners' own.
// Every vertex also carries the tessellation level in effect there, for
// "colour by level".

// Corner i has the weight gl_TessCoord[i]: in the plane of the first two
// weights the corners 0, 1, 2 lie at (1, 0), (0, 1), (0, 0), counter-clockwise,
// so `ccw` emits every triangle wound as the patch is, counter-clockwise seen
// from outside like the models' faces and the plain drawing's triangles.
layout(triangles, fractional_odd_spacing, ccw) in;

//@include shared/evalStageInterface.glsl

//@include shared/transformations.glsl

//@include shared/tessShaderSettings.glsl

//@include shared/tessLevelInEffect.glsl

//@include shared/phongProjection.glsl

//@include shared/surfaceBending.glsl

void main() {
    vec3 u = gl_TessCoord;

    vec3 flatPoint = u.x * in_position[0] + u.y * in_position[1] + u.z * in_position[2];
    vec3 normal = u.x * in_normal[0] + u.y * in_normal[1] + u.z * in_normal[2];
    vec2 texcoord = u.x * in_texcoord[0] + u.y * in_texcoord[1] + u.z * in_texcoord[2];

    vec3 n0 = bendingNormal(0);
    vec3 n1 = bendingNormal(1);
    vec3 n2 = bendingNormal(2);
    int hard = hardEdges();
    vec3 phong;
    if (hard == 0) {
        phong = u.x * project(flatPoint, tangentPoint(0, n0), n0)
              + u.y * project(flatPoint, tangentPoint(1, n1), n1)
              + u.z * project(flatPoint, tangentPoint(2, n2), n2);
    } else {
        // The same sum taken pair by pair, without the pairs of hard edges.
        vec3 p0 = in_position[0];
        vec3 p1 = in_position[1];
        vec3 p2 = in_position[2];
        phong = flatPoint;
        if (!edgeIsHard(hard, 0)) phong += u.x * u.y * phongPairTerm(p0, n0, p1, n1);
        if (!edgeIsHard(hard, 1)) phong += u.y * u.z * phongPairTerm(p1, n1, p2, n2);
        if (!edgeIsHard(hard, 2)) phong += u.z * u.x * phongPairTerm(p2, n2, p0, n0);
    }

    vec3 blended = (1.0 - alpha) * phong + alpha * flatPoint;

    out_position = blended;
    out_normal = normal;
    out_texcoord = texcoord;
    out_tessLevel = triangleLevelInEffect(u);
    gl_Position = projection * view * vec4(blended, 1.0);
}
