// Whether a model's faces close a surface, so that a patch facing away from
// the camera is always hidden behind the model's near side.
#pragma once

#include "model_loading/BaseMeshEdges.hpp"

namespace quorvel {

// True when every edge of the source's faces is shared by exactly two faces
// that run along it in opposite directions (the same orientation on both
// sides), positions being matched by value, so that a seam that repeats its
// positions still closes, and that encloses a positive volume (turned
// outwards, as faces counter-clockwise seen from outside are). An open rim,
// a surface turned inwards, an edge of three or more faces, a
// face turned the other way, a face with a position index outside the
// positions or a source without faces: not closed. Edges whose two ends are
// the same position are left out.
bool isClosedSurface(const BaseMeshSource& source);

} // namespace quorvel
