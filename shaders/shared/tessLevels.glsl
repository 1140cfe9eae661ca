// Distance-based tessellation levels, shared by both control stages.

// 0 at or nearer than minTessDistance, 1 at or beyond maxTessDistance, linear
// in between. The distance is |z| of the clip-space corner before the division
// by w. When both distances are equal the ramp degenerates into a step at that
// distance, so the level never becomes NaN or infinite.
float normalisedDistance(int corner) {
    vec4 clip = projectionOtherCamera * viewOtherCamera * gl_in[corner].gl_Position;
    float beyondMin = abs(clip.z) - minTessDistance;
    float range = maxTessDistance - minTessDistance;
    if (range == 0.0) {
        return beyondMin <= 0.0 ? 0.0 : 1.0;
    }
    return clamp(beyondMin / range, 0.0, 1.0);
}

// Level of the edge between two corners, from the nearer of them. It depends on
// nothing else, so neighbouring patches agree on their shared edge.
float edgeLevel(float da, float db) {
    float m = min(da, db);
    return float(maxTessLvl) * (1.0 - m) + float(minTessLvl) * m;
}
