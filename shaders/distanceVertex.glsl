#version 440 core

// Vertex stage of "colour by distance": the refined surface as read back (a
// triangle list of model-space positions), each point with its distance to
// the reference as a fraction of the colour scale.

layout(location = 0) in vec3 in_position;
layout(location = 1) in float in_distance;

//@include shared/transformations.glsl

layout(location = 0) out vec3 out_eyePosition;
layout(location = 1) out float out_distance;

void main() {
    vec4 eye = view * vec4(in_position, 1.0);
    out_eyePosition = eye.xyz;
    out_distance = in_distance;
    gl_Position = projection * eye;
}
