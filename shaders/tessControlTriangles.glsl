#version 440 core

// Tessellation control for triangle patches: passes the three corners through
// and chooses the levels: fixed from the settings, falling with the distance of
// the edges' nearer corners from the camera that drives refinement, or from
// the edges' length on that camera's screen (the inner level then takes the
// largest outer level). Hidden patches (see patchCulling.glsl) get level 0
// and are discarded.

layout(vertices = 3) out;

//@include shared/controlStageInterface.glsl

//@include shared/transformations.glsl

//@include shared/tessShaderSettings.glsl

//@include shared/tessLevels.glsl

//@include shared/surfaceBending.glsl

//@include shared/pnControlPoints.glsl

//@include shared/patchCulling.glsl

void main() {
    passCornerOn();

    // Every invocation takes the same decision, so a hidden patch gets only
    // zero levels whichever invocation writes them.
    if (cullPatches != 0 && patchHidden(3)) {
        gl_TessLevelOuter[0] = 0.0;
        gl_TessLevelOuter[1] = 0.0;
        gl_TessLevelOuter[2] = 0.0;
        gl_TessLevelInner[0] = 0.0;
        return;
    }

    if (levelMode == 1) {
        float d0 = normalisedDistance(0);
        float d1 = normalisedDistance(1);
        float d2 = normalisedDistance(2);
        // Each outer level belongs to the edge opposite the corner of the same number.
        float outer0 = edgeLevel(d1, d2);
        float outer1 = edgeLevel(d0, d2);
        float outer2 = edgeLevel(d0, d1);
        if (gl_InvocationID == 0) {
            gl_TessLevelOuter[0] = outer0;
            gl_TessLevelOuter[1] = outer1;
            gl_TessLevelOuter[2] = outer2;
            gl_TessLevelInner[0] = max(outer0, max(outer1, outer2));
        }
    } else if (levelMode == 2) {
        if (gl_InvocationID == 0) {
            float outer0 = screenEdgeLevel(1, 2);
            float outer1 = screenEdgeLevel(0, 2);
            float outer2 = screenEdgeLevel(0, 1);
            gl_TessLevelOuter[0] = outer0;
            gl_TessLevelOuter[1] = outer1;
            gl_TessLevelOuter[2] = outer2;
            gl_TessLevelInner[0] = max(outer0, max(outer1, outer2));
        }
    } else if (gl_InvocationID == 0) {
        gl_TessLevelOuter[0] = float(tessLevelOuter);
        gl_TessLevelOuter[1] = float(tessLevelOuter);
        gl_TessLevelOuter[2] = float(tessLevelOuter);
        gl_TessLevelInner[0] = float(tessLevelInner);
    }
}
