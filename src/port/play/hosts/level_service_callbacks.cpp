#include "level_service_callbacks.h"

namespace tovik::play {

std::vector<std::pair<std::string, std::uint64_t>> list_hog_members(DiscImage& disc,
                                                                    const DiscPath& archive) {
    std::vector<std::pair<std::string, std::uint64_t>> listing;
    for (std::string& name : disc.hog_index(archive)) {
        const std::uint64_t size = disc.hog_member(archive, name).size;
        listing.emplace_back(std::move(name), size);
    }
    return listing;
}

}  // namespace tovik::play
