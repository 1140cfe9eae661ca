// Control points of curved PN triangles (Vlachos, Peters, Boyd and Mitchell,
// 2001), shared by both PN evaluation stages. The construction assumes unit
// corner normals, so the stages pass normals through unitOrZero first.

// v scaled to unit length; the zero vector stays zero instead of becoming NaN.
vec3 unitOrZero(vec3 v) {
    float squared = dot(v, v);
    return squared > 0.0 ? v * inversesqrt(squared) : vec3(0.0);
}

// The edge control point next to corner p, a third of the way towards corner q,
// projected onto the tangent plane of p (unit normal n): (2p + q - ((q - p).n) n) / 3.
vec3 pnEdgePoint(vec3 p, vec3 n, vec3 q) {
    return (2.0 * p + q - dot(q - p, n) * n) / 3.0;
}

// The normal at the middle of the edge from p (unit normal np) to q (unit
// normal nq): the mean of the two normals reflected in the plane through the
// edge's midpoint perpendicular to the edge, normalised. Zero for an edge of
// length zero or where the two normals cancel out.
vec3 pnEdgeNormal(vec3 p, vec3 np, vec3 q, vec3 nq) {
    vec3 d = q - p;
    float lengthSquared = dot(d, d);
    float v = lengthSquared > 0.0 ? 2.0 * dot(d, np + nq) / lengthSquared : 0.0;
    return unitOrZero(np + nq - v * d);
}

// The edge control point next to p towards q: pnEdgePoint, or a third of the
// way along the straight edge when the edge is hard.
vec3 bentEdgePoint(vec3 p, vec3 n, vec3 q, bool hard) {
    return hard ? (2.0 * p + q) / 3.0 : pnEdgePoint(p, n, q);
}

// The boundary of a curved PN triangle with corners p and unit bending
// normals g: e[0] = b01, e[1] = b10, e[2] = b12, e[3] = b21, e[4] = b20,
// e[5] = b02 (bIJ on the edge from corner I towards J, next to I), and the
// centre: the mean E of the edge points moved away from the mean V of the
// corners by half their difference, E + (E - V) / 2.
void pnTriangleNet(vec3 p[3], vec3 g[3], int hard, out vec3 e[6], out vec3 centre) {
    e[0] = bentEdgePoint(p[0], g[0], p[1], edgeIsHard(hard, 0));
    e[1] = bentEdgePoint(p[1], g[1], p[0], edgeIsHard(hard, 0));
    e[2] = bentEdgePoint(p[1], g[1], p[2], edgeIsHard(hard, 1));
    e[3] = bentEdgePoint(p[2], g[2], p[1], edgeIsHard(hard, 1));
    e[4] = bentEdgePoint(p[2], g[2], p[0], edgeIsHard(hard, 2));
    e[5] = bentEdgePoint(p[0], g[0], p[2], edgeIsHard(hard, 2));
    centre = (e[0] + e[1] + e[2] + e[3] + e[4] + e[5]) / 4.0 - (p[0] + p[1] + p[2]) / 6.0;
}

// The bicubic control net b[i + 4 j] (i along s, j along t) of a PN quad with
// corners p and unit bending normals g: corners, edge points as for
// triangles, and the four interior points from the boundary by the bilinearly
// blended (Coons) rule, which keeps flat patches flat and reproduces bilinear
// ones.
void pnQuadNet(vec3 p[4], vec3 g[4], int hard, out vec3 b[16]) {
    b[0] = p[0];
    b[3] = p[1];
    b[15] = p[2];
    b[12] = p[3];
    b[1] = bentEdgePoint(p[0], g[0], p[1], edgeIsHard(hard, 0)); // edge t = 0
    b[2] = bentEdgePoint(p[1], g[1], p[0], edgeIsHard(hard, 0));
    b[7] = bentEdgePoint(p[1], g[1], p[2], edgeIsHard(hard, 1)); // edge s = 1
    b[11] = bentEdgePoint(p[2], g[2], p[1], edgeIsHard(hard, 1));
    b[13] = bentEdgePoint(p[3], g[3], p[2], edgeIsHard(hard, 2)); // edge t = 1
    b[14] = bentEdgePoint(p[2], g[2], p[3], edgeIsHard(hard, 2));
    b[4] = bentEdgePoint(p[0], g[0], p[3], edgeIsHard(hard, 3)); // edge s = 0
    b[8] = bentEdgePoint(p[3], g[3], p[0], edgeIsHard(hard, 3));
    for (int j = 1; j <= 2; ++j) {
        for (int i = 1; i <= 2; ++i) {
            float a = float(i) / 3.0;
            float c = float(j) / 3.0;
            b[i + 4 * j] = (1.0 - a) * b[4 * j] + a * b[3 + 4 * j] + (1.0 - c) * b[i] + c * b[i + 12]
                         - ((1.0 - a) * (1.0 - c) * b[0] + a * (1.0 - c) * b[3] + (1.0 - a) * c * b[12] + a * c * b[15]);
        }
    }
}
