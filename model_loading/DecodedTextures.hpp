// Pictures a model's materials name, decoded before its import reaches them,
// keyed by the path the import loads them from (findTexture's path).
#pragma once

#include "gpu/ImageDecode.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace quorvel {

class DecodedTextures {
public:
    void add(std::string path, DecodedImage image) { images.insert_or_assign(std::move(path), std::move(image)); }

    // The picture decoded from `path`, handed over once.
    std::optional<DecodedImage> take(const std::string& path) {
        const auto found = images.find(path);
        if (found == images.end()) return std::nullopt;
        std::optional<DecodedImage> image = std::move(found->second);
        images.erase(found);
        return image;
    }

    bool contains(const std::string& path) const { return images.count(path) != 0; }
    std::size_t size() const { return images.size(); }

private:
    std::unordered_map<std::string, DecodedImage> images;
};

} // namespace quorvel
