#include "mod_tool_pack.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "audio_source.h"
#include "image_files.h"
#include "mod_manifest.h"
#include "mod_resolve.h"
#include "mod_scan.h"
#include "mod_set.h"
#include "mod_tool_disc_source.h"
#include "mod_tool_sound_checks.h"
#include "mod_tool_tesk_sounds.h"
#include "mod_tool_tesk_textures.h"
#include "texture_replacement.h"
#include "zip_archive.h"
#include "zip_writer.h"

namespace tovik::mod_tool {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kLargestEntry = std::uint64_t{1} << 31;

std::string entries_text(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " entry" : " entries");
}

// A folder's handling, from its listing to the proven archive.
struct PackedFolder {
    fs::path folder;
    std::string name;
    mods::Manifest manifest;
    mods::Manifest packed_manifest;
    fs::path archive;
    std::vector<PackEntry> entries;
    std::uint64_t input_bytes = 0;
    std::size_t deflated = 0;
    std::size_t archive_entries = 0;
    std::size_t images = 0;
    std::size_t sounds = 0;
    // With --platform tesk, the form each sound was packed in.
    std::optional<TeskSoundForms> tesk_sounds;
};

fs::path folder_path_of(const std::string& argument) {
    fs::path folder = fs::absolute(mods::path_from_utf8(argument)).lexically_normal();
    // "mods/a/" names the folder a, not an empty last component.
    if (folder.filename().empty() && folder.has_parent_path() && folder != folder.root_path())
        folder = folder.parent_path();
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (error && status.type() != fs::file_type::not_found)
        throw fs::filesystem_error("status", folder, error);
    if (!fs::is_directory(status)) throw std::runtime_error(argument + " is not a folder");
    return folder;
}

void read_folder_entries(PackedFolder& p) {
    for (const fs::path& file : mods::list_mod_files(p.folder)) {
        std::error_code same_error;
        if (fs::equivalent(file, p.archive, same_error)) continue;
        std::string name = mods::utf8_from_path(file.lexically_relative(p.folder));
        std::replace(name.begin(), name.end(), '\\', '/');
        std::vector<std::uint8_t> bytes = mods::read_mod_file(file, mods::kModFileCap);
        p.input_bytes += bytes.size();
        p.entries.push_back({std::move(name), std::move(bytes)});
    }
}

// The member of the written archive that a mod set's path names, as the
// archive lists it.
std::string member_of(const fs::path& path, const fs::path& written) {
    std::string member = mods::utf8_from_path(path.lexically_relative(written));
    std::replace(member.begin(), member.end(), '\\', '/');
    return member.empty() ? mods::utf8_from_path(path) : member;
}

// The archive's images and sounds, read from the mounted archive by the
// readers the game uses at a level's set-up, and with a disc each sounds/
// file fitted to the bank sample or stream it replaces as the game fits it:
// a member the game could not use would leave the disc's texture or sound
// in play with only a log line, so it fails the pack here, named, before an
// older archive is replaced.
void read_back_as_the_game(PackedFolder& p, const mods::ModSet& set, const fs::path& written,
                           const std::string& shown, DiscImage* disc) {
    const auto refuse = [&](const fs::path& path, const std::string& what, const std::string& why) {
        throw std::runtime_error(shown + ": member " + member_of(path, written) + " is " + what +
                                 " (" + why + ")");
    };
    p.images = 0;
    p.sounds = 0;
    // A file named both under sounds/ and by an audio_overrides line is read once.
    std::set<fs::path> read;
    for (const mods::EntryRow& entry : set.list_entries()) {
        if (!read.insert(entry.path).second) continue;
        if (entry.kind == "textures" || entry.kind == "by-hash") {
            mods::ReplacementJob job;
            job.cache_key = entry.key;
            job.file = entry.path;
            const mods::DecodedReplacement decoded = mods::decode_replacement(job, 0);
            if (!decoded.texture) refuse(entry.path, "an image the game cannot read", decoded.error);
            ++p.images;
        } else if (entry.kind == "sounds" || entry.kind == "audio") {
            std::vector<std::uint8_t> bytes;
            try {
                bytes = mods::read_mod_file(entry.path, mods::kModAudioCap);
                mods::decode_audio_file(bytes);
            } catch (const std::exception& e) {
                refuse(entry.path, "a sound the game cannot read", e.what());
            }
            // The Tesk's bank plays a packed sound as it is: one at another
            // rate than the disc sound it replaces would not be its sound.
            if (p.tesk_sounds) {
                const auto form = p.tesk_sounds->find(member_of(entry.path, written));
                if (form != p.tesk_sounds->end())
                    if (const std::string why = tesk_sound_mismatch(bytes, form->second); !why.empty())
                        refuse(entry.path, "a sound the Tesk's bank cannot play as " + entry.key, why);
            }
            if (disc != nullptr && entry.kind == "sounds") {
                try {
                    inspect_sound_file(*disc, entry);
                } catch (const SoundNotOnDisc&) {
                    // It replaces nothing: validate and check-sounds say so.
                } catch (const std::exception& e) {
                    refuse(entry.path, "a sound the game cannot play as " + entry.key, e.what());
                }
            }
            ++p.sounds;
        }
    }
    for (const auto& [name, wide] : set.wide_entries) {
        for (const fs::path& image : wide.images) {
            try {
                load_image_file(image);
            } catch (const std::exception& e) {
                refuse(image, "a wide background image the game cannot read", e.what());
            }
            ++p.images;
        }
    }
}

// Every member reads back as the bytes packed, the archive indexes as many
// entries and wide backgrounds as the folder, and its images and sounds
// decode (and fit the disc's sounds) as the game decodes them.
void prove_archive(PackedFolder& p, const fs::path& written, DiscImage* disc) {
    std::map<std::string, const std::vector<std::uint8_t>*> packed;
    for (const PackEntry& e : p.entries) packed[e.name] = &e.bytes;
    const std::string shown = mods::utf8_from_path(p.archive);
    const std::shared_ptr<mods::ZipArchive> zip = mods::open_zip_archive(written);
    p.deflated = 0;
    for (const mods::ZipArchive::Member& member : zip->members) {
        const auto found = packed.find(member.name);
        if (found == packed.end() || mods::read_member_bytes(*zip, member) != *found->second)
            throw std::runtime_error(shown + ": member " + member.name + " reads back wrong");
        if (member.method == 8) ++p.deflated;
    }
    if (zip->members.size() != packed.size()) throw std::runtime_error(shown + ": members missing");

    std::vector<std::string> notes;
    const std::unique_ptr<mods::ModSet> folder_set =
        mods::build_mod_set({mods::Mod{p.name, p.folder, p.manifest, {}}}, notes);
    const std::unique_ptr<mods::ModSet> archive_set =
        mods::build_mod_set({mods::Mod{p.name, written, p.packed_manifest, written}}, notes);
    if (archive_set->wide_entries.size() != folder_set->wide_entries.size())
        throw std::runtime_error(shown + ": indexes " +
                                 std::to_string(archive_set->wide_entries.size()) +
                                 " wide background(s), the folder " +
                                 std::to_string(folder_set->wide_entries.size()));
    const std::size_t archive_entries = archive_set->list_entries().size();
    const std::size_t folder_entries = folder_set->list_entries().size();
    if (archive_entries != folder_entries)
        throw std::runtime_error(shown + ": indexes " + std::to_string(archive_entries) +
                                 " entries, the folder " + std::to_string(folder_entries));
    p.archive_entries = archive_entries;
    read_back_as_the_game(p, *archive_set, written, shown, disc);
}

void pack_folder(const Options& options, const std::string& argument) {
    PackedFolder p;
    p.folder = folder_path_of(argument);
    p.name = mods::utf8_from_path(p.folder.filename());
    p.manifest =
        mods::parse_manifest(mods::read_mod_file(p.folder / "manifest.txt", mods::kModManifestCap));
    if (options.out.empty()) {
        p.archive = p.folder.parent_path() / p.folder.filename();
        p.archive += ".zip";
    } else {
        p.archive = fs::absolute(options.out);
    }
    if (!mods::has_zip_extension(p.archive))
        throw std::runtime_error(mods::utf8_from_path(p.archive) +
                                 ": the archive's name must end in .zip");
    read_folder_entries(p);
    p.packed_manifest = p.manifest;
    if (options.platform == "tesk") {
        p.tesk_sounds.emplace();
        const std::string sounds = convert_sounds_for_tesk(p.entries, p.manifest, options, &*p.tesk_sounds);
        const std::string movies = check_movies_for_tesk(p.entries, p.manifest);
        const std::string summary = sounds + (!sounds.empty() && !movies.empty() ? "; " : "") + movies;
        convert_textures_for_tesk(p.entries, p.manifest, options.max_size, summary);
        p.packed_manifest = mods::parse_manifest(manifest_entry_of(p.entries).bytes);
    }

    // The disc the sounds are fitted to, when there is one to open.
    std::optional<DiscSource> disc;
    try {
        disc.emplace(locate_disc_image(options.iso, "."), true);
    } catch (const std::exception&) {
        disc.reset();
    }
    write_zip_archive(p.archive, p.entries, [&](const fs::path& written) {
        prove_archive(p, written, disc ? &disc->image : nullptr);
    });
    // The proven archive stays registered under its own name for the rest of
    // the run, as the mods code reads it.
    mods::open_zip_archive(p.archive);

    const std::uint64_t archive_size = fs::file_size(p.archive);
    std::cout << mods::utf8_from_path(p.archive) << ": \"" << p.manifest.name << '"';
    if (!p.manifest.version.empty()) std::cout << ' ' << p.manifest.version;
    std::cout << ", " << p.entries.size() << " file(s), " << p.input_bytes << " bytes -> "
              << archive_size << " bytes (" << p.deflated << " deflated, "
              << p.entries.size() - p.deflated << " stored); read back, "
              << entries_text(p.archive_entries) << " as in the folder";
    if (p.images + p.sounds != 0)
        std::cout << ", " << p.images << " image(s) and " << p.sounds
                  << " sound(s) read as the game reads them";
    std::cout << '\n';
    if (!p.manifest.game_version.empty() && !mods::game_version_matches(p.manifest.game_version))
        std::cout << "  warning: game_version=" << p.manifest.game_version << " is not this game ("
                  << mods::supported_disc_serial << ")\n";
    if (p.manifest.game_version.empty())
        std::cout << "  note: no game_version= in the manifest (this game is "
                  << mods::supported_disc_serial << ")\n";
    if (p.archive.parent_path() == p.folder.parent_path())
        std::cout << "  note: the folder " << p.name
                  << " beside it is used instead while both are in the mods folder\n";
    std::cout.flush();
}

}  // namespace

PackEntry& manifest_entry_of(std::vector<PackEntry>& entries) {
    const auto found = std::find_if(entries.begin(), entries.end(), [](const PackEntry& e) {
        return mods::lower_ascii(e.name) == "manifest.txt";
    });
    if (found == entries.end()) throw std::runtime_error("no manifest.txt at the folder's root");
    return *found;
}

std::vector<std::uint8_t> build_zip_bytes(std::vector<PackEntry> entries) {
    for (const PackEntry& e : entries)
        if (e.bytes.size() > kLargestEntry)
            throw std::runtime_error("Cannot pack " + e.name + ": larger than 2 GiB");
    std::vector<mods::ZipEntry> zip;
    zip.reserve(entries.size());
    // Names are checked before anything is compressed.
    for (PackEntry& e : entries) zip.push_back(mods::ZipEntry{std::move(e.name), 0, 0, 0, {}});
    std::vector<mods::ZipEntry*> pointers;
    for (mods::ZipEntry& z : zip) pointers.push_back(&z);
    mods::check_zip_entry_names(pointers);
    for (std::size_t i = 0; i < zip.size(); ++i)
        zip[i] = mods::make_zip_entry(std::move(zip[i].name), std::move(entries[i].bytes));
    return mods::build_zip(std::move(zip));
}

void write_zip_archive(const fs::path& archive, std::vector<PackEntry> entries,
                       const std::function<void(const fs::path& written)>& prove) {
    const fs::path temporary = mods::write_temporary_file(archive, build_zip_bytes(std::move(entries)));
    try {
        prove(temporary);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
    mods::replace_with_temporary(temporary, archive);
}

int pack_mods(const Options& options) {
    if (!options.out.empty() && options.paths.size() != 1)
        usage_error("pack --out takes one mod folder");
    if (!options.platform.empty() && options.platform != "pc" && options.platform != "tesk")
        usage_error("pack --platform is pc or tesk");
    for (const std::string& argument : options.paths) pack_folder(options, argument);
    return 0;
}

}  // namespace tovik::mod_tool
