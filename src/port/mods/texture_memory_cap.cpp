/*
 * Estimates how much memory replacement textures take and picks a longest side that brings them
 * under a cap. plan_level_textures sizes a whole level's images from their file headers, stores
 * the chosen side in the shared TextureReplacementState and drops cached textures of another size.
 * side_for_image_file does the same for a single file against what is in use at that moment. Both
 * read image headers without holding the state's lock and take it again before using the cap.
 */
#include "texture_memory_cap.h"

#include <algorithm>
#include <map>
#include <optional>

#include "image_files.h"
#include "texture_replacement.h"

namespace tovik::mods {

namespace {

// A block_bytes of 0 means four bytes a pixel. Otherwise the level is rounded up to whole 4x4
// blocks: 5x5 pixels at 16 bytes a block are 2 * 2 * 16 = 64 bytes, and a 1x1 level still costs a
// full block. The first factor is widened so that the product is computed in 64 bits.
std::uint64_t level_bytes(std::uint32_t w, std::uint32_t h, std::uint32_t block_bytes) {
    if (block_bytes > 0) {
        return std::uint64_t{(w + 3) / 4} * ((h + 3) / 4) * block_bytes;
    }
    return std::uint64_t{w} * h * 4;
}

// Adds the levels down to 1x1, holding the shorter side at 1 once it gets there. For 4x2
// uncompressed that is 32 + 8 + 4 = 44 bytes.
std::uint64_t chain_bytes(std::uint32_t w, std::uint32_t h, std::uint32_t block_bytes) {
    std::uint64_t total = level_bytes(w, h, block_bytes);
    while (w > 1 || h > 1) {
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        total += level_bytes(w, h, block_bytes);
    }
    return total;
}

// Reads the file, so plan_level_textures and side_for_image_file call it before they lock the
// state. A raw job counts as uncompressed, whatever block size the file has.
std::optional<ImageFootprint> header_footprint(const ReplacementJob& job) {
    try {
        const ImageInfo info = read_image_file_info(job.file);
        return ImageFootprint{info.width, info.height, job.floor_width, job.floor_height,
                              job.raw ? 0u : info.block_size};
    } catch (const std::exception&) {
        return std::nullopt;  // its decoding reports the error
    }
}

}  // namespace

std::uint64_t scaled_chain_bytes(const ImageFootprint& footprint, std::uint32_t side) {
    const HalvedSize size = halve_to_side(footprint.width, footprint.height, footprint.floor_width,
                                          footprint.floor_height, side);
    return chain_bytes(size.width, size.height, footprint.block_bytes);
}

// Block-compressed textures are measured by the levels they hold; for others the full chain is
// computed, whether or not it has been built.
std::uint64_t texture_bytes(const Texture& texture) {
    if (texture.block_size != 0) {
        std::uint64_t total = 0;
        for (const auto& level : texture.block_compressed_levels) {
            total += level.size();
        }
        return total;
    }
    return chain_bytes(texture.width, texture.height, 0);
}

// A cap of 0 means no limit. If the full sizes fit, the plan returns without a side being set;
// otherwise powers of two are tried downwards until the total fits or side 1 has been tried, which
// clears fits.
SidePlan choose_texture_side(std::span<const ImageFootprint> footprints, std::uint64_t cap) {
    SidePlan plan;
    std::uint32_t largest = 1;
    for (const ImageFootprint& footprint : footprints) {
        plan.full_bytes += scaled_chain_bytes(footprint, 0);
        largest = std::max({largest, footprint.width, footprint.height});
    }
    plan.scaled_bytes = plan.full_bytes;
    if (cap == 0 || plan.full_bytes <= cap) {
        return plan;
    }
    std::uint32_t side = 1;
    if (largest >= 3) {
        // Starts at the largest power of two strictly below the longest side, since the full size
        // is already known not to fit: 1024 and 1000 both start at 512, 1025 starts at 1024.
        while (side * 2 < largest) {
            side *= 2;
        }
    }
    for (;;) {
        plan.side = side;
        plan.scaled_bytes = 0;
        for (const ImageFootprint& footprint : footprints) {
            plan.scaled_bytes += scaled_chain_bytes(footprint, side);
        }
        if (plan.scaled_bytes <= cap) {
            return plan;
        }
        if (side == 1) {
            plan.fits = false;
            return plan;
        }
        side /= 2;
    }
}

void set_texture_memory_cap(std::uint64_t bytes) {
    TextureReplacementState& state = texture_replacement_state();
    const std::lock_guard hold(state.lock);
    state.cap_bytes = bytes;
    // Without a cap the side chosen for the level no longer applies. A non-zero cap leaves it
    // alone until plan_level_textures next computes one.
    if (bytes == 0) {
        state.level_side = 0;
    }
}

std::uint64_t texture_memory_cap() {
    TextureReplacementState& state = texture_replacement_state();
    const std::lock_guard hold(state.lock);
    return state.cap_bytes;
}

// Takes no lock itself; side_for_image_file reaches it with state.lock held. Empty cache entries
// and expired weak pointers add nothing.
std::uint64_t replacement_bytes_in_use(TextureReplacementState& state) {
    std::uint64_t used = 0;
    for (const auto& [key, texture] : state.decoded_cache) {
        used += texture ? texture_bytes(*texture) : 0;
    }
    for (const auto& weak : state.live_images) {
        if (const auto texture = weak.lock()) {
            used += texture_bytes(*texture);
        }
    }
    for (const auto& [key, bytes] : state.kept_sizes) {
        used += bytes;
    }
    return used;
}

// Returns side untouched when the image fits beside what is in use. Otherwise it frees what it
// can, counts again and halves the side until the image fits or the side is 1. It needs a non-zero
// cap, because 0 is not taken as "no limit" here.
std::uint32_t fit_side_under_cap(TextureReplacementState& state, const ImageFootprint& footprint,
                                 std::uint32_t side) {
    std::uint64_t used = replacement_bytes_in_use(state);
    if (used + scaled_chain_bytes(footprint, side) <= state.cap_bytes) {
        return side;
    }
    // A use count of 1 means that the cache is the sole owner, so erasing the entry really
    // releases its memory.
    std::erase_if(state.decoded_cache, [](const auto& entry) { return entry.second.use_count() <= 1; });
    std::erase_if(state.live_images, [](const auto& weak) { return weak.expired(); });
    used = replacement_bytes_in_use(state);
    if (side == 0) {
        // Side 0 stands for unscaled and cannot be halved, so the search starts from the image's
        // own longer side: 1000, then 500, then 250.
        side = std::max(footprint.width, footprint.height);
    }
    while (side > 1 && used + scaled_chain_bytes(footprint, side) > state.cap_bytes) {
        side /= 2;
    }
    return std::max(side, 1u);
}

std::uint32_t side_for_image_file(TextureReplacementState& state, const ReplacementJob& job,
                                  std::uint32_t side) {
    const std::optional<ImageFootprint> footprint = header_footprint(job);
    if (!footprint) {
        // With no readable header there is nothing to measure, so the requested side stands.
        return side;
    }
    const std::lock_guard hold(state.lock);
    return fit_side_under_cap(state, *footprint, side);
}

// Works in three steps: collect the level's images under the lock, read their headers unlocked,
// then lock again to choose the side and sort out the caches. Returns false, with nothing applied,
// if the generation moved on in between; generation tells the caller which one was planned.
bool plan_level_textures(TextureReplacementState& state, const ModSet& mods,
                         std::span<Texture* const> textures, std::uint64_t& generation) {
    std::map<std::string, ReplacementJob, std::less<>> jobs;
    std::map<std::string, ImageFootprint, std::less<>> replaced;
    {
        const std::lock_guard hold(state.lock);
        state.refresh();
        generation = state.generation_seen;
        state.kept_sizes.clear();
        const auto collect = [&](const Texture& image) {
            if (image.width == 0 || image.height == 0) {
                return;
            }
            const std::uint64_t hash = texture_content_hash(image);
            // A replacement found for the image wins over an entry in replaced_textures. Images
            // sharing a cache key are counted once, and a job already queued is reused as it is.
            if (const auto source = find_replacement(state, mods, image, hash)) {
                if (jobs.count(source->cache_key) == 0) {
                    const auto queued = state.pending.find(source->cache_key);
                    jobs.emplace(source->cache_key,
                                 queued != state.pending.end()
                                     ? queued->second
                                     : ReplacementJob{source->cache_key, source->file, image.alpha,
                                                      !image.raw_alpha.empty(), image.width,
                                                      image.height});
                }
            } else if (const auto entry = state.replaced_textures.find(hash);
                       entry != state.replaced_textures.end()) {
                // Has to be spelled like the keys of decoded_cache, which is searched with it
                // below: "files|", the hash, "|a" or "|-", then "|raw" when there is raw alpha.
                std::string key = "files|" + hex16(hash) + (image.alpha ? "|a" : "|-") +
                                  (image.raw_alpha.empty() ? "" : "|raw");
                replaced.try_emplace(std::move(key),
                                     ImageFootprint{image.width, image.height,
                                                    entry->second.floor_width,
                                                    entry->second.floor_height, 0});
            }
        };
        for (const Texture* texture : textures) {
            if (texture == nullptr) {
                continue;
            }
            collect(*texture);
            for (const Texture& frame : texture->frames) {
                collect(frame);
            }
        }
    }
    if (jobs.empty() && replaced.empty()) {
        return true;
    }
    std::vector<ImageFootprint> footprints;
    std::map<std::string, ImageFootprint, std::less<>> by_key = replaced;
    for (const auto& [key, footprint] : replaced) {
        footprints.push_back(footprint);
    }
    for (const auto& [key, job] : jobs) {
        // A job with an unreadable header stays out of the total and out of by_key, so the cache
        // loops below leave its entries alone.
        if (const auto footprint = header_footprint(job)) {
            footprints.push_back(*footprint);
            by_key.emplace(key, *footprint);
        }
    }

    const std::lock_guard hold(state.lock);
    if (state.generation_seen != generation) {
        return false;
    }
    const SidePlan plan = choose_texture_side(footprints, state.cap_bytes);
    state.level_side = plan.side;
    std::string summary = "texture memory cap " + format_mib(state.cap_bytes) + ": the level's " +
                          std::to_string(footprints.size()) + " replacement images take " +
                          format_mib(plan.full_bytes);
    if (plan.side == 0) {
        summary += ", under the cap";
    } else {
        summary += ", scaled to at most " + std::to_string(plan.side) +
                   " px a side: " + format_mib(plan.scaled_bytes);
        if (!plan.fits) {
            summary += " (over the cap at their originals' sizes)";
        }
    }
    mods_log(summary);

    const auto halved = [&](const ImageFootprint& footprint) {
        return halve_to_side(footprint.width, footprint.height, footprint.floor_width,
                             footprint.floor_height, plan.side);
    };
    for (auto it = state.decoded_cache.begin(); it != state.decoded_cache.end();) {
        const auto footprint = by_key.find(it->first);
        const bool is_job = jobs.count(it->first) != 0;
        bool evict = false;
        // Textures this level does not use go if nobody else holds them. Those it does use go if
        // their size differs from the planned one, and their jobs are queued so that they can be
        // decoded again.
        if (!is_job && replaced.count(it->first) == 0) {
            evict = it->second.use_count() <= 1;
        } else if (footprint != by_key.end()) {
            const HalvedSize size = halved(footprint->second);
            if (size.width != it->second->width || size.height != it->second->height) {
                evict = true;
                if (is_job) {
                    state.pending.try_emplace(it->first, jobs.at(it->first));
                }
            }
        }
        it = evict ? state.decoded_cache.erase(it) : std::next(it);
    }
    // Textures decoded ahead get the same size check, but entries that belong to no job of this
    // level are kept.
    for (auto it = state.pre_decoded.begin(); it != state.pre_decoded.end();) {
        const auto footprint = by_key.find(it->first);
        bool drop = false;
        if (it->second.texture && jobs.count(it->first) != 0 && footprint != by_key.end()) {
            const HalvedSize size = halved(footprint->second);
            if (size.width != it->second.texture->width ||
                size.height != it->second.texture->height) {
                state.pending.try_emplace(it->first, jobs.at(it->first));
                drop = true;
            }
        }
        it = drop ? state.pre_decoded.erase(it) : std::next(it);
    }
    return true;
}

std::string format_mib(std::uint64_t bytes) {
    // Rounds to the nearest tenth by adding half a unit before dividing, with 1048576 bytes to the
    // MB: 100000 bytes give (1000000 + 524288) / 1048576 = 1 tenth, printed as "0.1 MB".
    const std::uint64_t tenths = (bytes * 10 + 0x80000) / 0x100000;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

// Just the text is folded, so the suffix must be passed in upper case: "wall.dds" matches ".DDS"
// but not ".dds". The length test comes first so that the subtraction cannot wrap.
bool ends_with_upper(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           upper_ascii(text.substr(text.size() - suffix.size())) == suffix;
}

}  // namespace tovik::mods
