// What every evaluation stage receives per patch corner and passes on per
// generated vertex (positions and normals in model space), with the level in
// effect there for "colour by level".
layout(location = 0) in vec3 in_position[];
layout(location = 1) in vec3 in_normal[];
layout(location = 2) in vec2 in_texcoord[];
layout(location = 3) in vec4 in_bend[]; // see surfaceBending.glsl

layout(location = 0) out vec3 out_position;
layout(location = 1) out vec3 out_normal;
layout(location = 2) out vec2 out_texcoord;
layout(location = 3) out float out_tessLevel;
