/*
 * Translates between paths as typed, files of the disc and members of HOG archives nested inside
 * them. A path is split into upper-case components; read_disc_member finds how many of them name a
 * disc file and walks the rest through one archive after another. The other functions turn results
 * back into names and host paths, look for bare names or archives, and decode a texture member.
 * Failures are reported by exception, except where a lookup simply moves on to the next candidate.
 */
#include "mod_tool_disc_paths.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <stdexcept>

#include "mod_tool_options.h"
#include "tdx_decoder.h"

namespace tovik::mod_tool {

namespace {

// Disc files are read in chunks well below the image reader's 16 MiB limit.
constexpr std::uint64_t kReadChunk = 8 * 1024 * 1024;
// 2147483648 bytes; a file of exactly this size is still accepted.
constexpr std::uint64_t kLargestFile = std::uint64_t{1} << 31;

std::string upper(std::string_view text) {
    return mods::upper_ascii(text);
}

}  // namespace

// Accepts both kinds of slash and drops empty parts: "/gamedata//common\x.hog" gives GAMEDATA,
// COMMON, X.HOG. The upper case matters, as the lookups below compare names in that form.
std::vector<std::string> split_disc_path(std::string_view disc_path) {
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= disc_path.size()) {
        std::size_t end = disc_path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = disc_path.size();
        if (end > start) components.push_back(upper(disc_path.substr(start, end - start)));
        start = end + 1;
    }
    if (components.empty()) usage_error("empty disc path");
    return components;
}

// Makes a path that can be joined to an output folder and stay below it. ".." would climb out, and
// a component with a colon may be read as a drive on Windows, which lets /= discard what came
// before.
std::filesystem::path disc_relative_path(std::string_view disc_path) {
    std::filesystem::path relative;
    for (const std::string& component : split_disc_path(disc_path)) {
        if (component == "." || component == ".." ||
            component.find_first_of(":\\") != std::string::npos) {
            throw std::runtime_error(std::string(disc_path) + ": " + component +
                                     " cannot be a file name");
        }
        relative /= std::filesystem::path(component);
    }
    return relative;
}

// The result is a view into the archive, so the archive's bytes must outlive it.
std::span<const std::uint8_t> hog_member_bytes(std::span<const std::uint8_t> archive,
                                               const mods::HogMember& entry) {
    // Tested first so that the subtraction below cannot wrap round.
    if (entry.offset > archive.size()) throw std::runtime_error("HOG member outside archive");
    const std::uint64_t room = archive.size() - entry.offset;
    // The largest 64-bit value stands for a member that runs to the end of the archive.
    if (entry.size == std::numeric_limits<std::uint64_t>::max()) {
        return archive.subspan(entry.offset);
    }
    // Compared with the room left, because offset + size could overflow. In an archive of 100
    // bytes, a member at 90 may have 10 bytes but not 11.
    if (entry.size > room) throw std::runtime_error("HOG member outside archive");
    return archive.subspan(entry.offset, entry.size);
}

DiscMember read_disc_member(DiscImage& image, std::string_view disc_path) {
    const std::vector<std::string> components = split_disc_path(disc_path);
    DiscMember result;
    Extent extent;
    std::size_t file_components = 0;
    std::string cut_short;  // a folder record past the image's end
    // Tries ever longer prefixes until one is a file. For GAMEDATA/X.HOG/A.TDX the prefix GAMEDATA
    // fails, GAMEDATA/X.HOG is found with n = 2, and A.TDX is left as a member name.
    for (std::size_t n = 1; n <= components.size(); ++n) {
        const DiscPath prefix(components.begin(),
                              components.begin() + static_cast<std::ptrdiff_t>(n));
        try {
            extent = image.file(prefix);
        } catch (const std::exception& e) {
            // Recognised by the reader's wording, so the two must stay in step. It is only
            // remembered, not thrown, since a longer prefix may still be found; the first such
            // text is kept.
            if (std::string_view(e.what()).find("outside ISO") != std::string_view::npos &&
                cut_short.empty())
                cut_short = e.what();
            continue;  // no file at this prefix: the path goes deeper
        }
        file_components = n;
        break;
    }
    // Comes before the folder and missing-file answers, so that a truncated image is not reported
    // as a wrong path.
    if (file_components == 0 && !cut_short.empty()) {
        throw std::runtime_error("The disc image ends before " + std::string(disc_path) +
                                 " can be found: it is cut short (" + cut_short + ")");
    }
    if (file_components == 0) {
        if (image.is_iso_directory(components)) {
            std::string names;
            for (const DiscDirectoryEntry& entry : image.iso_directory(components)) {
                names += (names.empty() ? "" : ", ") + entry.name + (entry.directory ? "/" : "");
            }
            throw std::runtime_error(std::string(disc_path) +
                                     " is a folder of the disc, not a file" +
                                     (names.empty() ? " (it is empty)" : "; it holds " + names));
        }
        throw std::runtime_error("No disc file " + std::string(disc_path));
    }
    // Checked before memory is reserved for the file.
    if (extent.size > kLargestFile)
        throw std::runtime_error(std::string(disc_path) + " is too large");
    result.file.assign(components.begin(),
                       components.begin() + static_cast<std::ptrdiff_t>(file_components));
    result.members.assign(components.begin() + static_cast<std::ptrdiff_t>(file_components),
                          components.end());

    result.bytes.reserve(extent.size);
    // A file of 20 MiB is read as 8, 8 and 4 MiB; an empty one skips the loop.
    for (std::uint64_t done = 0; done < extent.size;) {
        const std::uint64_t chunk = std::min(kReadChunk, extent.size - done);
        const std::vector<std::uint8_t> bytes = image.read({extent.offset + done, chunk});
        result.bytes.insert(result.bytes.end(), bytes.begin(), bytes.end());
        done += chunk;
    }

    // Each turn treats the current bytes as an archive and replaces them with the named member, so
    // the next name is looked up inside that member. If an archive holds a name twice, the first
    // one is taken.
    for (const std::string& name : result.members) {
        const std::vector<mods::HogMember> entries = mods::read_hog_index(result.bytes);
        const auto entry =
            std::find_if(entries.begin(), entries.end(),
                         [&](const mods::HogMember& e) { return upper(e.name) == name; });
        if (entry == entries.end()) {
            throw std::runtime_error(mods::join_path_upper(result.file) + " has no member " + name);
        }
        // The archive moves to container before the member is copied, as the view taken below must
        // not point into the buffer being overwritten. After several levels, container and offset
        // describe the innermost archive only.
        result.container = std::move(result.bytes);
        result.offset = entry->offset;
        const auto bytes = hog_member_bytes(result.container, *entry);
        result.bytes.assign(bytes.begin(), bytes.end());
    }
    return result;
}

std::string disc_member_name(const DiscMember& member) {
    std::string name = mods::join_path_upper(member.file);
    for (const std::string& inner : member.members) name = mods::member_path_upper(name, inner);
    return name;
}

std::vector<std::uint8_t> data_file_bytes(DiscImage& image, const mods::ModSet& set,
                                          std::string_view disc_path) {
    std::vector<std::uint8_t> disc = image.read(image.file(split_disc_path(disc_path)));
    // The lambda hands out a copy, which leaves disc whole for the return below when no mod
    // replaces the file.
    std::optional<std::vector<std::uint8_t>> replaced =
        mods::resolve_bytes(set, std::string(disc_path), [&] { return disc; });
    return replaced ? std::move(*replaced) : std::move(disc);
}

// A name with a slash is taken as a full path and comes back unchanged. A bare name is looked for
// in the archives in the order given, and the first that holds it wins; if none does, the name
// comes back as it was typed.
std::string find_common_member(DiscImage& image, std::string_view name,
                               std::span<const std::string> archives) {
    if (name.find_first_of("/\\") != std::string_view::npos) return std::string(name);
    const std::string wanted = upper(name);
    for (const std::string& archive : archives) {
        std::vector<std::string> names;
        try {
            names = image.hog_index({"GAMEDATA", "COMMON", archive});
        } catch (const std::exception&) {
            continue;  // an archive the disc lacks or cannot read holds nothing
        }
        if (std::find(names.begin(), names.end(), wanted) != names.end()) {
            return "GAMEDATA/COMMON/" + archive + "/" + wanted;
        }
    }
    return std::string(name);
}

// Keeps each key up to its first ".HOG", so a nested key counts for the outer archive:
// "A/B.HOG/C.HOG/D" gives "A/B.HOG". The 4 added takes in the extension but not the slash. Keys
// without an archive add nothing, and repeats fold together in the set.
std::set<std::string> hog_prefixes(std::span<const std::string> keys) {
    std::set<std::string> archives;
    for (const std::string& key : keys) {
        if (key.size() <= 4) continue;
        const std::size_t at = key.find(".HOG/");
        if (at != std::string::npos) archives.insert(key.substr(0, at + 4));
    }
    return archives;
}

// Limits the sound catalogue of validate to archives that an audio entry actually refers to.
std::set<std::string> audio_hog_archives(const mods::ModSet& set) {
    std::vector<std::string> keys;
    for (const mods::EntryRow& row : set.list_entries()) {
        if (row.kind == "audio") keys.push_back(row.key);
    }
    return hog_prefixes(keys);
}

// Tries the entry's own bytes first and reaches beyond them only when that fails. An exception
// from the second attempt goes to the caller.
Texture decode_texture_member_frames(std::span<const std::uint8_t> archive,
                                     const mods::HogMember& entry) {
    try {
        return decode_tdx(hog_member_bytes(archive, entry));
    } catch (const std::exception&) {
        // The frames of some textures run on past their entry into the
        // members after them.
        return decode_tdx(tdx_member_bytes(archive, entry.offset, entry.size, {}));
    }
}

Image decode_texture_member(std::span<const std::uint8_t> archive, const mods::HogMember& entry) {
    Texture texture = decode_texture_member_frames(archive, entry);
    // The pixels are moved rather than copied, as the texture is not used again.
    return Image{texture.width, texture.height, std::move(texture.rgba)};
}

}  // namespace tovik::mod_tool
