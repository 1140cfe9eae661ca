#version 440 core

// Vertex stage of the tessellation programs: hands the model-space vertex on
// unchanged. The built-in position carries (position, 1) without projection;
// the control stage reads it from there to measure distances.

layout(location = 0) in vec3 in_position;
layout(location = 1) in vec3 in_normal;
layout(location = 2) in vec2 in_texCoor;

layout(location = 0) out vec3 out_position;
layout(location = 1) out vec3 out_normal;
layout(location = 2) out vec2 out_texCoor;

//@include shared/transformations.glsl

void main() {
    out_position = in_position;
    out_normal = in_normal;
    out_texCoor = in_texCoor;
    gl_Position = vec4(in_position, 1.0);
}
