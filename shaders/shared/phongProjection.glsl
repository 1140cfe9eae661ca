// The tangent-plane projection of Phong tessellation, shared by both
// evaluation stages.

// Projects p onto the plane through g perpendicular to n. The normal is used as
// it arrives, without normalisation.
vec3 project(vec3 p, vec3 g, vec3 n) {
    return p - dot(p - g, n) * n;
}

// A point of the tangent plane of corner i with normal n: the corner moved by a vector
// perpendicular to its normal.
vec3 tangentPoint(int i, vec3 n) {
    return in_position[i] + vec3(n.y, -n.x, 0.0);
}
