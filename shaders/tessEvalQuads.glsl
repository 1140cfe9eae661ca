#version 440 core

// Tessellation evaluation for quad patches (Phong tessellation): the flat
// bilinear point is projected onto the tangent plane of every corner, the
// projections are blended bilinearly with the same weights, and the result is
// mixed with the flat point by alpha (1 = flat, 0 = full Phong surface). The
// projections use the corners' bending normals, and a hard edge stays
// straight (see surfaceBending.glsl); the lighting normal interpolates the
// corners' own.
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

//@include shared/surfaceBending.glsl

//@include shared/bilinear.glsl

void main() {
    float s = gl_TessCoord.x;
    float t = gl_TessCoord.y;

    vec3 flatPoint = bilinear(in_position[0], in_position[1], in_position[2], in_position[3], s, t);
    vec3 normal = normalize(bilinear(in_normal[0], in_normal[1], in_normal[2], in_normal[3], s, t));
    vec2 texcoord = bilinear(in_texcoord[0], in_texcoord[1], in_texcoord[2], in_texcoord[3], s, t);

    vec3 n0 = bendingNormal(0);
    vec3 n1 = bendingNormal(1);
    vec3 n2 = bendingNormal(2);
    vec3 n3 = bendingNormal(3);
    int hard = hardEdges();
    vec3 phong;
    if (hard == 0) {
        phong = bilinear(project(flatPoint, tangentPoint(0, n0), n0), project(flatPoint, tangentPoint(1, n1), n1),
                         project(flatPoint, tangentPoint(2, n2), n2), project(flatPoint, tangentPoint(3, n3), n3),
                         s, t);
    } else {
        // The same sum taken pair by pair (the bilinear weights of the
        // corners multiplied), without the pairs of hard edges. The diagonal
        // pairs vanish on every edge and always stay.
        float w0 = (1.0 - s) * (1.0 - t);
        float w1 = s * (1.0 - t);
        float w2 = s * t;
        float w3 = (1.0 - s) * t;
        vec3 p0 = in_position[0];
        vec3 p1 = in_position[1];
        vec3 p2 = in_position[2];
        vec3 p3 = in_position[3];
        phong = flatPoint + w0 * w2 * phongPairTerm(p0, n0, p2, n2) + w1 * w3 * phongPairTerm(p1, n1, p3, n3);
        if (!edgeIsHard(hard, 0)) phong += w0 * w1 * phongPairTerm(p0, n0, p1, n1);
        if (!edgeIsHard(hard, 1)) phong += w1 * w2 * phongPairTerm(p1, n1, p2, n2);
        if (!edgeIsHard(hard, 2)) phong += w2 * w3 * phongPairTerm(p2, n2, p3, n3);
        if (!edgeIsHard(hard, 3)) phong += w3 * w0 * phongPairTerm(p3, n3, p0, n0);
    }

    vec3 blended = (1.0 - alpha) * phong + alpha * flatPoint;

    out_position = blended;
    out_normal = normal;
    out_texcoord = texcoord;
    out_tessLevel = quadLevelInEffect(s, t);
    gl_Position = projection * view * vec4(blended, 1.0);
}
