// Discarding patches the drawn view cannot show, shared by both control
// stages. Seen from the camera of the view being drawn (view and projection of
// the transformations block), a patch is hidden when it lies wholly outside the
// view frustum, or when its refined surface wholly faces away. Both tests are
// made on a sphere that holds the refined surface, so nothing visible is
// discarded. Needs surfaceBending.glsl and pnControlPoints.glsl.

// How far the refined surface can move away from the flat patch, bounded by
// how far its control points move from the flat patch's (the surface is a
// weighted mean of the moves with weights summing to 1 or less). Phong: the
// point moves by sum over pairs of corners of w_i w_j e_ij (see
// phongPairTerm; none across a hard edge), and those products sum to at most
// 1/3 on a triangle and 3/8 on a quad. PN: each edge point moves by
// |(q - p).g| / 3 along its corner's unit bending normal g; a triangle's
// centre by at most 3/2 of the largest of those, a quad's interior points by
// at most twice. The blend with the flat point scales both by |1 - alpha|.
float bulgeBound(int corners) {
    int hard = hardEdges();
    float largest = 0.0;
    for (int k = 0; k < corners; ++k) {
        int l = (k + 1) % corners;
        vec3 p = gl_in[k].gl_Position.xyz;
        vec3 q = gl_in[l].gl_Position.xyz;
        if (surface == 0) {
            if (!edgeIsHard(hard, k)) largest = max(largest, length(phongPairTerm(p, bendingNormal(k), q, bendingNormal(l))));
            if (corners == 4 && k < 2) {
                // The diagonals, which no edge keeps straight.
                vec3 r = gl_in[k + 2].gl_Position.xyz;
                largest = max(largest, length(phongPairTerm(p, bendingNormal(k), r, bendingNormal(k + 2))));
            }
        } else if (!edgeIsHard(hard, k)) {
            largest = max(largest, max(abs(dot(q - p, unitOrZero(bendingNormal(k)))),
                                       abs(dot(p - q, unitOrZero(bendingNormal(l))))) / 3.0);
        }
    }
    float spread = surface == 0 ? (corners == 3 ? 1.0 / 3.0 : 3.0 / 8.0) : (corners == 3 ? 1.5 : 2.0);
    return abs(1.0 - alpha) * spread * largest;
}

// Outside when the whole sphere lies on the outer side of one of the six
// planes of the drawn view's frustum.
bool sphereOutsideFrustum(vec3 centre, float radius) {
    mat4 m = projection * view;
    vec4 rowX = vec4(m[0][0], m[1][0], m[2][0], m[3][0]);
    vec4 rowY = vec4(m[0][1], m[1][1], m[2][1], m[3][1]);
    vec4 rowZ = vec4(m[0][2], m[1][2], m[2][2], m[3][2]);
    vec4 rowW = vec4(m[0][3], m[1][3], m[2][3], m[3][3]);
    vec4 planes[6] = vec4[6](rowW + rowX, rowW - rowX, rowW + rowY, rowW - rowY, rowW + rowZ, rowW - rowZ);
    for (int i = 0; i < 6; ++i) {
        float scale = length(planes[i].xyz);
        if (scale == 0.0) continue;
        if (dot(planes[i].xyz, centre) + planes[i].w < -radius * scale) return true;
    }
    return false;
}

// The refined surface is a Bezier patch (of degree 2 for Phong triangles,
// 2 x 2 for Phong quads, 3 and 3 x 3 for PN), and its two tangents at any
// point are positive combinations of the differences of neighbouring control
// points along each direction (the derivative nets, `along` and `across`).
// The surface normal there is along x across, so the eye sees the back of the
// whole surface when, for every pair a, b of those differences, the eye lies
// behind the plane perpendicular to a x b through every point of the sphere:
// the triple product with any point of the sphere is then a sum of positive
// terms. The sphere is taken twice as large, because what is drawn is the
// surface's chords, which can face the eye slightly where the surface just
// turns away. A zero product proves nothing and keeps the patch.
bool derivativesFaceAway(vec3 along[12], int alongCount, vec3 across[12], int acrossCount, vec3 toCentre,
                         float radius) {
    for (int i = 0; i < alongCount; ++i) {
        for (int j = 0; j < acrossCount; ++j) {
            vec3 normal = cross(along[i], across[j]);
            if (dot(toCentre, normal) <= 2.0 * radius * length(normal)) return false;
        }
    }
    return true;
}

// The derivative nets of the surface the view draws (the settings' surface,
// with alpha's blend towards the flat patch, the bending normals and the hard
// edges), in the domain directions from corner 0 towards corner 1 and from
// corner 0 towards the last corner.
bool refinedSurfaceFacesAway(int corners, vec3 toCentre, float radius) {
    vec3 along[12];
    vec3 across[12];
    int count = 0;
    int hard = hardEdges();
    float curving = 1.0 - alpha;
    if (corners == 3) {
        vec3 p[3] = vec3[3](gl_in[0].gl_Position.xyz, gl_in[1].gl_Position.xyz, gl_in[2].gl_Position.xyz);
        if (surface == 0) {
            // Quadratic net: the corners and m01, m12, m20 between them.
            vec3 n[3] = vec3[3](bendingNormal(0), bendingNormal(1), bendingNormal(2));
            vec3 m[3];
            for (int k = 0; k < 3; ++k) {
                int l = (k + 1) % 3;
                m[k] = (p[k] + p[l]) / 2.0;
                if (!edgeIsHard(hard, k)) m[k] += curving / 2.0 * phongPairTerm(p[k], n[k], p[l], n[l]);
            }
            along[0] = m[0] - p[0]; along[1] = p[1] - m[0]; along[2] = m[1] - m[2];
            across[0] = m[2] - p[0]; across[1] = m[1] - m[0]; across[2] = p[2] - m[2];
            count = 3;
        } else {
            vec3 g[3] = vec3[3](unitOrZero(bendingNormal(0)), unitOrZero(bendingNormal(1)), unitOrZero(bendingNormal(2)));
            vec3 e[6];
            vec3 centre;
            pnTriangleNet(p, g, hard, e, centre);
            // Blended with the flat patch's cubic net.
            for (int k = 0; k < 3; ++k) {
                e[2 * k] = curving * e[2 * k] + alpha * (2.0 * p[k] + p[(k + 1) % 3]) / 3.0;
                e[2 * k + 1] = curving * e[2 * k + 1] + alpha * (2.0 * p[(k + 1) % 3] + p[k]) / 3.0;
            }
            centre = curving * centre + alpha * (p[0] + p[1] + p[2]) / 3.0;
            // e: b210, b120, b021, b012, b102, b201 in exponents of the
            // corners' weights; b111 is the centre.
            along[0] = e[0] - p[0]; along[1] = e[1] - e[0]; along[2] = centre - e[5];
            along[3] = p[1] - e[1]; along[4] = e[2] - centre; along[5] = e[3] - e[4];
            across[0] = e[5] - p[0]; across[1] = centre - e[0]; across[2] = e[4] - e[5];
            across[3] = e[2] - e[1]; across[4] = e[3] - centre; across[5] = p[2] - e[4];
            count = 6;
        }
        return derivativesFaceAway(along, count, across, count, toCentre, radius);
    }

    vec3 p[4] = vec3[4](gl_in[0].gl_Position.xyz, gl_in[1].gl_Position.xyz, gl_in[2].gl_Position.xyz,
                        gl_in[3].gl_Position.xyz);
    if (surface == 0) {
        // Biquadratic net q[a + 3 b], a along s (corner 0 towards 1), b along t.
        vec3 n[4] = vec3[4](bendingNormal(0), bendingNormal(1), bendingNormal(2), bendingNormal(3));
        vec3 q[9];
        q[0] = p[0];
        q[2] = p[1];
        q[8] = p[2];
        q[6] = p[3];
        const int middle[4] = int[4](1, 5, 7, 3); // the net point halfway along edge k
        for (int k = 0; k < 4; ++k) {
            int l = (k + 1) % 4;
            q[middle[k]] = (p[k] + p[l]) / 2.0;
            if (!edgeIsHard(hard, k)) q[middle[k]] += curving / 2.0 * phongPairTerm(p[k], n[k], p[l], n[l]);
        }
        q[4] = (p[0] + p[1] + p[2] + p[3]) / 4.0
             + curving / 4.0 * (phongPairTerm(p[0], n[0], p[2], n[2]) + phongPairTerm(p[1], n[1], p[3], n[3]));
        for (int b = 0; b < 3; ++b)
            for (int a = 0; a < 2; ++a) along[a + 2 * b] = q[a + 1 + 3 * b] - q[a + 3 * b];
        for (int b = 0; b < 2; ++b)
            for (int a = 0; a < 3; ++a) across[a + 3 * b] = q[a + 3 * (b + 1)] - q[a + 3 * b];
        return derivativesFaceAway(along, 6, across, 6, toCentre, radius);
    }
    vec3 g[4] = vec3[4](unitOrZero(bendingNormal(0)), unitOrZero(bendingNormal(1)), unitOrZero(bendingNormal(2)),
                        unitOrZero(bendingNormal(3)));
    vec3 b[16];
    pnQuadNet(p, g, hard, b);
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            vec3 flatPoint = mix(mix(p[0], p[1], float(i) / 3.0), mix(p[3], p[2], float(i) / 3.0), float(j) / 3.0);
            b[i + 4 * j] = curving * b[i + 4 * j] + alpha * flatPoint;
        }
    }
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 3; ++i) along[i + 3 * j] = b[i + 1 + 4 * j] - b[i + 4 * j];
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i) across[i + 4 * j] = b[i + 4 * (j + 1)] - b[i + 4 * j];
    return derivativesFaceAway(along, 12, across, 12, toCentre, radius);
}

bool patchHidden(int corners) {
    vec3 centre = vec3(0.0);
    for (int i = 0; i < corners; ++i) centre += gl_in[i].gl_Position.xyz;
    centre /= float(corners);
    float radius = 0.0;
    for (int i = 0; i < corners; ++i) radius = max(radius, distance(centre, gl_in[i].gl_Position.xyz));
    radius += bulgeBound(corners);

    if ((cullPatches & 1) != 0 && sphereOutsideFrustum(centre, radius)) return true;
    if ((cullPatches & 2) == 0) return false;

    vec3 eye = inverse(view)[3].xyz;
    return refinedSurfaceFacesAway(corners, centre - eye, radius);
}
