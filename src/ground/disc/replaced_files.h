#pragma once
// The process-wide registry of disc files that mods replace. Replaced files
// live in memory and answer to extents at and above 2^40 (see `Extent`); a
// registered buffer is never moved or dropped, so an extent handed out once
// stays readable for the rest of the process.

#include "disc_image.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tovik {

namespace mods {
class ModSet;
}

struct ReplacedFileRegistry {
    static constexpr std::size_t max_files = 1024;

    std::mutex mutex;              // guards the members below; taken before `disc_read_mutex`
    std::uint64_t generation = 0;  // mod-set generation that `resolved` belongs to
    // Upper-case disc path to the replacement's extent; none: the disc's file.
    std::map<std::string, std::optional<Extent>, std::less<>> resolved;
    // Entry i answers to the extents from 2^40 + i * 2^32.
    std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> files;
};

ReplacedFileRegistry& replaced_file_registry();

// Why a replacement of `size` bytes cannot join `registered` replaced files
// ("the replaced file exceeds 4 GiB", "too many replaced disc files"), or
// empty when it can.
std::string replaced_file_refusal(std::uint64_t size, std::size_t registered);

// The overlay step of `DiscImage::file` for an active mod set: the extent of
// the file the mods make of `disc`, or `disc` itself. A path no mod touches
// returns at once without a lock; any other is resolved once per installed
// set and the answer remembered, a failure included: failures go to the mods
// log and the disc's file (or the bytes so far) is served instead.
Extent overlay_replaced_file(DiscImage& image, const DiscPath& components, Extent disc,
                             const mods::ModSet& set);

}  // namespace tovik
