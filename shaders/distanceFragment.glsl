#version 440 core

// Fragment stage of "colour by distance": the distance (0 to 1 of the scale)
// through a blue, cyan, green, yellow, red ramp, shaded by the face's own
// normal (from the eye position's derivatives) with a head light, written as
// linear colour like the surface's.

layout(location = 0) in vec3 in_eyePosition;
layout(location = 1) in float in_distance;

layout(location = 0) out vec4 out_color;

vec3 ramp(float t) {
    const vec3 stops[5] = vec3[](vec3(0.05, 0.15, 0.9), vec3(0.0, 0.75, 0.9), vec3(0.1, 0.8, 0.15),
                                 vec3(0.95, 0.85, 0.05), vec3(0.9, 0.08, 0.05));
    float x = clamp(t, 0.0, 1.0) * 4.0;
    int i = min(int(x), 3);
    return mix(stops[i], stops[i + 1], x - float(i));
}

void main() {
    vec3 normal = normalize(cross(dFdx(in_eyePosition), dFdy(in_eyePosition)));
    float light = 0.35 + 0.65 * abs(dot(normal, normalize(-in_eyePosition)));
    out_color = vec4(ramp(in_distance) * light, 1.0);
}
