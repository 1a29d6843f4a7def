/*
 * Swaps a game texture for a replacement image found in the active Mod set, decoding it to a full
 * mip chain and halving it where the memory cap asks for it. prepare_level_textures decodes a
 * level's images ahead on several threads and parks the results in pre_decoded; replace_texture
 * later takes them from there, or decodes on the spot, and moves them to decoded_cache. Both share
 * one TextureReplacementState behind its lock, which is released while images are decoded. Keys in
 * in_progress mark that work, and generation_seen tells whether the result still belongs to the
 * current state when the lock is taken again.
 */
#include "texture_replacement.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <thread>

#include "dds_image.h"
#include "image_files.h"
#include "mod_set.h"
#include "texture_memory_cap.h"

namespace tovik::mods {

namespace {

// Writes the gathered lines once the state's lock is released.
void write_messages(const std::vector<std::string>& messages) {
    for (const std::string& line : messages) {
        mods_log(line);
    }
}

// Counts the levels down to and including 1x1, the shorter side staying at 1: 8x2, 4x1, 2x1, 1x1
// gives 4. decode_replacement compares this with a DDS file's level count to tell whether its mip
// chain is complete.
std::uint32_t chain_length(std::uint32_t width, std::uint32_t height) {
    std::uint32_t levels = 1;
    while (width > 1 || height > 1) {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        ++levels;
    }
    return levels;
}

// The braces fill ReplacementJob by position, so the order here must follow its fields. The size
// of the texture being replaced becomes the floor below which the image is not halved.
ReplacementJob job_for(const ReplacementSource& source, const Texture& texture) {
    return ReplacementJob{source.cache_key,  source.file,   texture.alpha, !texture.raw_alpha.empty(),
                          texture.width,     texture.height};
}

// Reads replaced_textures_exist, so the caller holds the state's lock. That flag counts even when
// the set has no entries, because textures of replaced files may still have to be scaled.
bool sets_may_replace(const TextureReplacementState& state, const ModSet& set) {
    return !set.texture_entries.empty() || !set.hash_entries.empty() ||
           state.replaced_textures_exist;
}

// Takes the state's lock itself, and only when the set's own entries don't settle the answer. Call
// it before locking the state.
bool replacement_possible(const ModSet& set) {
    if (!set.texture_entries.empty() || !set.hash_entries.empty()) {
        return true;
    }
    TextureReplacementState& state = texture_replacement_state();
    const std::lock_guard hold(state.lock);
    return sets_may_replace(state, set);
}

}  // namespace

std::string format_size(std::uint32_t width, std::uint32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// Both sides are halved together, and a step that would take either one under its floor is not
// made, so the result can stay above the requested side. With 1024x512, floor 256x256 and side
// 128, the first step gives 512x256; the next would give 256x128, whose height is under the floor,
// so 512x256 is returned. Side 0 means no limit.
HalvedSize halve_to_side(std::uint32_t width, std::uint32_t height, std::uint32_t floor_width,
                         std::uint32_t floor_height, std::uint32_t side) {
    if (side == 0) {
        return {width, height};
    }
    while ((width > side || height > side) && (width > 1 || height > 1)) {
        const std::uint32_t w = std::max(1u, width / 2);
        const std::uint32_t h = std::max(1u, height / 2);
        if (w < floor_width || h < floor_height) {
            break;
        }
        width = w;
        height = h;
    }
    return {width, height};
}

// Averages each 2x2 block of pixels per channel. An odd last row or column is left out when the
// side is longer than 1: width 5 gives 2, made from columns 0 to 3.
std::vector<std::uint8_t> halve_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                     std::uint32_t height) {
    if (width == 0 || height == 0 || rgba.size() != std::size_t{width} * height * 4) {
        throw std::invalid_argument("Invalid replacement image");
    }
    const std::uint32_t w = std::max(1u, width / 2);
    const std::uint32_t h = std::max(1u, height / 2);
    std::vector<std::uint8_t> out(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::size_t row0 = std::size_t{2} * y;
        // Clamping matters for a side of 1, where there is no second row or column: the single one
        // is then counted twice instead of reading past the image.
        const std::size_t row1 = std::min<std::size_t>(row0 + 1, height - 1);
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t col0 = std::size_t{2} * x;
            const std::size_t col1 = std::min<std::size_t>(col0 + 1, width - 1);
            for (std::size_t c = 0; c < 4; ++c) {
                const unsigned sum = rgba[(row0 * width + col0) * 4 + c] +
                                     rgba[(row0 * width + col1) * 4 + c] +
                                     rgba[(row1 * width + col0) * 4 + c] +
                                     rgba[(row1 * width + col1) * 4 + c];
                // Adding 2 rounds to nearest with halves up: a sum of 7 gives 9 / 4 = 2. The
                // largest sum, 1020, gives 255, so the cast loses nothing.
                out[(std::size_t{y} * w + x) * 4 + c] = static_cast<std::uint8_t>((sum + 2) / 4);
            }
        }
    }
    return out;
}

// The target must be a size the repeated halving reaches, as halve_to_side returns. Otherwise the
// loop passes it and throws: 6x6 asked for 4x4 becomes 3x3, which is no longer larger on either
// side and still not equal. The image has by then already been changed.
void shrink_rgba(Image& image, std::uint32_t width, std::uint32_t height) {
    while (image.width != width || image.height != height) {
        if (image.width <= width && image.height <= height) {
            throw std::invalid_argument("Image size " + format_size(width, height) +
                                        " is not on the halving chain of " +
                                        format_size(image.width, image.height) + ".");
        }
        image.rgba = halve_rgba(image.rgba, image.width, image.height);
        image.width = std::max(1u, image.width / 2);
        image.height = std::max(1u, image.height / 2);
    }
}

// Only two things are taken from templ: its alpha flag, and whether it has raw alpha planes. Sizes
// and pixels come from the image, which must hold exactly width * height * 4 bytes.
Texture build_texture_levels(const Image& image, const Texture& templ) {
    if (image.width == 0 || image.height == 0 ||
        image.rgba.size() != std::size_t{image.width} * image.height * 4) {
        throw std::runtime_error("Invalid replacement image");
    }
    Texture texture;
    texture.width = image.width;
    texture.height = image.height;
    texture.alpha = templ.alpha;
    texture.rgba = image.rgba;
    std::uint32_t w = image.width;
    std::uint32_t h = image.height;
    while (w > 1 || h > 1) {
        // Each level is made from the one before it. The reference may point into mips, so the
        // next level is finished before push_back, which can move the vector's elements.
        const std::vector<std::uint8_t>& last = texture.mips.empty() ? texture.rgba : texture.mips.back();
        std::vector<std::uint8_t> next = halve_rgba(last, w, h);
        texture.mips.push_back(std::move(next));
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    // Index 0 is the plane of the full-size image and index i + 1 that of mips[i], so there is one
    // plane more than there are mips.
    if (!templ.raw_alpha.empty()) {
        const auto plane_of = [](const std::vector<std::uint8_t>& level) {
            std::vector<std::uint8_t> plane(level.size() / 4);
            for (std::size_t i = 0; i < plane.size(); ++i) {
                // Maps alpha from 0..255 to 0..128, rounding up: 255 gives 128, 127 gives 64, 1
                // gives 1 and 0 stays 0.
                plane[i] = static_cast<std::uint8_t>((level[i * 4 + 3] + 1) / 2);
            }
            return plane;
        };
        texture.raw_alpha.push_back(plane_of(texture.rgba));
        for (const auto& level : texture.mips) {
            texture.raw_alpha.push_back(plane_of(level));
        }
    }
    return texture;
}

// Exceptions from reading or decoding become result.error. This matters to both callers: one
// escaping from a worker thread would end the process, and one passing through replace_texture
// would leave its key in in_progress with other threads waiting on it.
DecodedReplacement decode_replacement(const ReplacementJob& job, std::uint32_t side) {
    DecodedReplacement result;
    try {
        Texture templ;
        templ.alpha = job.alpha;
        if (job.raw) {
            // An empty plane is enough, since build_texture_levels only asks whether the list is
            // empty.
            templ.raw_alpha.emplace_back();
        }
        const std::vector<std::uint8_t> bytes = read_image_bytes(job.file);
        constexpr std::uint8_t dds_magic[] = {'D', 'D', 'S', ' '};
        const bool dds = bytes.size() >= 4 && std::equal(dds_magic, dds_magic + 4, bytes.begin());
        // A DDS file with a complete chain keeps its compressed blocks, so it is neither unpacked
        // nor filtered again. Raw jobs can't go this way because their alpha planes are computed
        // from RGBA pixels. An incomplete chain, or a file read_dds_levels gives nothing for,
        // falls through to read_image.
        if (!job.raw && dds) {
            const std::optional<DdsLevels> levels = read_dds_levels(bytes);
            if (levels && levels->levels.size() == chain_length(levels->width, levels->height)) {
                const HalvedSize size = halve_to_side(levels->width, levels->height,
                                                      job.floor_width, job.floor_height, side);
                std::size_t first = 0;
                // Scaling here only means skipping the largest levels. Shifting matches repeated
                // halving, so the size from halve_to_side is always met on the chain: 1024x1024
                // reduced to 256x256 gives first = 2, and 9 of the 11 levels are kept.
                while (std::max(1u, levels->width >> first) != size.width ||
                       std::max(1u, levels->height >> first) != size.height) {
                    ++first;
                }
                auto texture = std::make_shared<Texture>();
                texture->width = size.width;
                texture->height = size.height;
                texture->alpha = job.alpha;
                texture->block_size = levels->block_size;
                for (std::size_t i = first; i < levels->levels.size(); ++i) {
                    texture->block_compressed_levels.emplace_back(levels->levels[i].begin(),
                                                                  levels->levels[i].end());
                }
                if (first > 0) {
                    result.scaled_from_width = levels->width;
                    result.scaled_from_height = levels->height;
                }
                result.texture = std::move(texture);
                return result;
            }
        }
        Image image = read_image(bytes);
        const HalvedSize size =
            halve_to_side(image.width, image.height, job.floor_width, job.floor_height, side);
        if (size.width != image.width || size.height != image.height) {
            result.scaled_from_width = image.width;
            result.scaled_from_height = image.height;
            shrink_rgba(image, size.width, size.height);
        }
        result.texture = std::make_shared<Texture>(build_texture_levels(image, templ));
    } catch (const std::exception& error) {
        // The scaled_from fields may already be set when shrinking or building throws, so the
        // result is reset to carry nothing but the error.
        result = DecodedReplacement{};
        result.error = error.what();
    } catch (...) {
        result = DecodedReplacement{};
        result.error = "Unknown error while decoding the replacement.";
    }
    return result;
}

// Runs on several threads at once. fetch_add hands each index to one of them, and each result goes
// to its own slot of a vector sized beforehand, so the results need no lock.
void decode_worker(const std::vector<ReplacementJob>& jobs, std::vector<DecodedReplacement>& results,
                   std::uint32_t side, std::atomic<std::size_t>& next) {
    for (;;) {
        const std::size_t index = next.fetch_add(1);
        if (index >= jobs.size()) {
            return;
        }
        results[index] = decode_replacement(jobs[index], side);
    }
}

// Takes the lock twice: once to choose the size, once to record the texture in live_images. The
// slow shrinking and mip building happen between the two, so the caller must not hold the lock.
// With no cap the texture is built at full size and not recorded.
std::shared_ptr<const Texture> capped_image_texture(const Image& image, const Texture& templ) {
    TextureReplacementState& state = texture_replacement_state();
    HalvedSize size{image.width, image.height};
    {
        const std::lock_guard hold(state.lock);
        if (state.cap_bytes == 0) {
            return std::make_shared<const Texture>(build_texture_levels(image, templ));
        }
        state.refresh();
        // The trailing 0 marks the image as RGBA8, which is what build_texture_levels produces.
        // The floor is at least 1 even when the template has no size.
        const ImageFootprint footprint{image.width, image.height, std::max(1u, templ.width),
                                       std::max(1u, templ.height), 0};
        const std::uint32_t side = fit_side_under_cap(state, footprint, state.level_side);
        size = halve_to_side(image.width, image.height, footprint.floor_width,
                             footprint.floor_height, side);
    }
    std::shared_ptr<const Texture> texture;
    if (size.width == image.width && size.height == image.height) {
        texture = std::make_shared<const Texture>(build_texture_levels(image, templ));
    } else {
        Image smaller = image;
        shrink_rgba(smaller, size.width, size.height);
        texture = std::make_shared<const Texture>(build_texture_levels(smaller, templ));
        mods_log("model image " + format_size(image.width, image.height) + " drawn at " +
                 format_size(size.width, size.height) + " (scaled by the memory cap)");
    }
    const std::lock_guard hold(state.lock);
    state.live_images.push_back(texture);
    return texture;
}

// Leaves its result in texture.replacement; returning without setting it means the texture's own
// image stays in use. Messages are gathered while the lock is held and written after it is
// released.
void replace_texture(Texture& texture) {
    if (texture_replacement_suppressed()) {
        return;
    }
    const ModSet* set = active_mod_set();
    if (set == nullptr || texture.width == 0 || texture.height == 0) {
        return;
    }
    const std::uint64_t hash = texture_content_hash(texture);
    std::vector<std::string> messages;
    {
        TextureReplacementState& state = texture_replacement_state();
        std::unique_lock hold(state.lock);
        state.refresh();
        if (!sets_may_replace(state, *set)) {
            return;
        }
        const std::optional<ReplacementSource> source = find_replacement(state, *set, texture, hash);
        if (!source) {
            // No replacement image matches, but the texture may come from a file a Mod replaced as
            // a whole, and such textures can be shrunk too.
            if (state.replaced_textures_exist) {
                scale_replaced_texture(state, texture, hash, messages);
                hold.unlock();
                write_messages(messages);
            }
            return;
        }
        const std::string& key = source->cache_key;
        // Another thread may be decoding the same key. Waiting for it avoids a second decode, and
        // the checks below then find its outcome in reported, decoded_cache or pre_decoded.
        state.decoded_signal.wait(hold, [&] { return state.in_progress.count(key) == 0; });
        if (state.reported.count(key) != 0) {
            return;
        }
        if (const auto cached = state.decoded_cache.find(key); cached != state.decoded_cache.end()) {
            texture.replacement = cached->second;
            return;
        }
        DecodedReplacement result;
        // Prepared results may also hold an error. It is reported further down, when a texture
        // first asks for the image, just like a failure decoded here.
        if (const auto ready = state.pre_decoded.find(key); ready != state.pre_decoded.end()) {
            result = std::move(ready->second);
            state.pre_decoded.erase(ready);
            state.pending.erase(key);
        } else {
            ReplacementJob job = job_for(*source, texture);
            if (const auto queued = state.pending.find(key); queued != state.pending.end()) {
                job = std::move(queued->second);
                state.pending.erase(queued);
            }
            // Generation, side and cap are copied while the lock is held, since the state can
            // change once it is released. Inserting the key first makes other threads wanting this
            // image wait.
            const std::uint64_t generation = state.generation_seen;
            std::uint32_t side = state.level_side;
            const std::uint64_t cap = state.cap_bytes;
            state.in_progress.insert(key);
            hold.unlock();
            if (cap != 0) {
                side = side_for_image_file(state, job, side);
            }
            result = decode_replacement(job, side);
            hold.lock();
            // The state moved on during decoding, so the result is dropped and an image chosen
            // under the earlier generation does not enter the cache.
            if (state.generation_seen != generation) {
                return;
            }
            state.in_progress.erase(key);
            // All waiters share one signal whatever key they wait for, so all are woken and each
            // checks its own key.
            state.decoded_signal.notify_all();
        }
        const std::string mod_name = source->mod ? source->mod->name : std::string();
        if (result.texture) {
            state.decoded_cache[key] = result.texture;
            texture.replacement = result.texture;
            std::string line = source->display_name + " <- " + mod_name + " (" +
                               format_size(texture.width, texture.height) + " -> " +
                               format_size(result.texture->width, result.texture->height);
            // Gives a line such as "NAME <- Mod (64x64 -> 512x512, scaled from 2048x2048 by the
            // memory cap)". It is written when the image enters the cache, not for later textures
            // served from there.
            if (result.scaled_from_width != 0) {
                line += ", scaled from " +
                        format_size(result.scaled_from_width, result.scaled_from_height) +
                        " by the memory cap";
            }
            messages.push_back(line + ")");
        } else {
            // A key in reported returns early next time, so a bad file is neither decoded nor
            // logged again for each texture that uses it.
            state.reported.insert(key);
            messages.push_back(source->display_name + " from " + mod_name + " not used (" +
                               result.error + "); the original is drawn");
        }
    }
    write_messages(messages);
}

// Touches no texture itself: the results wait in pre_decoded until replace_texture asks for them.
// The call returns once all decoding is done.
void prepare_level_textures(std::span<Texture* const> textures) {
    const ModSet* set = active_mod_set();
    if (set == nullptr || !replacement_possible(*set)) {
        return;
    }
    TextureReplacementState& state = texture_replacement_state();
    std::uint64_t cap = 0;
    {
        const std::lock_guard hold(state.lock);
        cap = state.cap_bytes;
    }
    std::uint64_t planned = 0;
    if (cap != 0 && !plan_level_textures(state, *set, textures, planned)) {
        return;
    }
    std::vector<ReplacementJob> jobs;
    std::uint64_t generation = 0;
    std::uint32_t side = 0;
    {
        const std::lock_guard hold(state.lock);
        state.refresh();
        // The side was planned under the generation in planned. If refresh has moved past it, that
        // plan no longer applies and nothing is decoded ahead.
        if (cap != 0 && state.generation_seen != planned) {
            return;
        }
        std::set<std::string, std::less<>> collected;
        const auto collect = [&](const Texture& image) {
            if (image.width == 0 || image.height == 0) {
                return;
            }
            const auto source =
                find_replacement(state, *set, image, texture_content_hash(image));
            if (!source) {
                return;
            }
            const std::string& key = source->cache_key;
            // Skips keys already finished, failed, being decoded or waiting in pre_decoded, and
            // those collected earlier in this pass, so textures sharing an image give one job.
            if (state.decoded_cache.count(key) != 0 || state.reported.count(key) != 0 ||
                state.in_progress.count(key) != 0 || state.pre_decoded.count(key) != 0 ||
                !collected.insert(key).second) {
                return;
            }
            const auto queued = state.pending.find(key);
            jobs.push_back(queued != state.pending.end() ? queued->second : job_for(*source, image));
        };
        for_each_level_image(textures, collect);
        // Marked before the lock is released, so replace_texture on another thread waits for these
        // keys instead of decoding them as well.
        for (const ReplacementJob& job : jobs) {
            state.in_progress.insert(job.cache_key);
        }
        generation = state.generation_seen;
        side = state.level_side;
    }
    if (jobs.empty()) {
        return;
    }

    std::vector<DecodedReplacement> results(jobs.size());
    std::atomic<std::size_t> next{0};
    const unsigned hardware = std::thread::hardware_concurrency();
    // This thread works too, so one job fewer than the total is the most that needs helpers: 8
    // hardware threads and 3 jobs give 2. hardware_concurrency may return 0, which gives none. The
    // subtraction can't wrap because an empty job list has already returned.
    const std::size_t extra = std::min<std::size_t>(hardware < 2 ? 0 : hardware - 1, jobs.size() - 1);
    std::vector<std::thread> workers;
    workers.reserve(extra);
    for (std::size_t i = 0; i < extra; ++i) {
        try {
            workers.emplace_back(decode_worker, std::cref(jobs), std::ref(results), side,
                                 std::ref(next));
        } catch (const std::system_error&) {
            break;  // fewer workers; the ones started and this thread do the rest
        }
    }
    decode_worker(jobs, results, side, next);
    // The workers hold references to jobs, results and next, which are locals here, so they must
    // be joined before those are read or go out of scope.
    for (std::thread& worker : workers) {
        worker.join();
    }

    const std::lock_guard hold(state.lock);
    // Results are kept only if the generation is the one the jobs were collected under. Failed
    // ones are stored too, leaving the reporting to replace_texture. Waiters are woken in either
    // case so that they check their keys again.
    if (state.generation_seen == generation) {
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            state.in_progress.erase(jobs[i].cache_key);
            state.pre_decoded[jobs[i].cache_key] = std::move(results[i]);
        }
    }
    state.decoded_signal.notify_all();
}

}  // namespace tovik::mods
