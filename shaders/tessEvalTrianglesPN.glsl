#version 440 core

// Tessellation evaluation for triangle patches (curved PN triangles): the
// cubic Bezier triangle built from the three corners and their normals, mixed
// with the flat point by alpha (1 = flat, 0 = full curved surface). The
// lighting normal is the quadratic normal field of the construction, mixed by
// the same alpha with the linear field the Phong stage uses, so that at alpha 1
// this stage writes exactly what the Phong stage writes.
// The shape takes the corners' bending normals, and a hard edge stays straight
// (see surfaceBending.glsl); the lighting normals are the corners' own.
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

//@include shared/surfaceBending.glsl

//@include shared/pnControlPoints.glsl

void main() {
    vec3 u = gl_TessCoord;

    vec3 flatPoint = u.x * in_position[0] + u.y * in_position[1] + u.z * in_position[2];
    vec3 linearNormal = u.x * in_normal[0] + u.y * in_normal[1] + u.z * in_normal[2];
    vec2 texcoord = u.x * in_texcoord[0] + u.y * in_texcoord[1] + u.z * in_texcoord[2];

    vec3 p0 = in_position[0];
    vec3 p1 = in_position[1];
    vec3 p2 = in_position[2];
    vec3 n0 = unitOrZero(in_normal[0]);
    vec3 n1 = unitOrZero(in_normal[1]);
    vec3 n2 = unitOrZero(in_normal[2]);
    vec3 corners[3] = vec3[3](p0, p1, p2);
    vec3 bending[3] = vec3[3](unitOrZero(bendingNormal(0)), unitOrZero(bendingNormal(1)), unitOrZero(bendingNormal(2)));
    vec3 e[6];
    vec3 centre;
    int hard = hardEdges();
    pnTriangleNet(corners, bending, hard, e, centre);
    // bIJ: on the edge from corner I towards corner J, next to I.
    vec3 b01 = e[0];
    vec3 b10 = e[1];
    vec3 b12 = e[2];
    vec3 b21 = e[3];
    vec3 b20 = e[4];
    vec3 b02 = e[5];

    vec3 curved = u.x * u.x * u.x * p0 + u.y * u.y * u.y * p1 + u.z * u.z * u.z * p2
                + 3.0 * u.x * u.x * u.y * b01 + 3.0 * u.x * u.y * u.y * b10
                + 3.0 * u.y * u.y * u.z * b12 + 3.0 * u.y * u.z * u.z * b21
                + 3.0 * u.z * u.z * u.x * b20 + 3.0 * u.z * u.x * u.x * b02
                + 6.0 * u.x * u.y * u.z * centre;
    // With every edge straight, or one normal at every corner (which the
    // import gives only to faces meant to stay flat), take the flat point
    // itself, so that the face stays exactly where it is at any alpha.
    if (hard == 7 || (watertight != 0 && bending[0] == bending[1] && bending[1] == bending[2])) curved = flatPoint;

    vec3 quadraticNormal = u.x * u.x * n0 + u.y * u.y * n1 + u.z * u.z * n2
                         + 2.0 * u.x * u.y * pnEdgeNormal(p0, n0, p1, n1)
                         + 2.0 * u.y * u.z * pnEdgeNormal(p1, n1, p2, n2)
                         + 2.0 * u.z * u.x * pnEdgeNormal(p2, n2, p0, n0);

    vec3 blended = (1.0 - alpha) * curved + alpha * flatPoint;

    out_position = blended;
    out_normal = (1.0 - alpha) * unitOrZero(quadraticNormal) + alpha * linearNormal;
    out_texcoord = texcoord;
    out_tessLevel = triangleLevelInEffect(u);
    gl_Position = projection * view * vec4(blended, 1.0);
}
