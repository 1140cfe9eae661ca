// How the corners bend the refined surface, shared by the control and
// evaluation stages. Shading keeps the corners' own normals; the shape comes
// from a bending normal per corner and a mask of the patch's hard edges,
// which the import chose so that two patches sharing an edge bend it the same
// way or both keep it straight. Attribute in_bend: xyz the bending normal
// (zero: bend with the shading normal), w 1 + the hard-edge mask (bit k: the
// edge from corner k to corner k + 1, the last back to corner 0). A model
// whose corners agree everywhere has no such attribute, and GL's default
// (0, 0, 0, 1) bends with the shading normals and keeps no edge straight.
// With "watertight" off the attribute is ignored.

vec3 bendingNormal(int corner) {
    if (watertight == 0 || in_bend[corner].xyz == vec3(0.0)) return in_normal[corner];
    return in_bend[corner].xyz;
}

int hardEdges() {
    if (watertight == 0) return 0;
    return max(int(in_bend[0].w) - 1, 0);
}

bool edgeIsHard(int mask, int edge) {
    return (mask & (1 << edge)) != 0;
}

// What the corners i and j of an edge add to the Phong point, per w_i w_j:
// the Phong point is the flat point minus sum_i w_i ((p - p_i).n_i) n_i, and
// with p = sum_j w_j p_j that sum runs over pairs of corners. Only the pair
// of an edge's corners survives on that edge, so leaving it out keeps the
// edge straight and leaves the rest of the patch as it was.
vec3 phongPairTerm(vec3 pi, vec3 ni, vec3 pj, vec3 nj) {
    return -dot(pj - pi, ni) * ni - dot(pi - pj, nj) * nj;
}

