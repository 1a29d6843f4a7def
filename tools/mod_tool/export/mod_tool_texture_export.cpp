/*
 * Exports TDX textures as PNG files with index rows, and separately serves a gun's textures to its
 * loader. export_textures passes a single texture to export_tdx and anything else to
 * export_texture_archive, which descends through nested archives and calls export_tdx for their
 * texture entries. Decoded pictures then go to write_texture_png. One TextureExport travels
 * through these calls with the index stream, the hashes seen and the counters. ToolGunTextures
 * uses none of that state and keeps its own archive, members and images.
 */
#include "mod_tool_texture_export.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <limits>

#include "image_files.h"
#include "mod_set.h"
#include "mod_tool_disc_commands.h"
#include "mod_tool_disc_paths.h"
#include "mod_tool_disc_source.h"
#include "tdx_decoder.h"
#include "texture_catalogue.h"

namespace tovik::mod_tool {

namespace {

namespace fs = std::filesystem;

// Archives nested in the named one are opened down to this depth.
constexpr int kDeepestOpened = 4;

// The length test refuses a bare ".TDX" with nothing before it. The suffix is compared in upper
// case only, so callers must pass upper-case keys.
bool is_texture_key(std::string_view key) { return key.size() > 4 && key.ends_with(".TDX"); }

std::string generic_text(const fs::path& path) { return path.generic_string(); }

}  // namespace

// Frame 0 keeps the plain key and later frames add their number: frame 2 of A.TDX is listed as
// A.TDX.2. The name gets ".png" added, not swapped in, so frames and extensions stay distinct.
void write_texture_png(TextureExport& run, const std::string& key, std::uint64_t frame, const Texture& picture) {
    const std::uint64_t hash = mods::texture_content_hash(picture);
    const std::string digits = mods::hex16(hash);
    const std::string name = frame == 0 ? key : key + "." + std::to_string(frame);
    fs::path relative;
    if (run.options.by_hash) {
        relative = fs::path("textures") / "by-hash" / (digits + ".png");
    } else {
        relative = fs::path("textures") / disc_relative_path(name);
        relative.replace_filename(relative.filename().string() + ".png");
    }
    // Written before the duplicate test on purpose of the index: with by_hash, two keys sharing a
    // picture get a row each, both naming the one file.
    run.index << name << ',' << frame << ',' << picture.width << ',' << picture.height << ','
              << (picture.alpha ? 1 : 0) << ',' << (picture.raw_alpha.empty() ? 0 : 1) << ',' << digits << ','
              << generic_text(relative) << '\n';
    if (run.options.by_hash) {
        // insert reports false for a hash already seen in this run. The set starts empty each
        // time, so a file left by an earlier run is written again.
        if (!run.hashes.insert(hash).second) {
            ++run.duplicate_count;
            return;
        }
    }
    const fs::path full = run.options.out / relative;
    fs::create_directories(full.parent_path());
    write_png_file(full, Image{picture.width, picture.height, picture.rgba});
    ++run.png_count;
}

// Tries the plain slice first and, if that fails, the bytes tdx_member_bytes builds from the whole
// archive. Only when both fail is the texture reported, with the reason from the second try.
void export_tdx(TextureExport& run, const std::string& key, std::span<const std::uint8_t> archive,
                std::uint64_t offset, std::uint64_t size) {
    if (!run.options.match.empty() && key.find(mods::upper_ascii(run.options.match)) == std::string::npos) return;
    Texture texture;
    try {
        // Comparing size with what is left after offset avoids the sum offset + size, which could
        // wrap. The throw lands in the catch below, so an out-of-range member still gets the
        // second try.
        if (offset > archive.size() || size > archive.size() - offset) {
            throw std::runtime_error("TDX member outside its HOG image");
        }
        texture = decode_tdx(archive.subspan(offset, size));
    } catch (const std::exception&) {
        try {
            texture = decode_tdx(tdx_member_bytes(archive, offset, size, {}));
        } catch (const std::exception& e) {
            run.err << "  " << key << ": not decodable (" << e.what() << "); skipped\n";
            ++run.undecodable_count;
            return;
        }
    }
    write_texture_png(run, key, 0, texture);
    // The texture itself is frame 0, so frames[0] is written as frame 1.
    for (std::size_t i = 0; i < texture.frames.size(); ++i) write_texture_png(run, key, i + 1, texture.frames[i]);
}

// Entries not named as textures are simply tried as archives, and those that are none return
// quietly. The named archive is depth 0 and entries are followed while depth is below 4, so the
// deepest archive read is at depth 4.
void export_texture_archive(TextureExport& run, const std::string& key, std::span<const std::uint8_t> bytes,
                            int depth) {
    std::vector<mods::HogMember> entries;
    try {
        entries = mods::read_hog_index(bytes);
    } catch (const std::exception&) {
        return;  // not an archive
    }
    for (const mods::HogMember& entry : entries) {
        const std::string name = mods::member_path_upper(key, entry.name);
        if (is_texture_key(name)) {
            // An entry "to the end" is sized here; any other size is the
            // decoder's to judge.
            const std::uint64_t size = entry.size == std::numeric_limits<std::uint64_t>::max() && entry.offset <= bytes.size()
                                           ? bytes.size() - entry.offset
                                           : entry.size;
            // Hands over the whole archive with an offset, not a slice, because the second try in
            // export_tdx needs the archive's bytes.
            export_tdx(run, name, bytes, entry.offset, size);
        } else if (depth < kDeepestOpened) {
            export_texture_archive(run, name, hog_member_bytes(bytes, entry), depth + 1);
        }
    }
}

int export_textures(const Options& options, std::ostream& out, std::ostream& err) {
    DiscSource disc = open_disc_image(options.iso);
    write_manifest_template(options.out);
    const fs::path index_path = options.out / "textures_index.csv";
    // The values follow the order in which TextureExport declares its fields, so a field moved or
    // added there must be matched here.
    TextureExport run{options, out, err, std::ofstream(index_path, std::ios::binary | std::ios::app), {}, 0, 0, 0};
    if (!run.index) throw std::runtime_error("Cannot write " + index_path.string());
    if (fs::file_size(index_path) == 0) run.index << "key,frame,width,height,uses_alpha,raw_alpha,content_hash,file\n";
    std::uint64_t missing = 0;
    for (const std::string& path : options.paths) {
        DiscMember member;
        try {
            member = read_disc_member(disc.image, path);
        } catch (const std::exception& e) {
            err << "  " << e.what() << "; skipped\n";
            ++missing;
            continue;
        }
        const std::string key = disc_member_name(member);
        const std::uint64_t before = run.png_count;
        if (is_texture_key(key)) {
            // A member read out of an archive goes with its container and offset, for the same
            // second try; a file of its own starts at offset 0 of its bytes.
            if (member.container.empty()) {
                export_tdx(run, key, member.bytes, 0, member.bytes.size());
            } else {
                export_tdx(run, key, member.container, member.offset, member.bytes.size());
            }
        } else {
            export_texture_archive(run, key, member.bytes, 0);
        }
        // Counts files written, so with by_hash a path holding only pictures already seen shows 0.
        out << key << ": " << run.png_count - before << " image(s)\n";
    }
    run.index.flush();
    out << "Exported " << run.png_count << " PNG(s) to " << fs::absolute(options.out).string() << " ("
        << run.undecodable_count << " undecodable, " << run.duplicate_count << " duplicate hash(es), " << missing
        << " path(s) not on the disc); index textures_index.csv\n";
    // A readable path without textures still gives 0; an empty path list gives 1.
    return missing == options.paths.size() ? 1 : 0;
}

int export_textures(const Options& options) { return export_textures(options, std::cout, std::cerr); }

// The name ends at the first byte that is zero or not marked as written, or after all 16. "GUN"
// followed by a zero looks for GUN.TDX, in any letter case. The first match is decoded and
// appended, and its position is the id, so images must not be reordered while ids are in use.
// Asking twice for one name adds two images.
std::uint16_t ToolGunTextures::texture_id(const std::array<std::uint8_t, 16>& name,
                                          const std::array<std::uint8_t, 16>& written) {
    std::string text;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (written[i] == 0 || name[i] == 0) break;
        text.push_back(static_cast<char>(name[i]));
    }
    const std::string wanted = mods::upper_ascii(text + ".TDX");
    for (const mods::HogMember& entry : members) {
        if (mods::upper_ascii(entry.name) != wanted) continue;
        images.emplace_back(decode_texture_member(archive, entry));
        return static_cast<std::uint16_t>(images.size() - 1);
    }
    return kTextureNotFound;
}

// Offers no substitute, so a gun gets textures from its own archive or none.
std::uint16_t ToolGunTextures::fallback_texture_id(std::uint64_t, std::string_view) { return kTextureNotFound; }

}  // namespace tovik::mod_tool
