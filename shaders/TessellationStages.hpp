#pragma once

#include "shaders/TessSettings.hpp"

namespace quorvel {

// The embedded sources of one tessellation program, stage by stage. Every
// combination shares the vertex, control and fragment stages and differs only
// in the evaluation stage, so all of them read the same uniform blocks and
// attributes and a view chooses its surface by choosing its program:
//
//     const TessellationStages stages = tessellationStages(Surface::PN, settings.patchType());
//     program.addVertexShader(stages.vertex)
//         .addTessellationShaders(stages.control, stages.evaluation)
//         .addFragmentShader(stages.fragment)
//         .link();
struct TessellationStages {
    const char* vertex;
    const char* control;
    const char* evaluation;
    const char* fragment;
};

TessellationStages tessellationStages(Surface surface, PatchType patchType);

} // namespace quorvel
