// The camera block, written by the application per view (binding 1).
layout(std140, binding = 1) uniform transformations {
    mat4 view;
    mat4 viewOtherCamera;
    mat4 projection;
    mat4 projectionOtherCamera;
    vec3 position;
};
