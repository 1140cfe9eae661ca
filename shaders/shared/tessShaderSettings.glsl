// The tessellation settings block, written once per frame (binding 2).
layout(std140, binding = 2) uniform TessShaderSettings {
    int tessLevelOuter;
    int tessLevelInner;
    float alpha;
    int levelMode; // 0: fixed levels, 1: falling with distance, 2: from the edges' length on screen
    int minTessLvl;
    int maxTessLvl;
    float minTessDistance;
    float maxTessDistance;
    vec2 levelViewportSize; // pixels of the view whose camera drives the levels (the left view)
    float pixelsPerSegment; // screen-space levels: wanted length of one edge segment, in pixels
    int cullPatches;        // bit 1: discard patches outside the view frustum; bit 2: facing away
    float levelCap;         // highest screen-space level, 1 to 64
    int watertight;         // 1: bend with the corners' bending normals and keep hard edges straight
    int surface;            // the drawn view's surface, 0: Phong, 1: PN (for the facing-away test)
};
