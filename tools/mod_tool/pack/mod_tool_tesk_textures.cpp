/*
 * Rebuilds a mod's textures as block-compressed DDS files with full mip chains and marks the
 * manifest for the handheld. convert_textures_for_tesk sets wide backgrounds apart, which are at
 * most scaled, and lists the other textures in a shared TextureWork. Threads running
 * convert_textures_worker draw from that list and fill result slots, using convert_image_to_dds
 * for pictures not yet in the right form. The entries must stay unchanged until the threads are
 * joined; then the calling thread alone renames them and puts in the new bytes.
 */
#include "mod_tool_tesk_textures.h"

#include <algorithm>
#include <bit>
#include <exception>
#include <iostream>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "dds_image.h"
#include "mod_priority_move.h"
#include "mod_set.h"
#include "mod_tool_bc_encoder.h"
#include "mod_tool_findings.h"
#include "mod_tool_texture_memory.h"
#include "texture_replacement.h"

namespace tovik::mod_tool {

namespace {

// Rounds down to a power of two but not below 4, the side of a compression block: 100 gives 64, 7
// gives 4, and 3 is raised to 4.
std::uint32_t power_of_two_side(std::uint32_t side) {
    return side < 8 ? 4 : std::bit_floor(side);
}

// A DDS already in the handheld's form: power-of-two sides of at least 4,
// within the limit, with the whole chain down to 1 on the larger side.
bool is_ready_dds(const DdsLevels& dds, int max_size) {
    const std::uint32_t larger = std::max(dds.width, dds.height);
    // The level count must match exactly: for a larger side of 256, bit_width is 9, and the chain
    // from 256 down to 1 has 9 levels.
    return std::has_single_bit(dds.width) && std::has_single_bit(dds.height) && dds.width >= 4 &&
           dds.height >= 4 && larger <= static_cast<std::uint32_t>(max_size) &&
           dds.levels.size() == 1 + static_cast<std::size_t>(std::bit_width(larger) - 1);
}

std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// Lists for each of the m outputs the sources its span covers and their shares, which add up to 1.
// From 3 to 2 an output spans 1.5 sources: the first takes 2/3 of source 0 and 1/3 of source 1,
// the second 1/3 of source 1 and 2/3 of source 2.
std::vector<std::vector<std::pair<std::uint32_t, double>>> box_weights(std::uint32_t n,
                                                                       std::uint32_t m) {
    const double s = static_cast<double>(n) / static_cast<double>(m);
    std::vector<std::vector<std::pair<std::uint32_t, double>>> weights(m);
    for (std::uint32_t i = 0; i < m; ++i) {
        const double lo = i * s;
        const double hi = (i + 1) * s;
        for (std::uint32_t j = static_cast<std::uint32_t>(lo); j < n && j < hi; ++j) {
            const double overlap = std::min(double(j) + 1, hi) - std::max(double(j), lo);
            if (overlap > 0) weights[i].emplace_back(j, overlap / s);
        }
    }
    return weights;
}

// Works across first and then down, so an output pixel costs the sum of its two weight lists and
// not their product.
Image resample_rgba(const Image& picture, std::uint32_t width, std::uint32_t height) {
    if (picture.width == 0 || picture.height == 0 ||
        picture.rgba.size() != std::uint64_t(picture.width) * picture.height * 4 || width == 0 ||
        height == 0)
        throw std::runtime_error("Invalid image to resample");
    if (picture.width == width && picture.height == height) return picture;
    const auto columns = box_weights(picture.width, width);
    const auto rows = box_weights(picture.height, height);
    // Held as double so that values are rounded once, at the end, and not after each pass.
    std::vector<double> across(std::size_t(picture.height) * width * 4, 0.0);
    for (std::uint32_t y = 0; y < picture.height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            for (const auto& [j, w] : columns[x])
                for (int c = 0; c < 4; ++c)
                    across[(std::size_t(y) * width + x) * 4 + c] +=
                        w * picture.rgba[(std::size_t(y) * picture.width + j) * 4 + c];
    Image out;
    out.width = width;
    out.height = height;
    out.rgba.resize(std::size_t(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) {
                double v = 0.0;
                for (const auto& [j, w] : rows[y]) v += w * across[(std::size_t(j) * width + x) * 4 + c];
                out.rgba[(std::size_t(y) * width + x) * 4 + c] =
                    static_cast<std::uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
            }
    return out;
}

ConvertedTexture convert_image_to_dds(const Image& picture, int max_size) {
    if (picture.width == 0 || picture.height == 0 ||
        picture.rgba.size() != std::uint64_t(picture.width) * picture.height * 4)
        throw std::runtime_error("Invalid image to convert");
    std::uint32_t w = power_of_two_side(picture.width);
    std::uint32_t h = power_of_two_side(picture.height);
    // The sides in the loop below stop shrinking at 4, so a smaller limit would keep it running
    // forever.
    const std::uint32_t limit = static_cast<std::uint32_t>(std::max(max_size, 4));
    // Both sides halve together to keep the proportions until one reaches 4: 2048x16 with a limit
    // of 256 goes to 1024x8, 512x4 and 256x4.
    while (w > limit || h > limit) {
        w = std::max<std::uint32_t>(w / 2, 4);
        h = std::max<std::uint32_t>(h / 2, 4);
    }
    const Image top = resample_rgba(picture, w, h);
    // Judged on the resampled picture: a single alpha below 255 selects 16-byte BC3 blocks for the
    // whole chain, otherwise 8-byte BC1 blocks do.
    bool opaque = true;
    for (std::size_t i = 3; i < top.rgba.size(); i += 4) opaque = opaque && top.rgba[i] == 255;
    const std::uint32_t block_bytes = opaque ? 8 : 16;

    BlockTexture texture{w, h, block_bytes, {}};
    texture.levels.push_back(compress_bc(top.rgba, w, h, block_bytes));
    std::vector<std::uint8_t> level = top.rgba;
    std::uint32_t lw = w, lh = h;
    // Each level is made from the one before it, down to 1x1, with the shorter side waiting at 1:
    // 8x4, 4x2, 2x1, 1x1. This is the chain length is_ready_dds asks for.
    while (lw > 1 || lh > 1) {
        level = mods::halve_rgba(level, lw, lh);
        lw = std::max<std::uint32_t>(lw / 2, 1);
        lh = std::max<std::uint32_t>(lh / 2, 1);
        texture.levels.push_back(compress_bc(level, lw, lh, block_bytes));
    }
    return {write_dds(texture), w, h, block_bytes};
}

// Runs on several threads without a lock: fetch_add gives each index to one worker, which writes
// only to the slots of that index, and the entries are only read.
void convert_textures_worker(TextureWork& work) {
    for (;;) {
        const std::uint64_t i = work.next.fetch_add(1);
        if (i >= work.textures.size()) return;
        const PackEntry& entry = (*work.entries)[work.textures[i]];
        try {
            const std::optional<DdsLevels> dds = read_dds_levels(entry.bytes);
            // A DDS already in form is taken over byte for byte, which spares it a second lossy
            // compression.
            if (dds && is_ready_dds(*dds, work.max_size)) {
                work.rgba_bytes[i] = mip_chain_bytes(dds->width, dds->height, 0);
                work.results[i] = {entry.bytes, dds->width, dds->height, dds->block_size};
            } else {
                const Image picture = read_image(entry.bytes);
                work.rgba_bytes[i] = mip_chain_bytes(picture.width, picture.height, 0);
                work.results[i] = convert_image_to_dds(picture, work.max_size);
            }
        } catch (const std::exception& e) {
            // An exception leaving a thread's function would end the program, so its text is kept
            // for the calling thread to raise after the join.
            work.errors[i] = e.what();
        }
    }
}

void convert_textures_for_tesk(std::vector<PackEntry>& entries, const mods::Manifest& manifest,
                               int max_size, const std::string& notes) {
    std::set<std::string> wide;
    for (const auto& [image, files] : manifest.wide)
        for (const std::string& file : files) wide.insert(mods::lower_ascii(file));

    TextureWork work;
    work.entries = &entries;
    work.max_size = max_size;
    std::uint64_t wide_count = 0;
    std::uint64_t scaled = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string name = mods::lower_ascii(entries[i].name);
        if (!wide.contains(name)) {
            if (name.size() >= 9 && name.starts_with("textures/") &&
                (name.ends_with(".png") || name.ends_with(".dds")))
                work.textures.push_back(i);
            continue;
        }
        ++wide_count;
        const ImageInfo info = read_image_info(entries[i].bytes);
        if (info.width > kTeskWideWidth) {
            const Image picture = read_image(entries[i].bytes);
            // Adding half the divisor rounds to the nearest row: 721 rows at twice the target
            // width give 361. A very flat picture still keeps one row.
            const std::uint32_t height = std::max<std::uint32_t>(
                static_cast<std::uint32_t>((std::uint64_t(picture.height) * kTeskWideWidth +
                                            picture.width / 2) /
                                           picture.width),
                1);
            entries[i].bytes = write_png(resample_rgba(picture, kTeskWideWidth, height));
            ++scaled;
        }
    }
    if (wide_count > 0)
        std::cout << "  tesk: " << wide_count
                  << " wide background image(s) kept as PNGs at their aspect (" << scaled
                  << " scaled to " << kTeskWideWidth << " px wide)\n";

    const std::size_t count = work.textures.size();
    // The slots are sized before a thread starts, since resizing them later would move memory the
    // workers write to.
    work.rgba_bytes.assign(count, 0);
    work.results.assign(count, {});
    work.errors.assign(count, {});
    // hardware_concurrency may return 0, hence the floor of 1. The calling thread is one of the k
    // workers, so the loop starts at 1, and without textures it starts no thread.
    const std::size_t k = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), count);
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < k; ++t) {
        try {
            threads.emplace_back(convert_textures_worker, std::ref(work));
        } catch (const std::system_error&) {
            break;  // fewer workers; the calling thread still works
        }
    }
    convert_textures_worker(work);
    for (std::thread& thread : threads) thread.join();

    std::uint64_t rgba_total = 0, block_total = 0, bc1 = 0, resized = 0;
    std::uint32_t largest = 0;
    std::set<std::string> new_names;
    for (std::size_t i = 0; i < count; ++i) {
        PackEntry& entry = entries[work.textures[i]];
        // Errors are met in entry order, so which one is raised does not depend on which worker
        // finished first.
        if (!work.errors[i].empty()) throw std::runtime_error(entry.name + ": " + work.errors[i]);
        const ConvertedTexture& result = work.results[i];
        // Has to read the old bytes before they are replaced below, or no texture would count as
        // resized.
        const ImageInfo source = read_image_info(entry.bytes);
        if (source.width != result.width || source.height != result.height) ++resized;
        const std::string name = entry.name.substr(0, entry.name.size() - 4) + ".dds";
        if (!new_names.insert(mods::lower_ascii(name)).second)
            throw std::runtime_error(name + ": the folder holds this texture as both .png and .dds");
        entry.name = name;
        entry.bytes = result.bytes;
        rgba_total += work.rgba_bytes[i];
        // The 128 bytes are the magic number and standard header of a DDS file, kept out of the
        // total.
        block_total += result.bytes.size() - 128;
        if (result.block_bytes == 8) ++bc1;
        largest = std::max({largest, result.width, result.height});
    }

    PackEntry& manifest_entry = manifest_entry_of(entries);
    // Starts from the entry's current text and not from `manifest`, so edits made to that entry
    // before this call are kept.
    std::string text = mods::set_manifest_key(text_of(manifest_entry.bytes), "platform", "tesk");
    if (!manifest.notes.contains("tesk")) {
        std::vector<std::string> list;
        // The texture part is left out only when there are no textures and the caller passed
        // notes, so the value has at least one part.
        if (count > 0 || notes.empty())
            list.push_back(std::to_string(count) +
                           " textures as BC1/BC3 (DXT1/DXT5) with mips, power-of-two, at most " +
                           std::to_string(max_size) + " px a side (" + format_megabytes(block_total) + ")");
        if (!notes.empty()) list.push_back(notes);
        std::string value = "packed by tovik_mod_tool pack --platform tesk: ";
        for (std::size_t i = 0; i < list.size(); ++i) value += (i ? "; " : "") + list[i];
        text = mods::set_manifest_key(text, "notes.tesk", value);
    }
    manifest_entry.bytes.assign(text.begin(), text.end());

    std::cout << "  tesk: " << count << " texture(s) converted (" << bc1 << " BC1, " << count - bc1
              << " BC3; " << resized << " resized; largest side " << largest
              << " px): " << format_megabytes(rgba_total) << " as RGBA8 with mips -> "
              << format_megabytes(block_total) << " of blocks\n";
    std::cout.flush();
}

}  // namespace tovik::mod_tool
