#include "level_service_callbacks.h"

namespace tovik::play {

std::vector<std::pair<std::string, std::uint64_t>> list_hog_members(DiscImage& disc,
                                                                    const DiscPath& archive) {
    std::vector<std::pair<std::string, std::uint64_t>> listing;
    // One read of the index gives every member's checked extent.
    for (HogEntry& entry : disc.hog_entries(archive)) listing.emplace_back(std::move(entry.name), entry.extent.size);
    return listing;
}

}  // namespace tovik::play
