#include "app/DrawnModel.hpp"

#include "app/Statistics.hpp"

#include <algorithm>
#include <string>

namespace quorvel {

namespace {

// The copy "simplify to F" asks for, whatever the guard says: the user chose
// to look at it.
DrawnModel simplifiedCopy(ModelEntry& entry, const TessSettings& settings, LevelGuard& guard) {
    DrawnModel drawn{nullptr, settings, false};
    const Model& model = entry.getModel();
    const int corners = entry.isTriangulated() ? 3 : 4;
    std::size_t faces = 0;
    for (const Mesh& mesh : model.meshes) faces += static_cast<std::size_t>(mesh.vertexCount()) / corners;
    const std::size_t triangles = corners == 3 ? faces : 2 * faces;
    const auto target =
        std::max<std::size_t>(1, static_cast<std::size_t>(static_cast<double>(*entry.simplifiedTo()) * static_cast<double>(triangles) + 0.5));
    std::optional<StandIn>& copy = entry.standIn();
    if (!copy || copy->targetTriangles() != target)
        copy.emplace(model, corners, target, entry.getOptions().creaseAngleDegrees, entry.getName());
    if (copy->ready()) {
        drawn.model = copy->model();
        drawn.settings.patchType() = PatchType::Triangles;
        guard.setStandInText("showing a copy simplified to " + std::to_string(copy->triangles()) + " of " +
                             std::to_string(triangles) + " triangles");
    } else if (copy->failed()) {
        drawn.model = &entry.getModel();
        guard.setStandInText(copy->failure());
    } else {
        drawn.waitingForStandIn = true;
        guard.setStandInText("simplifying...");
    }
    return drawn;
}

} // namespace

DrawnModel pickDrawnModel(ModelEntry* entry, const TessSettings& settings, LevelGuard& guard) {
    DrawnModel drawn{entry != nullptr ? &entry->getModel() : nullptr, settings, false};
    guard.setStandInText({});
    if (entry != nullptr && entry->simplifiedTo()) return simplifiedCopy(*entry, settings, guard);
    if (entry == nullptr || !guard.enabled()) return drawn;

    // Once a model has a stand-in it keeps it while the guard is on: the time
    // per primitive measured on the small copy says little about the original
    // (a software renderer's time queries miss much of a light frame's work),
    // and drawing the original again to find out would cost seconds a frame.
    std::optional<StandIn>& standIn = entry->standIn();
    if (!standIn) {
        // Drawing without tessellation costs what level 1 does: triangles.
        const PatchType patchType = settings.drawsQuads() ? PatchType::Quads : PatchType::Triangles;
        const uint64_t patches = guardViewCount * submittedPrimitives(entry->getModel(), settings);
        const std::optional<uint64_t> target = standInTriangles(patches, patchType, guard.millisecondsPerPrimitive());
        if (!target) return drawn;
        standIn.emplace(entry->getModel(), entry->isTriangulated() ? 3 : 4, static_cast<std::size_t>(*target),
                        entry->getOptions().creaseAngleDegrees, entry->getName());
    }
    if (standIn->ready()) {
        drawn.model = standIn->model();
        drawn.settings.patchType() = PatchType::Triangles;
        guard.setStandInText(standInShownText(standIn->triangles()));
    } else if (standIn->failed()) {
        guard.setStandInText(standIn->failure());
    } else {
        drawn.model = nullptr;
        drawn.waitingForStandIn = true;
        guard.setStandInText(standInPendingText());
    }
    return drawn;
}

} // namespace quorvel
