#include "model_loading/TexturePrefetch.hpp"

#include "gpu/TextureFile.hpp"
#include "model_loading/ModelSources.hpp"
#include "model_loading/MtlMaterials.hpp"

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

namespace quorvel {

namespace {

std::vector<tinyobj::material_t> materialsOf(const std::vector<std::string>& libraries) {
    std::vector<tinyobj::material_t> materials;
    std::map<std::string, int> byName;
    for (const std::string& library : libraries) {
        std::ifstream stream(library);
        std::string warnings, errors;
        if (stream) tinyobj::LoadMtl(&byName, &materials, &stream, &warnings, &errors);
    }
    return materials;
}

} // namespace

DecodedTextures decodeMaterialTextures(const std::vector<tinyobj::material_t>& materials,
                                       const std::string& baseFolder, const std::atomic<bool>* cancelled,
                                       std::size_t budgetBytes) {
    DecodedTextures decoded;
    std::set<std::string> tried;
    std::size_t held = 0;
    for (const tinyobj::material_t& material : materials) {
        const MaterialValues values = materialValues(material);
        for (const std::string* name : {&values.diffuseTexture, &values.specularTexture, &values.normalTexture}) {
            if (cancelled && cancelled->load()) return decoded;
            if (name->empty()) continue;
            std::string path = findTexture(*name, baseFolder).path;
            if (isTextureContainer(path) || !tried.insert(path).second) continue;
            // Only regular files: a named pipe would hold this thread, and the import with it.
            if (notARegularFile(path)) continue;
            const std::size_t bytes = decodedImageBytes(path);
            if (held + bytes > budgetBytes) return decoded;
            try {
                // The least GL_MAX_TEXTURE_SIZE of any 4.4 context; the upload
                // checks the context's own.
                DecodedImage image = decodeImage(path, static_cast<int32_t>(TextureLimits{}.maxSize));
                held += image.rgba.size();
                decoded.add(std::move(path), std::move(image));
            } catch (const std::runtime_error&) {
                // Left to the import, which reports it.
            }
        }
    }
    return decoded;
}

TexturePrefetch::TexturePrefetch(const std::string& objPath, std::optional<ObjPrescan> known)
    : scanned(std::make_shared<std::promise<std::optional<ObjPrescan>>>()), scan(scanned->get_future().share()),
      decoding([objPath, known = std::move(known), said = scanned](const std::atomic<bool>& cancelled) {
          try {
              std::optional<ObjPrescan> read;
              try {
                  read = known ? known : std::optional<ObjPrescan>(prescanObjFile(objPath));
              } catch (...) {
                  read.reset();
              }
              said->set_value(read); // before anything else can fail: prescan() waits for it
              if (!read) return DecodedTextures{};
              const ObjPrescan& text = *read;
              const std::vector<std::string> libraries = materialLibraryFiles(text, baseFolderOf(objPath));
              if (libraries.empty() || cancelled) return DecodedTextures{};
              return decodeMaterialTextures(materialsOf(libraries), baseFolderOf(objPath), &cancelled);
          } catch (const std::exception&) {
              // A file that cannot be read, or no memory: the import meets it
              // and decodes whatever is missing itself.
              return DecodedTextures{};
          }
      }) {}

DecodedTextures TexturePrefetch::finish() { return decoding.valid() ? decoding.get() : DecodedTextures{}; }

const std::optional<ObjPrescan>& TexturePrefetch::prescan() const {
    // Work that had no thread of its own runs at finish(): until then there is no prescan to wait for.
    static const std::optional<ObjPrescan> none;
    if (!decoding.runsOnItsOwnThread() && scan.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return none;
    return scan.get();
}

} // namespace quorvel
