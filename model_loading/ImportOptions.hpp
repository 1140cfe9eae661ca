// Choices that change what the OBJ import makes of a file.
#pragma once

namespace quorvel {

// What the import does about a picture a material names that cannot be found
// or decoded.
enum class MissingTexture {
    Fail,        // the import fails with the loader's error
    Placeholder, // a checkerboard takes its place and the model has a warning
};

struct ImportOptions {
    // Corners without a normal in the file get a smooth vertex normal made
    // from the faces around their position instead of their face's flat
    // normal. Off: the import gives such faces their flat normal.
    bool smoothNormals = false;
    // In a file without `s` lines, faces whose normals differ by more than
    // this angle (degrees, 0 to 180; other values are clamped) from the face
    // being shaded leave its generated normals alone, so that edges that
    // sharp stay sharp. Used only with smoothNormals.
    float creaseAngleDegrees = 60.0f;
    // The models of the working folder's models/ fail on a missing picture;
    // those the user opens by path or drop get a placeholder.
    MissingTexture missingTexture = MissingTexture::Fail;

    bool operator==(const ImportOptions&) const = default;
};

} // namespace quorvel
