// The patch corners as the control stages receive and pass them on.
layout(location = 0) in vec3 in_position[];
layout(location = 1) in vec3 in_normal[];
layout(location = 2) in vec2 in_texcoord[];
layout(location = 3) in vec4 in_bend[];

layout(location = 0) out vec3 out_position[];
layout(location = 1) out vec3 out_normal[];
layout(location = 2) out vec2 out_texcoord[];
layout(location = 3) out vec4 out_bend[];

// Hands this invocation's corner on unchanged.
void passCornerOn() {
    gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;
    out_position[gl_InvocationID] = in_position[gl_InvocationID];
    out_normal[gl_InvocationID] = in_normal[gl_InvocationID];
    out_texcoord[gl_InvocationID] = in_texcoord[gl_InvocationID];
    out_bend[gl_InvocationID] = in_bend[gl_InvocationID];
}
