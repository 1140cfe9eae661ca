#version 440 core

// Vertex stage of the tessellation programs: hands the model-space vertex on
// unchanged. The built-in position carries (position, 1) without projection;
// the control stage reads it from there to measure distances.

layout(location = 0) in vec3 in_position;
layout(location = 1) in vec3 in_normal;
layout(location = 2) in vec2 in_texCoor;
// How the corner bends the refined surface (see shared/surfaceBending.glsl).
layout(location = 3) in vec4 in_bend;

layout(location = 0) out vec3 out_position;
layout(location = 1) out vec3 out_normal;
layout(location = 2) out vec2 out_texCoor;
layout(location = 3) out vec4 out_bend;

//@include shared/transformations.glsl

void main() {
    out_position = in_position;
    out_normal = in_normal;
    out_texCoor = in_texCoor;
    out_bend = in_bend;
    gl_Position = vec4(in_position, 1.0);
}
