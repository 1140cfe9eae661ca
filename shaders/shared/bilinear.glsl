// Bilinear blend of a quad patch's corner values; corner 0 at (s, t) = (0, 0),
// 1 at (1, 0), 2 at (1, 1), 3 at (0, 1).
vec3 bilinear(vec3 a0, vec3 a1, vec3 a2, vec3 a3, float s, float t) {
    return mix(mix(a0, a1, s), mix(a3, a2, s), t);
}

vec2 bilinear(vec2 a0, vec2 a1, vec2 a2, vec2 a3, float s, float t) {
    return mix(mix(a0, a1, s), mix(a3, a2, s), t);
}
