// The tessellation settings block, written once per frame (binding 2).
layout(std140, binding = 2) uniform TessShaderSettings {
    int tessLevelOuter;
    int tessLevelInner;
    float alpha;
    bool distanceBased;
    int minTessLvl;
    int maxTessLvl;
    float minTessDistance;
    float maxTessDistance;
};
