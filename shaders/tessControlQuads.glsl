#version 440 core

// Tessellation control for quad patches: passes the four corners through and
// chooses the levels: fixed from the settings, falling with the distance of
// the edges' nearer corners from the camera that drives refinement, or from
// the edges' length on that camera's screen (the inner levels then take the
// largest outer level). Hidden patches (see patchCulling.glsl) get level 0
// and are discarded.
// Corner 0 sits at (s, t) = (0, 0), corner 1 at (1, 0), 2 at (1, 1), 3 at (0, 1).

layout(vertices = 4) out;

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
    if (cullPatches != 0 && patchHidden(4)) {
        gl_TessLevelOuter[0] = 0.0;
        gl_TessLevelOuter[1] = 0.0;
        gl_TessLevelOuter[2] = 0.0;
        gl_TessLevelOuter[3] = 0.0;
        gl_TessLevelInner[0] = 0.0;
        gl_TessLevelInner[1] = 0.0;
        return;
    }

    if (levelMode == 1) {
        float d0 = normalisedDistance(0);
        float d1 = normalisedDistance(1);
        float d2 = normalisedDistance(2);
        float d3 = normalisedDistance(3);
        float outer0 = edgeLevel(d0, d3); // edge s = 0
        float outer1 = edgeLevel(d0, d1); // edge t = 0
        float outer2 = edgeLevel(d1, d2); // edge s = 1
        float outer3 = edgeLevel(d2, d3); // edge t = 1
        gl_TessLevelOuter[0] = outer0;
        gl_TessLevelOuter[1] = outer1;
        gl_TessLevelOuter[2] = outer2;
        gl_TessLevelOuter[3] = outer3;
        gl_TessLevelInner[0] = max(outer1, outer3);
        gl_TessLevelInner[1] = max(outer0, outer2);
    } else if (levelMode == 2) {
        if (gl_InvocationID == 0) {
            float outer0 = screenEdgeLevel(0, 3); // edge s = 0
            float outer1 = screenEdgeLevel(0, 1); // edge t = 0
            float outer2 = screenEdgeLevel(1, 2); // edge s = 1
            float outer3 = screenEdgeLevel(2, 3); // edge t = 1
            float inner = max(max(outer0, outer1), max(outer2, outer3));
            gl_TessLevelOuter[0] = outer0;
            gl_TessLevelOuter[1] = outer1;
            gl_TessLevelOuter[2] = outer2;
            gl_TessLevelOuter[3] = outer3;
            gl_TessLevelInner[0] = inner;
            gl_TessLevelInner[1] = inner;
        }
    } else if (gl_InvocationID == 0) {
        gl_TessLevelOuter[0] = float(tessLevelOuter);
        gl_TessLevelOuter[1] = float(tessLevelOuter);
        gl_TessLevelOuter[2] = float(tessLevelOuter);
        gl_TessLevelOuter[3] = float(tessLevelOuter);
        gl_TessLevelInner[0] = float(tessLevelInner);
        gl_TessLevelInner[1] = float(tessLevelInner);
    }
}
