/*
 * Keeps replacement textures within a memory budget by halving images until their mip chains fit.
 * plan_level_textures picks one side limit for a whole level, and fit_side_under_cap tightens it
 * for a single image against the bytes already in use. measure_replaced_file records the hashes of
 * textures found in mod-replaced disc files, and scale_replaced_texture looks them up later to
 * attach a smaller copy. The results live in the shared TextureReplacementState under its lock,
 * but image headers are read with the lock released. A side of 0 stands for full size.
 */
#include "texture_memory_cap.h"

#include <algorithm>
#include <map>
#include <optional>

#include "image_files.h"
#include "mod_resolve.h"
#include "tdx_decoder.h"
#include "texture_replacement.h"

namespace tovik::mods {

namespace {

// Block-compressed sizes round up to whole 4x4 blocks: 5x5 at 16 bytes a block is 2 * 2 * 16 = 64
// bytes. A block size of 0 means plain RGBA, and the widening to 64 bits comes before the
// multiplication so large images do not overflow.
std::uint64_t level_bytes(std::uint32_t w, std::uint32_t h, std::uint32_t block_bytes) {
    if (block_bytes > 0) {
        return std::uint64_t{(w + 3) / 4} * ((h + 3) / 4) * block_bytes;
    }
    return std::uint64_t{w} * h * 4;
}

// Sums the levels down to 1x1, holding the shorter side at 1 once it gets there: a 4x2 RGBA image
// takes 32 + 8 + 4 = 44 bytes.
std::uint64_t chain_bytes(std::uint32_t w, std::uint32_t h, std::uint32_t block_bytes) {
    std::uint64_t total = level_bytes(w, h, block_bytes);
    while (w > 1 || h > 1) {
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        total += level_bytes(w, h, block_bytes);
    }
    return total;
}

std::optional<ImageFootprint> header_footprint(const ReplacementJob& job) {
    try {
        const ImageInfo info = read_image_file_info(job.file);
        // A replacement that needs raw alpha planes is counted as uncompressed RGBA, whatever the
        // file's own block size.
        return ImageFootprint{info.width, info.height, job.floor_width, job.floor_height,
                              job.raw ? 0u : info.block_size};
    } catch (const std::exception&) {
        return std::nullopt;  // its decoding reports the error
    }
}

}  // namespace

// The "files|" prefix keeps these entries apart from the path-based keys of replacement_cache_key,
// as both kinds share `decoded_cache` and `reported`.
std::string replaced_file_key(std::uint64_t hash, const Texture& texture) {
    return "files|" + hex16(hash) + (texture.alpha ? "|a" : "|-") +
           (texture.raw_alpha.empty() ? "" : "|raw");
}

std::uint64_t scaled_chain_bytes(const ImageFootprint& footprint, std::uint32_t side) {
    const HalvedSize size = halve_to_side(footprint.width, footprint.height, footprint.floor_width,
                                          footprint.floor_height, side);
    return chain_bytes(size.width, size.height, footprint.block_bytes);
}

// Block-compressed textures are counted by the levels they hold; the others by the size their full
// RGBA chain would have.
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

SidePlan choose_texture_side(std::span<const ImageFootprint> footprints, std::uint64_t cap) {
    SidePlan plan;
    std::uint32_t largest = 1;
    for (const ImageFootprint& footprint : footprints) {
        plan.full_bytes += scaled_chain_bytes(footprint, 0);
        largest = std::max({largest, footprint.width, footprint.height});
    }
    plan.scaled_bytes = plan.full_bytes;
    // A cap of 0 means no cap. The plan then keeps side 0 with scaled_bytes equal to full_bytes.
    if (cap == 0 || plan.full_bytes <= cap) {
        return plan;
    }
    // Starts at the largest power of two below the largest side, the first limit that can shrink
    // anything: both 1024 and 1000 start at 512.
    std::uint32_t side = 1;
    if (largest >= 3) {
        while (side * 2 < largest) {
            side *= 2;
        }
    }
    // Halves the limit until the sum fits. One 1024x1024 RGBA image takes 5592404 bytes, so under
    // a cap of 2000000 the first try at 512, with 1398100 bytes, already succeeds if its floor
    // allows that size.
    for (;;) {
        plan.side = side;
        plan.scaled_bytes = 0;
        for (const ImageFootprint& footprint : footprints) {
            plan.scaled_bytes += scaled_chain_bytes(footprint, side);
        }
        if (plan.scaled_bytes <= cap) {
            return plan;
        }
        // Floors hold images at their originals' sizes, so even a limit of 1 may leave the sum
        // above the cap; the plan is still returned, marked as not fitting.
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
    // Lifting the cap also drops the level's side limit. A new non-zero cap leaves the old limit
    // standing until plan_level_textures runs again.
    if (bytes == 0) {
        state.level_side = 0;
    }
}

std::uint64_t texture_memory_cap() {
    TextureReplacementState& state = texture_replacement_state();
    const std::lock_guard hold(state.lock);
    return state.cap_bytes;
}

// Needs the lock held. Adds up the cached textures, the live images that still exist, and the
// textures scale_replaced_texture left at full size, which appear in `kept_sizes` as byte counts
// alone.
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

// Returns the side at which one more image fits beside those in use, no larger than a non-zero
// `side` passed in. The lock must be held and the cap must be non-zero, as 0 is not read as
// unlimited here.
std::uint32_t fit_side_under_cap(TextureReplacementState& state, const ImageFootprint& footprint,
                                 std::uint32_t side) {
    std::uint64_t used = replacement_bytes_in_use(state);
    if (used + scaled_chain_bytes(footprint, side) <= state.cap_bytes) {
        return side;
    }
    // Before shrinking anything, frees the cached textures that nothing but the cache holds; the
    // sum is then taken again.
    std::erase_if(state.decoded_cache, [](const auto& entry) { return entry.second.use_count() <= 1; });
    std::erase_if(state.live_images, [](const auto& weak) { return weak.expired(); });
    used = replacement_bytes_in_use(state);
    // Halving needs a real starting value, so full size is turned into the image's longer side.
    if (side == 0) {
        side = std::max(footprint.width, footprint.height);
    }
    while (side > 1 && used + scaled_chain_bytes(footprint, side) > state.cap_bytes) {
        side /= 2;
    }
    // The loop stops at 1 even when the image does not fit there, so a caller gets a usable limit
    // and not 0, which would mean full size.
    return std::max(side, 1u);
}

std::uint32_t side_for_image_file(TextureReplacementState& state, const ReplacementJob& job,
                                  std::uint32_t side) {
    // The file is read before the lock is taken, so other threads do not wait on the disk. The
    // caller must not hold the lock, since the mutex is not recursive.
    const std::optional<ImageFootprint> footprint = header_footprint(job);
    if (!footprint) {
        return side;
    }
    const std::lock_guard hold(state.lock);
    return fit_side_under_cap(state, *footprint, side);
}

// Works in three steps: collect the level's replacements under the lock, read their file headers
// without it, then lock again to set the side and drop cached images of the wrong size. Returns
// false when the Mod set changed in between, leaving the side limit unset by this call;
// `generation` tells the caller which set the collection saw.
bool plan_level_textures(TextureReplacementState& state, const ModSet& mods,
                         std::span<Texture* const> textures, std::uint64_t& generation) {
    std::map<std::string, ReplacementJob, std::less<>> jobs;
    std::map<std::string, ImageFootprint, std::less<>> replaced;
    {
        const std::lock_guard hold(state.lock);
        state.refresh();
        generation = state.generation_seen;
        // Textures kept at full size for an earlier level are decided anew, and their bytes no
        // longer count.
        state.kept_sizes.clear();
        const auto collect = [&](const Texture& image) {
            if (image.width == 0 || image.height == 0) {
                return;
            }
            const std::uint64_t hash = texture_content_hash(image);
            if (const auto source = find_replacement(state, mods, image, hash)) {
                // Images sharing a cache key give one job, so its memory is counted once. A job
                // already queued is preferred, which keeps the floor size the catalogue recorded
                // for it.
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
                // These images are decoded already, so their present size is the full size; the
                // floor comes from what record_replaced_texture stored.
                replaced.try_emplace(replaced_file_key(hash, image),
                                     ImageFootprint{image.width, image.height,
                                                    entry->second.floor_width,
                                                    entry->second.floor_height, 0});
            }
        };
        for_each_level_image(textures, collect);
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
        // A file whose header cannot be read is left out of the sum and of `by_key`, so the cache
        // passes below leave its entry alone.
        if (const auto footprint = header_footprint(job)) {
            footprints.push_back(*footprint);
            by_key.emplace(key, *footprint);
        }
    }

    const std::lock_guard hold(state.lock);
    // The lock was free while the headers were read. Had the Mod set changed meanwhile, the jobs
    // collected above would belong to the old one.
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
    // Entries foreign to this level go if nothing else holds them. Entries of this level go when
    // their size differs from the planned one, even if still held, since a holder's shared pointer
    // keeps the old copy alive. With a limit of 512, a cached 1024x1024 image with a smaller floor
    // is dropped.
    for (auto it = state.decoded_cache.begin(); it != state.decoded_cache.end();) {
        const auto footprint = by_key.find(it->first);
        const bool is_job = jobs.count(it->first) != 0;
        bool evict = false;
        if (!is_job && replaced.count(it->first) == 0) {
            evict = it->second.use_count() <= 1;
        } else if (footprint != by_key.end()) {
            const HalvedSize size = halved(footprint->second);
            if (size.width != it->second->width || size.height != it->second->height) {
                evict = true;
                if (is_job) {
                    // Queued again so that it is decoded at the new size. Textures of replaced
                    // files have no job; scale_replaced_texture builds those afresh.
                    state.pending.try_emplace(it->first, jobs.at(it->first));
                }
            }
        }
        it = evict ? state.decoded_cache.erase(it) : std::next(it);
    }
    // Finished decodes not yet in the cache get the same size check. Failed ones carry no texture
    // and stay, which preserves their error text.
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
    // Counts tenths of 0x100000 bytes, with half a unit added to round to nearest: 1572864 bytes
    // give 15 tenths, printed as 1.5 MB.
    const std::uint64_t tenths = (bytes * 10 + 0x80000) / 0x100000;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

// Compares without regard to ASCII case, provided `suffix` itself is given in upper case.
bool ends_with_upper(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           upper_ascii(text.substr(text.size() - suffix.size())) == suffix;
}

}  // namespace tovik::mods

namespace tovik::mods {

namespace {

// Decodes with replacement off, so the hashes taken from the result describe the file's own
// pixels. Returns nothing on failure, with the flag restored either way.
std::optional<Texture> decode_tdx_unreplaced(std::span<const std::uint8_t> bytes) {
    const bool saved = suppress_texture_replacement();
    std::optional<Texture> texture;
    try {
        texture = decode_tdx(bytes);
    } catch (const std::exception&) {
        // Data that does not decode is not measured.
    }
    restore_texture_replacement(saved);
    return texture;
}

// Index 0 is the texture itself and index i is frames[i - 1]; past the end it gives null, as
// happens when the disc's texture has fewer frames than the mod's.
const Texture* image_of(const Texture& texture, std::size_t i) {
    if (i == 0) {
        return &texture;
    }
    return i <= texture.frames.size() ? &texture.frames[i - 1] : nullptr;
}

}  // namespace

void record_replaced_texture(TextureReplacementState& state, const std::string& name,
                             const Texture& texture, const Texture* disc, std::uint64_t& counter) {
    for (std::size_t i = 0; i <= texture.frames.size(); ++i) {
        const Texture& image = *image_of(texture, i);
        if (image.width == 0 || image.height == 0) {
            continue;
        }
        const Texture* counterpart = disc ? image_of(*disc, i) : nullptr;
        const std::uint64_t hash = texture_content_hash(image);
        // Content equal to the disc's image at the same index was not changed by the mod, so it is
        // not recorded.
        if (counterpart && texture_content_hash(*counterpart) == hash) {
            continue;
        }
        // The disc image's size becomes the floor. Without a usable counterpart the image's own
        // size does, and the cap then leaves it unscaled.
        const bool sized = counterpart && counterpart->width != 0 && counterpart->height != 0;
        state.replaced_textures.try_emplace(
            hash, ReplacedFileTexture{i == 0 ? name : name + "." + std::to_string(i),
                                      sized ? counterpart->width : image.width,
                                      sized ? counterpart->height : image.height});
        // Counts a hash that was already recorded too, so the caller learns that the file holds
        // replaced images even when all of them are repeats.
        ++counter;
    }
}

// Compares a served file with the disc's, descending through archives member by member. `disc` is
// empty when the disc has no counterpart, and everything below is then treated as new.
void scan_replaced_file(TextureReplacementState& state, const std::string& key,
                        std::span<const std::uint8_t> bytes,
                        std::optional<std::span<const std::uint8_t>> disc, int depth,
                        std::uint64_t& counter) {
    // Identical bytes end the descent, so the unchanged members of a modified archive are never
    // decoded.
    if (disc && disc->size() == bytes.size() && std::equal(bytes.begin(), bytes.end(), disc->begin())) {
        return;
    }
    if (ends_with_upper(key, ".TDX")) {
        const std::optional<Texture> texture = decode_tdx_unreplaced(bytes);
        if (!texture) {
            return;
        }
        std::optional<Texture> disc_texture;
        if (disc) {
            disc_texture = decode_tdx_unreplaced(*disc);
        }
        record_replaced_texture(state, "files/" + key, *texture,
                                disc_texture ? &*disc_texture : nullptr, counter);
        return;
    }
    // Placed after the texture case, so a TDX at depth 4 is still measured while an archive there
    // is not opened.
    if (depth >= 4) {
        return;
    }
    std::vector<HogMember> members;
    try {
        members = read_hog_index(bytes);
    } catch (const std::exception&) {
        return;
    }
    std::vector<HogMember> disc_members;
    if (disc) {
        try {
            disc_members = read_hog_index(*disc);
        } catch (const std::exception&) {
            // An unreadable disc archive counts as one without members: the mod's textures are
            // then recorded with their own sizes as floors.
            disc_members.clear();
        }
    }
    for (const HogMember& member : members) {
        const std::string member_key = member_path_upper(key, member.name);
        if (!ends_with_upper(member_key, ".TDX") && !ends_with_upper(member_key, ".HOG")) {
            continue;
        }
        std::optional<std::span<const std::uint8_t>> disc_member;
        for (const HogMember& candidate : disc_members) {
            // Members are paired by name and not by position, so a mod may reorder or add members.
            // The first match is used.
            if (upper_ascii(candidate.name) == upper_ascii(member.name)) {
                disc_member = disc->subspan(static_cast<std::size_t>(candidate.offset),
                                            static_cast<std::size_t>(candidate.size));
                break;
            }
        }
        scan_replaced_file(state, member_key,
                           bytes.subspan(static_cast<std::size_t>(member.offset),
                                         static_cast<std::size_t>(member.size)),
                           disc_member, depth + 1, counter);
    }
}

void measure_replaced_file(std::string_view key, std::span<const std::uint8_t> served,
                           std::span<const std::uint8_t> disc) {
    TextureReplacementState& state = texture_replacement_state();
    const std::lock_guard hold(state.lock);
    // Without a cap nothing is decoded or recorded, so the cap has to be set before a file is
    // served for its textures to count.
    if (state.cap_bytes == 0) {
        return;
    }
    state.refresh();
    std::uint64_t counter = 0;
    scan_replaced_file(state, std::string(key), served, disc, 0, counter);
    if (counter > 0) {
        // Set on success and not cleared here, because an earlier file may already have raised it;
        // refresh() takes it back with the generation.
        state.replaced_textures_exist = true;
    }
}

// Needs the lock held; messages go to the caller for writing. The pixels of `texture` stay as they
// are and the smaller copy is attached as its replacement. The outcome is remembered by key, so a
// repeated image reuses the cached copy, or returns early if it was kept at full size or failed.
void scale_replaced_texture(TextureReplacementState& state, Texture& texture, std::uint64_t hash,
                            std::vector<std::string>& messages) {
    const auto entry = state.replaced_textures.find(hash);
    if (entry == state.replaced_textures.end() || state.cap_bytes == 0) {
        return;
    }
    const std::string key = replaced_file_key(hash, texture);
    if (const auto cached = state.decoded_cache.find(key); cached != state.decoded_cache.end()) {
        texture.replacement = cached->second;
        return;
    }
    if (state.reported.count(key) != 0 || state.kept_sizes.count(key) != 0) {
        return;
    }
    const ReplacedFileTexture& file = entry->second;
    try {
        // Starts from the level's limit and goes lower when the textures in use leave too little
        // room.
        const std::uint32_t side = fit_side_under_cap(
            state, {texture.width, texture.height, file.floor_width, file.floor_height, 0},
            state.level_side);
        const HalvedSize size = halve_to_side(texture.width, texture.height, file.floor_width,
                                              file.floor_height, side);
        if (size.width == texture.width && size.height == texture.height) {
            // No copy is made, but the bytes are noted so that later images are fitted against
            // them. The entry also stops this image from being weighed again until the next level
            // plan.
            state.kept_sizes[key] = chain_bytes(size.width, size.height, 0);
            return;
        }
        Image pixels{texture.width, texture.height, texture.rgba};
        shrink_rgba(pixels, size.width, size.height);
        Texture templ;
        // Only the alpha flag is handed on to the level builder; the rest of the template keeps
        // its defaults.
        templ.alpha = texture.alpha;
        auto smaller = std::make_shared<Texture>(build_texture_levels(pixels, templ));
        if (!texture.raw_alpha.empty()) {
            const auto& plane = texture.raw_alpha.front();
            // Tested before the plane is indexed as width times height texels. The throw is caught
            // below, so the texture stays unscaled and the message names the cause.
            if (plane.size() != std::size_t{texture.width} * texture.height) {
                throw std::runtime_error("raw alpha size");
            }
            // The raw plane holds one byte a texel while the shrinking code takes RGBA, so the
            // plane travels in the alpha channel of a black image: texel 5 goes to byte 23.
            Image alpha{texture.width, texture.height,
                        std::vector<std::uint8_t>(plane.size() * 4, 0)};
            for (std::size_t i = 0; i < plane.size(); ++i) {
                alpha.rgba[i * 4 + 3] = plane[i];
            }
            shrink_rgba(alpha, size.width, size.height);
            const Texture alpha_levels = build_texture_levels(alpha, Texture{});
            // Takes every fourth byte back out, so an 8-byte level of two texels yields a two-byte
            // plane.
            const auto plane_of = [](const std::vector<std::uint8_t>& level) {
                std::vector<std::uint8_t> out(level.size() / 4);
                for (std::size_t i = 0; i < out.size(); ++i) {
                    out[i] = level[i * 4 + 3];
                }
                return out;
            };
            // Level 0 goes in first and the mips follow in order, which leaves raw_alpha with one
            // plane per level.
            smaller->raw_alpha.push_back(plane_of(alpha_levels.rgba));
            for (const auto& level : alpha_levels.mips) {
                smaller->raw_alpha.push_back(plane_of(level));
            }
        }
        // Stored only when colour and alpha are both complete, so an error above leaves no
        // half-built texture in the cache.
        state.decoded_cache[key] = smaller;
        texture.replacement = smaller;
        messages.push_back(file.name + ": " + format_size(texture.width, texture.height) +
                           " drawn at " + format_size(size.width, size.height) +
                           " (scaled by the memory cap)");
    } catch (const std::exception& error) {
        // Marks the key as failed, so the image is neither retried nor reported again until the
        // Mod set changes or the state is reset.
        state.reported.insert(key);
        messages.push_back(file.name + ": not scaled by the memory cap (" + error.what() + ")");
    }
}

}  // namespace tovik::mods
