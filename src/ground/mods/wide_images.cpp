/*
 * Loads the pictures that the active mod set has for a named background, picks one for a given
 * screen and works out where it goes. wide_images looks the entry up and returns its list from a
 * process-wide cache, which a lock guards and a new mod set generation empties. Choosing and
 * placing are plain arithmetic on sizes and touch no shared state. A caller passes the list to
 * best_wide_image, then the chosen picture's size to wide_image_placement.
 */
#include "wide_images.h"

#include <cmath>
#include <map>
#include <mutex>

#include "image_files.h"
#include "mod_set.h"
#include "texture_replacement.h"

namespace tovik::mods {

namespace {

struct WideImageCache {
    std::mutex lock;
    // The mod set generation that the lists belong to; wide_images drops them all when the current
    // one differs.
    std::uint64_t generation = ~std::uint64_t{0};
    std::map<std::string, std::shared_ptr<const std::vector<WideImage>>, std::less<>> images;
};

WideImageCache& wide_image_cache() {
    static WideImageCache cache;
    return cache;
}

// Cross-multiplied in 64 bits, so there is no rounding or overflow: 640x480 compares 1920 < 1920
// and is not wider, 854x480 compares 1920 < 2562 and is.
bool wider_than_four_by_three(std::uint32_t width, std::uint32_t height) {
    return height != 0 && std::uint64_t{4} * height < std::uint64_t{3} * width;
}

std::vector<WideImage> build_wide_images(const WideEntry& entry) {
    std::vector<WideImage> built;
    const std::string mod_name = entry.mod ? entry.mod->name : std::string();
    for (const std::filesystem::path& file : entry.images) {
        const std::filesystem::path relative =
            entry.mod ? file.lexically_relative(entry.mod->root) : file;
        const std::u8string relative_utf8 = relative.u8string();
        const std::string display = "wide." + entry.name + " " + mod_name + "/" +
                                    forward_slashes(std::string(relative_utf8.begin(),
                                                                relative_utf8.end()));
        // The try is inside the loop, so a file that fails is left out while the others still make
        // the list.
        try {
            const Image image = load_image_file(file);
            Texture templ;
            // The template only sets the floor for scaling: a 1920x1080 image may be halved but
            // not below 640x448, while a 320x200 image keeps its own size.
            templ.width = std::min(image.width, 640u);
            templ.height = std::min(image.height, 448u);
            std::shared_ptr<const Texture> texture = capped_image_texture(image, templ);
            mods_log(display + ": " + format_size(image.width, image.height) +
                     (wider_than_four_by_three(image.width, image.height)
                          ? ""
                          : " (not wider than 4:3: never drawn)"));
            built.push_back({std::move(texture), image.width, image.height});
        } catch (const std::exception& error) {
            mods_log(display + ": not used (" + error.what() + ")");
        }
    }
    return built;
}

}  // namespace

std::shared_ptr<const std::vector<WideImage>> wide_images(std::string_view name) {
    const ModSet* set = active_mod_set();
    const WideEntry* entry = set ? set->wide_entry(name) : nullptr;
    if (entry == nullptr) {
        return {};
    }
    WideImageCache& cache = wide_image_cache();
    // Held through the decoding as well, so two threads that ask for the same background do not
    // both decode it.
    const std::lock_guard hold(cache.lock);
    const std::uint64_t generation = mod_set_generation();
    if (cache.generation != generation) {
        cache.images.clear();
        cache.generation = generation;
    }
    auto& slot = cache.images[entry->name];
    // A background whose files all failed gets an empty list, not a null one, so it is not tried
    // again before the generation changes.
    if (!slot) {
        slot = std::make_shared<const std::vector<WideImage>>(build_wide_images(*entry));
    }
    return slot;
}

const WideImage* best_wide_image(std::span<const WideImage> images, std::uint32_t screen_width,
                                 std::uint32_t screen_height) {
    if (screen_width == 0 || screen_height == 0 ||
        std::uint64_t{3} * screen_width <= std::uint64_t{4} * screen_height) {
        return nullptr;
    }
    // Logarithms compare aspects by ratio: for a 2:1 screen, images of 3:2 and 8:3 are equally far
    // off, each by a factor of 4/3.
    const double target = std::log(static_cast<double>(screen_width) / screen_height);
    const WideImage* chosen = nullptr;
    double best = 0;
    for (const WideImage& image : images) {
        if (!image.texture || image.width == 0 || image.height == 0 ||
            !wider_than_four_by_three(image.width, image.height)) {
            continue;
        }
        const double d =
            std::fabs(std::log(static_cast<double>(image.width) / image.height) - target);
        // The 1e-9 margin treats distances that differ only by rounding as equal, and the wider
        // image then wins, whatever the list order.
        const bool closer = chosen == nullptr || d < best - 1e-9;
        const bool as_close_and_wider =
            chosen != nullptr && d <= best + 1e-9 &&
            std::uint64_t{image.width} * chosen->height > std::uint64_t{chosen->width} * image.height;
        if (closer || as_close_and_wider) {
            chosen = &image;
            best = d;
        }
    }
    return chosen;
}

WidePlacement wide_image_placement(std::uint32_t image_width, std::uint32_t image_height,
                                   std::uint32_t screen_width, std::uint32_t screen_height) {
    if (image_width == 0 || image_height == 0 || screen_width == 0 || screen_height == 0) {
        return {};
    }
    WidePlacement placement;
    // Fits the height and lets the width follow: a 2560x1080 image on a 1920x1080 screen stays
    // 2560 wide with left at -320, so both sides are cropped evenly.
    placement.width = static_cast<double>(image_width) * screen_height / image_height;
    placement.height = screen_height;
    placement.left = (screen_width - placement.width) * 0.5;
    placement.top = 0;
    return placement;
}

}  // namespace tovik::mods
