/*
 * Turns the recorded image footprints into a table of memory use per level, with the size limit
 * the Tesk's cap would force on each. Every row adds the level's own images to the common ones
 * stored under the empty key, and choose_texture_side plans the scaling for that sum. Front-end
 * screens are reduced to a single row for the heaviest. Printing a row also files its warning or
 * note, so the report both writes text and changes the counts.
 */
#include "mod_tool_texture_memory.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace tovik::mod_tool {

namespace {

// This pool and the next serve only the percentage columns; the scaling is planned against
// tesk_texture_cap.
constexpr std::uint64_t kCdramBytes = 134217728;
constexpr std::uint64_t kRamBytes = 536870912;
// The slash matters: only FRONTEND/<screen> keys count as screens, while a plain FRONTEND key gets
// a row of its own.
constexpr std::string_view kFrontendPrefix = "FRONTEND/";

// `name` is what the table prints and `key` what is looked up in the record. They differ for the
// front end's row, which shows FRONTEND* but holds the heaviest screen's key.
struct Row {
    std::string name;
    std::string key;
};

// An empty key returns the common images alone, which also keeps them from being added twice.
std::vector<TextureFootprint> row_images(const TextureMemoryRecord& record,
                                         const std::vector<TextureFootprint>& common,
                                         std::string_view key) {
    std::vector<TextureFootprint> images = common;
    if (!key.empty()) {
        const auto found = record.levels.find(key);
        if (found != record.levels.end()) {
            images.insert(images.end(), found->second.begin(), found->second.end());
        }
    }
    return images;
}

// Rounds up, so a pool that is used at all never shows 0%: one byte gives 1%, and half the pool
// exactly gives 50%.
std::string percent_of(std::uint64_t bytes, std::uint64_t pool) {
    return std::to_string((bytes * 100 + pool - 1) / pool) + "%";
}

// Used for the heading lines, whose cells are all text. The format must take exactly six strings,
// and a line past 255 characters is cut by snprintf.
void print_line(std::ostream& out, const char* format, const std::string& a, const std::string& b,
                const std::string& c, const std::string& d, const std::string& e,
                const std::string& f) {
    char line[256];
    std::snprintf(line, sizeof line, format, a.c_str(), b.c_str(), c.c_str(), d.c_str(), e.c_str(),
                  f.c_str());
    out << line;
}

void print_row(const TextureMemoryRecord& record, const std::vector<TextureFootprint>& common,
               const Row& row, ValidateCounts& counts) {
    const std::vector<TextureFootprint> images = row_images(record, common, row.key);
    // The plan has three outcomes: it doesn't fit even at the originals' sizes, it fits with a
    // side limit, or it fits at full size with side 0. `fits` must be tested first, as the side is
    // only meaningful when it is true.
    const mods::SidePlan plan = mods::choose_texture_side(images, tesk_texture_cap);
    std::string tesk;
    if (!plan.fits) {
        tesk = "originals' sizes: " + format_megabytes(plan.scaled_bytes);
    } else if (plan.side != 0) {
        tesk = "at most " + std::to_string(plan.side) + " px: " + format_megabytes(plan.scaled_bytes);
    } else {
        tesk = "full size: " + format_megabytes(plan.scaled_bytes);
    }
    char line[256];
    std::snprintf(line, sizeof line, "  %-12s %7zu %11s  %-30s %8s %8s\n", row.name.c_str(),
                  images.size(), format_megabytes(plan.full_bytes).c_str(), tesk.c_str(),
                  percent_of(plan.scaled_bytes, kCdramBytes).c_str(),
                  percent_of(plan.scaled_bytes, kRamBytes).c_str());
    report_stream(counts) << line;
    const std::string name = row.key.empty() ? "the images" : row.key + "'s images";
    // At most one finding per row: a warning when the cap can't be met, a note when images get
    // scaled, and nothing at full size.
    if (!plan.fits) {
        report_warning(counts, name + " take " + format_megabytes(plan.scaled_bytes) +
                                   " on the Tesk even at their originals' sizes, over its 64 MB cap");
    } else if (plan.side != 0) {
        report_note(counts, name + " are scaled on the Tesk to at most " +
                                std::to_string(plan.side) + " px a side (" +
                                format_megabytes(plan.full_bytes) + " at full size)");
    }
}

}  // namespace

std::uint64_t mip_chain_bytes(std::uint32_t width, std::uint32_t height,
                              std::uint32_t block_bytes) {
    // Asks for the chain at side 0, the value that stands for unscaled. The 1x1 original is a
    // filler for a size this caller doesn't have.
    return mods::scaled_chain_bytes({width, height, 1, 1, block_bytes}, 0);
}

void print_texture_memory_report(const TextureMemoryRecord& record, std::uint64_t model_images,
                                 std::uint64_t model_image_bytes, ValidateCounts& counts) {
    std::ostream& out = report_stream(counts);
    if (!record.largest.empty()) {
        out << "Texture memory per level (RGBA8 with mips as uploaded; COMMON and by-hash images "
               "count in every level):\n";
        const char* heading = "  %-12s %7s %11s  %-30s %8s %8s\n";
        print_line(out, heading, "level", "images", "PC (no cap)", "Tesk (64 MB cap)", "CDRAM",
                   "RAM");
        print_line(out, heading, "", "", "", "", "128 MB", "512 MB");

        // The empty key holds the images that count in every level. It may be missing, and the
        // common list is then empty.
        const auto common_found = record.levels.find(std::string_view());
        const std::vector<TextureFootprint> common =
            common_found != record.levels.end() ? common_found->second
                                                : std::vector<TextureFootprint>{};
        std::vector<Row> rows;
        std::string heaviest;
        std::uint64_t heaviest_bytes = 0;
        std::uint64_t screens = 0;
        for (const auto& [key, list] : record.levels) {
            if (key.empty()) continue;
            if (key.starts_with(kFrontendPrefix)) {
                const mods::SidePlan plan =
                    mods::choose_texture_side(row_images(record, common, key), tesk_texture_cap);
                // The test for the first screen lets it be chosen even if its plan is 0 bytes, so
                // `heaviest` is set whenever `screens` isn't zero; the substr below relies on
                // that. On a tie the earlier key stays.
                if (screens == 0 || plan.scaled_bytes > heaviest_bytes) {
                    heaviest = key;
                    heaviest_bytes = plan.scaled_bytes;
                }
                ++screens;
            } else {
                rows.push_back({key, key});
            }
        }
        if (screens != 0) rows.push_back({"FRONTEND*", heaviest});
        // Reached when the record holds only common images; the empty key then makes a single row
        // of just those.
        if (rows.empty()) rows.push_back({"(any level)", ""});
        for (const Row& row : rows) print_row(record, common, row, counts);
        if (screens != 0) {
            out << "  * the front end's largest of " << screens
                << " screen(s): " << heaviest.substr(kFrontendPrefix.size())
                << " (the menus decode a screen's images when it opens; the cap there is a running "
                   "total)\n";
        }

        std::vector<LargestImage> largest = record.largest;
        // With fewer than five images the count shrinks, which keeps partial_sort's middle
        // iterator inside the vector. Only the first `shown` places are sorted, and images of
        // equal size come in no fixed order.
        const std::size_t shown = std::min<std::size_t>(5, largest.size());
        std::partial_sort(largest.begin(), largest.begin() + static_cast<std::ptrdiff_t>(shown),
                          largest.end(), [](const LargestImage& a, const LargestImage& b) {
                              return a.bytes > b.bytes;
                          });
        out << "Largest images:\n";
        for (std::size_t i = 0; i < shown; ++i) {
            out << "  " << largest[i].label << ": " << largest[i].width << 'x' << largest[i].height
                << ", " << format_megabytes(largest[i].bytes) << '\n';
        }
    }
    // Stands outside the table's condition, so the model images are reported even when no texture
    // was recorded.
    if (model_images != 0) {
        out << "Model images (glTF materials; not in the table: under a texture memory cap they "
               "are halved by the running total, never below the part's original texture): "
            << model_images << ", " << format_megabytes(model_image_bytes) << '\n';
    }
}

}  // namespace tovik::mod_tool
