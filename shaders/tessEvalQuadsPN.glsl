#version 440 core

// Tessellation evaluation for quad patches (the PN construction carried over
// to the bicubic Bezier patch): corners and edge control points as for curved
// PN triangles, each edge point the tangent-plane projection of the point a
// third along the edge; the four interior points from the boundary points by
// the bilinearly blended (Coons) rule, which keeps flat patches flat and
// reproduces bilinear ones. Mixed with the flat bilinear point by alpha (1 =
// flat, 0 = full curved surface).
// Lighting normal: the biquadratic field with the corner normals at the
// corners, the PN mid-edge normals at the middle of the edges and, in the
// centre, the Coons blend of those eight; normalised, then mixed by the same
// alpha with the bilinear field the Phong stage uses, so that at alpha 1 this
// stage writes exactly what the Phong stage writes.
// Both depend on each edge only through that edge's two corners. The shape
// takes the corners' bending normals, and a hard edge stays straight (see
// surfaceBending.glsl); the lighting normals are the corners' own.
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

//@include shared/surfaceBending.glsl

//@include shared/pnControlPoints.glsl

//@include shared/bilinear.glsl

vec4 cubicBernstein(float x) {
    float y = 1.0 - x;
    return vec4(y * y * y, 3.0 * x * y * y, 3.0 * x * x * y, x * x * x);
}

vec3 quadraticBernstein(float x) {
    float y = 1.0 - x;
    return vec3(y * y, 2.0 * x * y, x * x);
}

void main() {
    float s = gl_TessCoord.x;
    float t = gl_TessCoord.y;

    vec3 flatPoint = bilinear(in_position[0], in_position[1], in_position[2], in_position[3], s, t);
    vec3 bilinearNormal = normalize(bilinear(in_normal[0], in_normal[1], in_normal[2], in_normal[3], s, t));
    vec2 texcoord = bilinear(in_texcoord[0], in_texcoord[1], in_texcoord[2], in_texcoord[3], s, t);

    vec3 p[4];
    vec3 n[4];
    vec3 g[4];
    for (int i = 0; i < 4; ++i) {
        p[i] = in_position[i];
        n[i] = unitOrZero(in_normal[i]);
        g[i] = unitOrZero(bendingNormal(i));
    }

    // Control net b[i + 4 j]: i counts along s, j along t.
    vec3 b[16];
    int hard = hardEdges();
    pnQuadNet(p, g, hard, b);

    vec4 bs = cubicBernstein(s);
    vec4 bt = cubicBernstein(t);
    vec3 curved = vec3(0.0);
    for (int j = 0; j < 4; ++j) {
        vec3 row = bs.x * b[4 * j] + bs.y * b[1 + 4 * j] + bs.z * b[2 + 4 * j] + bs.w * b[3 + 4 * j];
        curved += bt[j] * row;
    }
    // With every edge straight, or one normal at every corner (which the
    // import gives only to faces meant to stay flat), take the flat point
    // itself, so that the face stays exactly where it is at any alpha.
    if (hard == 15 || (watertight != 0 && g[0] == g[1] && g[1] == g[2] && g[2] == g[3])) curved = flatPoint;

    // Normal net m[i + 3 j], i along s, j along t.
    vec3 m[9];
    m[0] = n[0];
    m[2] = n[1];
    m[8] = n[2];
    m[6] = n[3];
    m[1] = pnEdgeNormal(p[0], n[0], p[1], n[1]);
    m[5] = pnEdgeNormal(p[1], n[1], p[2], n[2]);
    m[7] = pnEdgeNormal(p[3], n[3], p[2], n[2]);
    m[3] = pnEdgeNormal(p[0], n[0], p[3], n[3]);
    m[4] = (m[1] + m[3] + m[5] + m[7]) / 2.0 - (m[0] + m[2] + m[6] + m[8]) / 4.0;

    vec3 qs = quadraticBernstein(s);
    vec3 qt = quadraticBernstein(t);
    vec3 quadraticNormal = vec3(0.0);
    for (int j = 0; j < 3; ++j)
        quadraticNormal += qt[j] * (qs.x * m[3 * j] + qs.y * m[1 + 3 * j] + qs.z * m[2 + 3 * j]);

    vec3 blended = (1.0 - alpha) * curved + alpha * flatPoint;

    out_position = blended;
    out_normal = (1.0 - alpha) * unitOrZero(quadraticNormal) + alpha * bilinearNormal;
    out_texcoord = texcoord;
    out_tessLevel = quadLevelInEffect(s, t);
    gl_Position = projection * view * vec4(blended, 1.0);
}
