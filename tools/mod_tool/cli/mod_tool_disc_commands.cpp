/*
 * Shows what the disc holds and copies parts of it into a mod folder. Both commands open the image
 * once, then take the paths in the order given, resolving each through read_disc_member and
 * writing one heading or result line for it. Apart from bytes that are no archive, failures are
 * not caught here: a bad path ends the command, with the output and files of the earlier paths
 * already written.
 */
#include "mod_tool_disc_commands.h"

#include <exception>
#include <fstream>
#include <iostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "mod_tool_disc_paths.h"
#include "mod_tool_disc_source.h"

namespace tovik::mod_tool {

namespace {

namespace fs = std::filesystem;

// The listing opens archives four levels below the one named; TDX members are
// textures, never archives.
constexpr int kDeepestOpened = 3;

// The length test asks for at least one character before the extension, so "A.tdx" counts and a
// bare ".TDX" does not.
bool is_texture_name(std::string_view name) {
    const std::string upper = mods::upper_ascii(name);
    return upper.size() >= 5 && upper.ends_with(".TDX");
}

// Prints the members of an archive and calls itself on each one that might be an archive too.
// Whether it is one is found out by trying: bytes without a readable index add no lines.
void list_archive(std::span<const std::uint8_t> bytes, int depth, std::ostream& out) {
    std::vector<mods::HogMember> entries;
    try {
        entries = mods::read_hog_index(bytes);
    } catch (const std::exception&) {
        return;  // not an archive: nothing below it
    }
    for (const mods::HogMember& entry : entries) {
        out << std::string(2 + 2 * static_cast<std::size_t>(depth), ' ') << entry.name << "  "
            << entry.size << '\n';
        // Members at depth 3 are still opened, so those at depth 4 are printed, indented by 10
        // spaces, and go no deeper. Depths 0 to 4 make the five levels.
        if (depth <= kDeepestOpened && !is_texture_name(entry.name)) {
            list_archive(hog_member_bytes(bytes, entry), depth + 1, out);
        }
    }
}

// Must end in a newline, because the name= line is appended straight after it.
constexpr std::string_view kManifestHeader =
    "# Mod manifest (research/MODDING.md). Exported by tovik_mod_tool from your own disc image: "
    "everything in this\n"
    "# folder is the original game's data. Edit the files you want to change, delete the others "
    "(anything a mod\n"
    "# does not supply comes from the disc), then set enabled=1. Do not redistribute the game's "
    "own data.\n";

}  // namespace

void write_manifest_template(const fs::path& folder) {
    const fs::path manifest = folder / "manifest.txt";
    // symlink_status does not follow links, so even a link that leads nowhere counts as present
    // and is not written through.
    if (fs::exists(fs::symlink_status(manifest))) return;  // the user's edits stay
    fs::create_directories(folder);
    std::string text(kManifestHeader);
    text += "name=" + folder.filename().string() + "\n";
    text += "version=0.1\nauthor=\ndescription=\npriority=0\nenabled=0\n";
    // Binary mode keeps the line ends as a bare \n on every platform.
    std::ofstream file(manifest, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing first flushes the buffer, so the test below also sees a write that fails only at
    // that point, such as on a full disk.
    file.close();
    if (!file) throw std::runtime_error("Cannot write " + manifest.string());
}

int list_members(const Options& options, std::ostream& out) {
    DiscSource disc = open_disc_image(options.iso);
    for (const std::string& path : options.paths) {
        // A folder of the disc answers with its entries, so the disc's names
        // can be learnt from the top down.
        // "/" (or "\\") names the disc's root folder.
        const bool root = !path.empty() && path.find_first_not_of("/\\") == std::string::npos;
        // The root gets an empty list made by hand, since split_disc_path refuses a path without
        // components.
        const std::vector<std::string> components =
            root ? std::vector<std::string>{} : split_disc_path(path);
        // Folders must be dealt with first: read_disc_member throws for them.
        if (root || disc.image.is_iso_directory(components)) {
            const std::vector<DiscDirectoryEntry> entries = disc.image.iso_directory(components);
            out << mods::join_path_upper(components) << "/ (folder, " << entries.size()
                << (entries.size() == 1 ? " entry)\n" : " entries)\n");
            for (const DiscDirectoryEntry& entry : entries) {
                if (entry.directory) {
                    out << "  " << entry.name << "/\n";
                } else {
                    out << "  " << entry.name << "  " << entry.size << '\n';
                }
            }
            continue;
        }
        const DiscMember member = read_disc_member(disc.image, path);
        out << disc_member_name(member) << " (" << member.bytes.size() << " bytes)\n";
        list_archive(member.bytes, 0, out);
    }
    return 0;
}

int list_members(const Options& options) {
    return list_members(options, std::cout);
}

int export_files(const Options& options, std::ostream& out) {
    DiscSource disc = open_disc_image(options.iso);
    // Comes before the first path is read, so the manifest is there even if a later path fails.
    write_manifest_template(options.out);
    for (const std::string& path : options.paths) {
        const DiscMember member = read_disc_member(disc.image, path);
        const std::string name = disc_member_name(member);
        const fs::path target = options.out / "files" / disc_relative_path(name);
        // A folder stands here when members of this same archive were exported earlier, and a file
        // cannot take its place.
        if (fs::symlink_status(target).type() == fs::file_type::directory) {
            throw std::runtime_error(target.string() + " is a folder (its members are replaced)");
        }
        fs::create_directories(target.parent_path());
        write_extracted_script(target, member.bytes);
        out << name << ": " << member.bytes.size() << " bytes -> " << target.string() << '\n';
    }
    return 0;
}

int export_files(const Options& options) {
    return export_files(options, std::cout);
}

}  // namespace tovik::mod_tool
