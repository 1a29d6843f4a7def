/*
 * Checks replacement images by decoding them and comparing their size with the renderers' limits
 * and with the disc frame they replace. check_texture_image does this for one entry:
 * parse_texture_key splits its key, DiscTextureSizes finds the original's size, and an image that
 * passes is stored in the TextureMemoryRecord. Problems go to the shared ValidateCounts as errors
 * or warnings. The size lookup keeps one archive in memory, so it is cheap only while entries of
 * the same archive follow one another. Wide backgrounds get the same decoding and limit checks but
 * are not recorded.
 */
#include "mod_tool_texture_checks.h"

#include <exception>
#include <ostream>
#include <stdexcept>

#include "dds_image.h"
#include "image_files.h"
#include "tdx_decoder.h"

namespace tovik::mod_tool {

namespace {

// A larger side is an error and ends the check of a texture. The limit itself is still allowed:
// 16384 passes and 16385 does not.
constexpr std::uint32_t kPcSide = 16384;
// A larger side is only a warning, and the image is still recorded for the memory table.
constexpr std::uint32_t kTeskSide = 4096;

std::string mod_tool_texture_checks_size_text(std::uint32_t w, std::uint32_t h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

// True for empty text as well, so parse_texture_key tests for an empty suffix first.
bool mod_tool_texture_checks_all_digits(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

struct DecodedSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t block_bytes = 0;
};

// Decodes the whole image only to prove it decodes; the pixels are dropped.
DecodedSize decode_replacement(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = read_image_bytes(path);
    DecodedSize size;
    {
        // The inner block frees the decoded pixels before the info is read, so only the file's
        // bytes stay in memory. Decoding errors are left to the caller.
        const Image image = read_image(bytes);
        size.width = image.width;
        size.height = image.height;
    }
    size.block_bytes = read_image_info(bytes).block_size;
    return size;
}

// The limit findings; true when the PC renderer refuses the size.
bool past_pc_limit(const std::string& label, std::uint32_t w, std::uint32_t h,
                   ValidateCounts& counts) {
    // The longer side decides, so 8192x2048 draws the Tesk warning just as 8192x8192 does.
    const std::uint32_t side = std::max(w, h);
    if (side > kPcSide) {
        report_error(counts, label + ": " + mod_tool_texture_checks_size_text(w, h) +
                                 " is past the PC renderer's " + std::to_string(kPcSide) +
                                 " px texture side");
        return true;
    }
    if (side > kTeskSide) {
        report_warning(counts, label + ": " + mod_tool_texture_checks_size_text(w, h) +
                                   " is past the Tesk's " + std::to_string(kTeskSide) +
                                   " px texture side");
    }
    return false;
}

// The base picture takes index 0 and the animation frames follow, so frame_index 1 is
// texture.frames[0]. Changing this order would compare replacements with the wrong frame.
DiscTextureSizes::Sizes sizes_of(const Texture& texture) {
    DiscTextureSizes::Sizes sizes{{texture.width, texture.height}};
    for (const Texture& frame : texture.frames) sizes.emplace_back(frame.width, frame.height);
    return sizes;
}

// Each image goes both into its level's list, which feeds the table, and into the flat list from
// which the largest are picked.
void record_image(TextureMemoryRecord& record, const std::string& level, const std::string& label,
                  const TextureFootprint& footprint) {
    record.levels[level].push_back(footprint);
    record.largest.push_back({label, footprint.width, footprint.height,
                              mip_chain_bytes(footprint.width, footprint.height,
                                              footprint.block_bytes)});
}

}  // namespace

// "GUN.TDX" gives member GUN.TDX and frame 0, and "GUN.TDX.12" gives the same member and frame 12.
// "GUN.TDX.", "GUN.TDX.A1" and "GUN.TDX.12345" return with is_texture_key false. The comparison is
// case-sensitive, so keys must be upper-case.
TextureKey parse_texture_key(std::string_view key) {
    TextureKey result;
    if (key.size() > 3 && key.ends_with(".TDX")) {
        result.member_key = std::string(key);
        result.is_texture_key = true;
        return result;
    }
    const std::size_t at = key.size() >= 5 ? key.find(".TDX.") : std::string_view::npos;
    if (at == std::string_view::npos) return result;
    const std::string_view suffix = key.substr(at + 5);
    // The limit of four digits also keeps std::stoul from overflowing, as the largest index is
    // 9999.
    if (suffix.empty() || suffix.size() > 4 || !mod_tool_texture_checks_all_digits(suffix))
        return result;
    result.member_key = std::string(key.substr(0, at + 4));
    result.frame_index = static_cast<std::uint32_t>(std::stoul(std::string(suffix)));
    result.is_texture_key = true;
    return result;
}

// Looks in the cache, then splits the key at its last slash into archive and member, and decodes
// the member for its sizes. Failures are thrown and not cached, so a repeated bad key is looked up
// again.
const DiscTextureSizes::Sizes& DiscTextureSizes::frame_sizes(std::string_view key) {
    if (const auto found = cache_.find(key); found != cache_.end()) return found->second;
    const std::size_t slash = key.rfind('/');
    const std::string archive = slash == std::string_view::npos ? std::string()
                                                                : std::string(key.substr(0, slash));
    const std::string member = std::string(
        slash == std::string_view::npos ? key : key.substr(slash + 1));
    // Clearing the cache ends the life of every reference returned so far. The path is stored
    // before the read, so an archive that failed to read isn't tried again for the next key under
    // it. A key without a slash has an empty archive and reads none.
    if (archive != archive_path_) {
        archive_path_ = archive;
        archive_.reset();
        cache_.clear();
        if (!archive.empty()) {
            ++archive_reads_;
            try {
                archive_ = read_disc_member(image_, archive);
            } catch (const std::exception&) {
                // Not an archive of the disc: the key is read as a whole below.
            }
        }
    }
    Texture texture;
    if (archive_.has_value()) {
        std::vector<mods::HogMember> index;
        try {
            index = mods::read_hog_index(archive_->bytes);
        } catch (const std::exception&) {
            throw std::runtime_error("the disc's " + archive + " is not an archive");
        }
        const mods::HogMember* entry = nullptr;
        for (const mods::HogMember& candidate : index) {
            // Only the archive's name is upper-cased, so the member part of the key has to be
            // upper-case already. The first of equal names wins.
            if (mods::upper_ascii(candidate.name) == member) {
                entry = &candidate;
                break;
            }
        }
        if (entry == nullptr) {
            throw std::runtime_error("the disc's " + archive + " has no member " + member);
        }
        texture = decode_texture_member_frames(archive_->bytes, *entry);
    } else {
        texture = decode_tdx(read_disc_member(image_, key).bytes);
    }
    // Only the sizes are kept, and the decoded texture is dropped. Inserting into a std::map moves
    // no other element, so earlier references survive further lookups in the same archive.
    return cache_.emplace(std::string(key), sizes_of(texture)).first->second;
}

// GAMEDATA/TOKYO/A.HOG/B.TDX counts in TOKYO, and anything under COMMON gives the empty level. For
// the front end, four parts use the third as the screen and longer keys the fourth. With only
// three parts the level stays plain FRONTEND, without a slash, and the memory table treats it as
// an ordinary level.
std::string texture_level(std::string_view key) {
    const std::vector<std::string> parts = split_disc_path(key);
    std::string level;
    if (parts.size() >= 3 && parts[0] == "GAMEDATA" && parts[1] != "COMMON") level = parts[1];
    if (level == "FRONTEND" && parts.size() >= 4) {
        level = "FRONTEND/" + (parts.size() == 4 ? parts[2] : parts[3]);
    }
    return level;
}

void check_texture_image(const mods::EntryRow& entry, const std::string& label,
                         ValidateCounts& counts, DiscTextureSizes& sizes,
                         TextureMemoryRecord& record) {
    DecodedSize image;
    try {
        image = decode_replacement(entry.path);
    } catch (const std::exception& e) {
        report_error(counts, label + ": not a readable PNG / DDS (" + e.what() +
                                 "); the disc's texture is drawn");
        return;
    }
    const std::uint32_t w = image.width;
    const std::uint32_t h = image.height;
    // An image too large for the PC renderer is left out of the memory record, so it can't swell
    // the table.
    if (past_pc_limit(label, w, h, counts)) return;
    // A by-hash image has no disc key to look up, so it is recorded with a 1x1 original and under
    // the empty level.
    if (entry.kind == "by-hash") {
        record_image(record, "", label, {w, h, 1, 1, image.block_bytes});
        return;
    }
    const TextureKey key = parse_texture_key(entry.key);
    std::pair<std::uint32_t, std::uint32_t> original;
    try {
        // Thrown only to reach the handler below, so a malformed key gets the same "unused"
        // warning as one the disc doesn't have.
        if (!key.is_texture_key) throw std::runtime_error("not a texture key");
        const DiscTextureSizes::Sizes& frames = sizes.frame_sizes(key.member_key);
        if (key.frame_index >= frames.size()) {
            report_warning(counts, label + ": unused, replaces nothing (the disc's " +
                                       key.member_key + " has " + std::to_string(frames.size()) +
                                       " frame(s))");
            return;
        }
        original = frames[key.frame_index];
    } catch (const std::exception& e) {
        report_warning(counts, label + ": unused, replaces nothing (" + e.what() + ")");
        return;
    }
    const auto [w0, h0] = original;
    // Compares the shapes by cross-multiplying, which avoids rounding; 64 bits hold the products.
    // A 512x256 image over 128x64 gives 256 * 128 = 32768 and 512 * 64 = 32768, so the shapes
    // agree.
    if (std::uint64_t{h} * w0 != std::uint64_t{w} * h0) {
        report_warning(counts, label + ": " + mod_tool_texture_checks_size_text(w, h) +
                                   " is not the original's shape (" +
                                   mod_tool_texture_checks_size_text(w0, h0) +
                                   "); it is stretched over it");
    }
    // One shorter side is enough for the warning. It can come along with the shape warning, and
    // neither keeps the image from being recorded.
    if (w < w0 || h < h0) {
        report_warning(counts, label + ": " + mod_tool_texture_checks_size_text(w, h) +
                                   " is smaller than the original (" +
                                   mod_tool_texture_checks_size_text(w0, h0) + ")");
    }
    record_image(record, texture_level(entry.key), label, {w, h, w0, h0, image.block_bytes});
}

void check_file_entry(DiscImage& image, const mods::EntryRow& entry, const std::string& label,
                      ValidateCounts& counts) {
    try {
        // The bytes read are dropped; that the read succeeds is the whole test.
        read_disc_member(image, entry.key);
    } catch (const std::exception& e) {
        report_warning(counts, label + ": unused, replaces nothing (" + e.what() + ")");
    }
}

void check_wide_images(const mods::ModSet& set, ValidateCounts& counts) {
    std::uint64_t count = 0;
    for (const auto& [name, wide] : set.wide_entries) {
        const std::string mod = wide.mod != nullptr ? wide.mod->name : std::string();
        for (const std::filesystem::path& file : wide.images) {
            ++count;
            std::filesystem::path relative = file;
            // Shortens the path for the label by text alone, without touching the disk. Without a
            // mod there is no root, so the path stays as it is.
            if (wide.mod != nullptr) relative = file.lexically_relative(wide.mod->root);
            const std::u8string text = relative.generic_u8string();
            const std::string label =
                "wide." + name + " " +
                mods::forward_slashes(std::string(text.begin(), text.end())) + " <- " + mod;
            DecodedSize image;
            try {
                const std::vector<std::uint8_t> bytes = read_image_bytes(file);
                const Image decoded = read_image(bytes);
                image.width = decoded.width;
                image.height = decoded.height;
            } catch (const std::exception& e) {
                report_error(counts, label + ": not a readable PNG / DDS (" + e.what() +
                                         "); the 4:3 screen's own side fill is drawn");
                continue;
            }
            const std::uint32_t w = image.width;
            const std::uint32_t h = image.height;
            report_stream(counts) << "  " << label << ": "
                                  << mod_tool_texture_checks_size_text(w, h) << '\n';
            // The shape is tested in whole numbers: 640x480 gives 1920 <= 1920 and is warned
            // about, while 854x480 gives 2562 > 1920 and passes.
            if (std::uint64_t{3} * w <= std::uint64_t{4} * h) {
                report_warning(counts, label + ": " + mod_tool_texture_checks_size_text(w, h) +
                                           " is not wider than 4:3; it is never drawn");
            }
            // The result is ignored because nothing follows for this image that an oversized one
            // would have to skip.
            past_pc_limit(label, w, h, counts);
        }
    }
    if (count != 0) {
        report_stream(counts) << "Checked " << count
                              << " wide background image(s) (MODDING.md \"Wide backgrounds\")\n";
    }
}

}  // namespace tovik::mod_tool
