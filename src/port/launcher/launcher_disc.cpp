/*
 * Finds a disc image, proves that it is the supported one and builds the derived data from it.
 * choose_disc_image drives the work: it takes candidates from the options, the setting, the folder
 * search and the dialog, and hands each to DiscImageChoice::try_disc_image. That calls
 * verify_disc_candidate, which runs the cheap checks of check_disc_image_file before the hash of
 * the whole image, then derives data if needed. The DiscImageChoice carries the state between
 * attempts: the accepted path, the record to remember and the rejections with their reasons.
 * Refusals travel as sentences, with an empty string for success, while failures in deriving data
 * leave as exceptions.
 */
#include "launcher_disc.h"

#include "derived_data.h"
#include "disc_image.h"
#include "disc_verify.h"
#include "launcher_platform.h"
#include "launcher_report.h"
#include "mod_set.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace tovik::launcher {
namespace {

namespace fs = std::filesystem;

// Uses the steady clock, so a change of the system time during a long hash does not distort the
// figure.
long long elapsed_ms(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// Where the values an image is refused against came from the player's own
// identity file, the refusal names it: the file may be what is wrong.
std::string identity_file_note(const SupportedDisc& disc) {
    // from_install_file stays true when the test switch has replaced the size and digest, so both
    // flags are tested: in that case the values compared did not come from the file.
    return disc.from_install_file && !disc.from_test_switch
               ? std::string(" The size and SHA-256 it is checked against are those in ") +
                     disc_identity_file + " in the game folder."
               : std::string();
}

std::string not_supported(const std::string& path, const std::string& reason,
                          const SupportedDisc& disc) {
    return "The disc image " + path +
           " is not the supported Zolvan Kreesh: The Tovik Brenth (USA) disc (" + reason +
           "). Only an unmodified 1:1 image of QRVM-51830 is supported." +
           identity_file_note(disc);
}

// The derived data read from a boot executable the identity file does not
// describe: the player's file names another executable.
void build_derived_data_named(DiscImage& reader, const SupportedDisc& disc,
                              const fs::path& folder, const std::string& path) {
    // The failure is recognised by its exact text, so a change of that sentence in the builder
    // would silently turn this rewording off. Other errors pass through unchanged. The test switch
    // is not asked about, because it replaces the image's size and digest but not the executable's
    // values, which still come from the file.
    try {
        derived::build_derived_data(reader, disc.identity, folder);
    } catch (const std::runtime_error& error) {
        if (!disc.from_install_file ||
            std::string_view(error.what()) != "Unsupported embedded executable fingerprint") {
            throw;
        }
        throw std::runtime_error("The boot executable " + disc.identity.boot_executable + " on " +
                                 path + " is not the one " + disc_identity_file +
                                 " in the game folder gives (its executable_size or "
                                 "executable_sha256 differs): check them against your disc as "
                                 "research/REQUIRED_DISC.md shows.");
    }
}

}  // namespace

SupportedDisc SupportedDisc::supported() {
    const SupportedDiscValues& values = supported_disc_values();
    SupportedDisc disc{values.identity, values.image_size, false, values.from_install_file};
    const DiscImageCheck check = disc_image_check();
    if (check.from_test_switch) {
        // Size and digest are replaced together, since known() needs both and the later checks
        // compare both. The rest of the identity, such as the boot executable, is kept.
        disc.image_size = check.size;
        disc.identity.image_digest = check.digest;
        disc.from_test_switch = true;
    }
    return disc;
}

// The checks run from the most basic to the most specific, so the player is told the first thing
// that is wrong. Nothing is hashed here; a file that passes has a readable ISO root directory and
// the right size, but its content is still unproven.
std::string check_disc_image_file(const fs::path& image, const SupportedDisc& disc) {
    const std::string path = utf8_from_wide(image.wstring());
    std::error_code error;
    const fs::file_status status = fs::status(image, error);
    // A folder exists but is not a regular file, so it is tested first to get its own advice.
    if (fs::is_directory(status)) {
        return path + " is a folder, not a disc image: give the .iso file made from your disc.";
    }
    if (!fs::exists(status)) {
        return "The disc image " + path + " does not exist.";
    }
    if (!fs::is_regular_file(status)) {
        return path + " is not a file, so it cannot be a disc image.";
    }
    const std::uintmax_t size = fs::file_size(image, error);
    std::ifstream stream(image, std::ios::binary);
    // file_size has overwritten the error from the status query, so this tests the size query and
    // the opening of the stream. On failure the size is not a real one and must not reach the
    // reader below.
    if (error || !stream) {
        return "The disc image " + path +
               " cannot be read: check that your user account may read it.";
    }
    // Reading the root directory is the test for ISO 9660; whatever the reader throws becomes the
    // same sentence. It comes before the test for known values, so a file of the wrong kind is
    // named as such even when the supported size is not known.
    try {
        DiscImage reader(stream, size);
        reader.iso_root_directory();
    } catch (const std::exception&) {
        return path +
               " is not an ISO 9660 disc image: make a 1:1 image of your own disc with 2048-byte "
               "sectors (research/REQUIRED_DISC.md).";
    }
    if (!disc.known()) {
        return std::string(kDiscValuesUnknown);
    }
    if (size == disc.image_size) {
        return {};
    }
    return path + " has " + std::to_string(size) + " bytes, but the supported disc image has " +
           std::to_string(disc.image_size) +
           ": it is another disc, or an image that is not a 1:1 copy (research/REQUIRED_DISC.md)." +
           identity_file_note(disc);
}

// An accepted image passes three stages: the cheap file checks, the proof of its content by a
// remembered record or a fresh hash, and the derived data. Only failures of the first two come
// back as a sentence; an exception from building the derived data goes on to the caller.
std::string verify_disc_candidate(const fs::path& image, const fs::path& derived_folder,
                                  bool derive_only, const std::optional<VerifiedImage>& previous,
                                  bool verify, std::optional<VerifiedImage>* new_record,
                                  const SupportedDisc& disc) {
    if (std::string message = check_disc_image_file(image, disc); !message.empty()) {
        return message;
    }
    const std::string path = utf8_from_wide(image.wstring());
    const derived::DerivedDataPaths paths = derived::derived_data_paths(derived_folder);
    VerifiedImage candidate;
    {
        std::error_code error;
        const fs::path absolute = fs::absolute(image, error).lexically_normal();
        // Each query is skipped once an earlier one has failed. Otherwise a successful
        // last_write_time would clear the error left by file_size, and a record with a wrong size
        // would be kept.
        const std::uintmax_t size = error ? 0 : fs::file_size(image, error);
        const fs::file_time_type written =
            error ? fs::file_time_type{} : fs::last_write_time(image, error);
        if (error) {
            return "The disc image " + path + " cannot be read.";
        }
        // The path is made absolute and normalised, so that the same file matches its record even
        // when it is given as a relative path from another folder.
        candidate.path = to_utf8(absolute);
        candidate.size = size;
        candidate.write_time = static_cast<std::int64_t>(written.time_since_epoch().count());
        // This is the digest the image is expected to have, not one computed from it. The record
        // becomes true only once the block below has succeeded, which is why it is handed out
        // after that.
        candidate.digest = disc.identity.image_digest;
    }
    // Declared outside the branches because the reader for the derived data uses it later:
    // whichever branch runs, the stream has to be open on the image afterwards.
    std::ifstream stream;
    try {
        // With verify set, the record is not consulted and the image is hashed again. The match
        // also takes the digest now expected, so that a record made for another supported disc
        // does not count.
        const bool remembered =
            !verify && VerifiedImage::matches(previous, candidate, disc.identity.image_digest);
        if (remembered) {
            std::cout << "Launcher (port-only): " << path
                      << " was verified before (the same path, size and write "
                         "time; iso_verified=); not hashed again (--verify-iso hashes it)\n";
            mark_disc_image_verified(image, disc.image_size, disc.identity.image_digest);
            stream.open(image, std::ios::binary);
            if (!stream) {
                return "The disc image " + path + " cannot be opened.";
            }
        } else {
            std::cout << "Launcher (port-only): verifying " << path
                      << " (SHA-256 of the whole image)...\n";
            // Flushed before the long hash, so that the player sees the message while waiting and
            // not after it.
            std::cout.flush();
            const auto start = std::chrono::steady_clock::now();
            verify_disc_image(stream, image, disc.image_size, disc.identity.image_digest);
            std::cout << "Launcher (port-only): verified (" << elapsed_ms(start) << " ms)\n";
        }
    } catch (const std::exception& error) {
        return not_supported(path, error.what(), disc);
    }
    // Stored before the derived data is built, so the proof of the image is kept in new_record
    // even if building throws.
    if (new_record != nullptr) {
        *new_record = candidate;
    }
    // With derive_only the data is rebuilt even when it is current; otherwise current data ends
    // the work here.
    if (!derive_only && derived::derived_data_current(paths, disc.identity)) {
        return {};
    }
    const auto start = std::chrono::steady_clock::now();
    DiscImage reader(stream, disc.image_size);
    build_derived_data_named(reader, disc, derived_folder, path);
    std::cout << "Launcher (port-only): derived the motion graphs and tunings into "
              << to_utf8(derived_folder) << " (" << elapsed_ms(start) << " ms)\n";
    return {};
}

// A file named just ".iso" has no extension by the rules of std::filesystem, so it gives an empty
// string and the search passes over it.
std::string lowercase_extension(const fs::path& path) {
    return mods::lower_ascii(to_utf8(path.filename().extension()));
}

// Errors cost as little of the search as possible: a folder that cannot be opened adds nothing,
// and an entry whose status or size cannot be read is skipped. Each call starts depth at its own
// level. With max_depth 2 and a start at 0, folder/a/b/x.iso is found, but folder/a/b/c/x.iso is
// not.
void find_disc_images(const fs::path& folder, int depth, int max_depth, std::uint64_t expected_size,
                      std::vector<fs::path>& out) {
    std::error_code error;
    fs::directory_iterator listing(folder, fs::directory_options::skip_permission_denied, error);
    if (error) {
        return;
    }
    std::vector<fs::path> candidates;
    std::vector<fs::path> folders;
    for (const fs::directory_iterator end; listing != end; listing.increment(error)) {
        if (error) {
            break;
        }
        const fs::directory_entry& entry = *listing;
        std::error_code status_error;
        // status follows symbolic links, so linked files and folders are taken too. A link that
        // leads back to a parent cannot recurse forever, because the depth is limited.
        const fs::file_status status = entry.status(status_error);
        if (status_error) {
            continue;
        }
        if (fs::is_regular_file(status)) {
            if (lowercase_extension(entry.path()) != ".iso") {
                continue;
            }
            std::error_code size_error;
            const std::uintmax_t size = entry.file_size(size_error);
            // The size filter spares the caller from opening and hashing images that could not be
            // accepted.
            if (!size_error && size == expected_size) {
                candidates.push_back(entry.path());
            }
        } else if (fs::is_directory(status) && depth < max_depth) {
            folders.push_back(entry.path());
        }
    }
    // The order of a directory listing is unspecified; sorting makes the search try the images in
    // the same order each time.
    std::sort(candidates.begin(), candidates.end());
    std::sort(folders.begin(), folders.end());
    out.insert(out.end(), candidates.begin(), candidates.end());
    for (const fs::path& sub : folders) {
        find_disc_images(sub, depth + 1, max_depth, expected_size, out);
    }
}

// The folders may overlap or reach one file through links, and each duplicate would cost another
// hash of a whole image. The first path found is kept, so earlier folders have priority.
std::vector<fs::path> search_disc_images(const std::vector<fs::path>& folders,
                                         std::uint64_t expected_size, int max_depth) {
    std::vector<fs::path> found;
    for (const fs::path& folder : folders) {
        find_disc_images(folder, 0, max_depth, expected_size, found);
    }
    std::vector<fs::path> kept;
    for (const fs::path& candidate : found) {
        const bool duplicate = std::any_of(kept.begin(), kept.end(), [&](const fs::path& other) {
            std::error_code error;
            // equivalent asks the file system whether both paths are the same file. When it says
            // no or fails, the resolved paths are compared as a second test, and an error there
            // keeps the candidate.
            if (fs::equivalent(candidate, other, error) && !error) {
                return true;
            }
            std::error_code a_error;
            std::error_code b_error;
            const fs::path a = fs::weakly_canonical(candidate, a_error);
            const fs::path b = fs::weakly_canonical(other, b_error);
            return !a_error && !b_error && a == b;
        });
        if (!duplicate) {
            kept.push_back(candidate);
        }
    }
    return kept;
}

std::optional<fs::path> choose_disc_image_dialog(const std::string& reason) {
    // With dialogs off the answer is the same as a cancel, which is what ends the loop in
    // choose_disc_image when nobody can answer.
    if (!dialogs_enabled) {
        return std::nullopt;
    }
    const std::string text =
        reason +
        "\n\nSelect your own disc image (.iso) of Zolvan Kreesh: The Tovik Brenth (USA, "
        "QRVM-51830). "
        "It is checked against the supported disc and remembered in local\\port_settings.txt.";
    if (!platform::message_box(platform::BoxKind::OkCancel, std::string(launcher_box_title),
                               text)) {
        return std::nullopt;
    }
    return platform::open_disc_image_dialog(
        "Select the Zolvan Kreesh: The Tovik Brenth (USA) disc image");
}

// Unlike the check functions, this throws when the file cannot be read, so level_refusal can throw
// as well. It does not verify the image.
std::vector<std::string> disc_levels(const fs::path& image) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(image, error);
    std::ifstream stream(image, std::ios::binary);
    if (error || !stream) throw std::runtime_error("The disc image " + to_utf8(image) + " cannot be read.");
    DiscImage reader(stream, size);
    std::vector<std::string> levels;
    for (const DiscDirectoryEntry& entry : reader.iso_directory({"GAMEDATA"})) {
        if (entry.directory && entry.name != "COMMON" && entry.name != "FRONTEND") levels.push_back(entry.name);
    }
    return levels;
}

std::string level_refusal(const fs::path& image, const std::string& level) {
    const std::vector<std::string> levels = disc_levels(image);
    // The comparison is exact, including case.
    if (std::find(levels.begin(), levels.end(), level) != levels.end()) return {};
    std::string text = "The disc has no level " + level + "; its levels are ";
    // The levels A and B give "its levels are A, B."; a disc without levels gives "its levels are
    // none."
    for (std::size_t i = 0; i < levels.size(); ++i) text += (i == 0 ? "" : ", ") + levels[i];
    if (levels.empty()) text += "none";
    return text + ".";
}

void DiscImageChoice::print_rejections() {
    // The counter is the member itself, so a later call goes on where this one stopped. With two
    // rejections and one printed, the second is printed and the counter ends at 2.
    for (; rejections_printed < rejected.size(); ++rejections_printed) {
        std::cout << "Launcher (port-only): rejected: " << rejected[rejections_printed].second
                  << "\n";
    }
}

// Earlier rejections are printed first, so the output keeps the order of the attempts. A rejection
// made here stays unprinted until the next attempt, because it may turn out to be the final error.
// The derived data is built as part of the attempt, so true means that the image is ready for use.
bool DiscImageChoice::try_disc_image(const fs::path& image, const std::string& label) {
    print_rejections();
    std::cout << "Launcher (port-only): disc image " << label << ": " << to_utf8(image) << "\n";
    const std::string message = verify_disc_candidate(image, derived_folder, false, previous,
                                                      options->verify_iso, &new_record, disc);
    if (!message.empty()) {
        rejected.emplace_back(image, message);
        return false;
    }
    chosen = fs::absolute(image);
    return true;
}

// choice.options must be set before the call. An image given with --iso is final: if it is
// refused, its reason is returned and nothing else is tried. A refused iso= setting, in contrast,
// falls through to the search and then to the dialog. With the search switched off, the dialog
// comes directly after the setting.
std::string choose_disc_image(DiscImageChoice& choice, const std::optional<fs::path>& iso_setting,
                              const std::vector<fs::path>& user_folders) {
    constexpr int max_depth = 2;
    const LauncherOptions& options = *choice.options;
    if (options.iso) {
        if (!choice.try_disc_image(*options.iso, "from --iso")) {
            return choice.rejected.back().second;
        }
        return {};
    }
    if (iso_setting) {
        choice.try_disc_image(*iso_setting, "from the iso= setting");
    }
    if (!choice.chosen && options.search && !choice.disc.known()) {
        // Without the size no file can be told to be the disc: nothing to
        // search for. The iso= setting's rejection, if any, is not printed yet.
        return choice.rejected.empty() ? std::string(kDiscValuesUnknown)
                                       : choice.rejected.back().second;
    }
    if (!choice.chosen && options.search) {
        std::cout << "Launcher (port-only): searching for the disc image ("
                  << choice.disc.image_size << " bytes, *.iso)\n";
        // Stops at the first accepted image. The whole list is gathered before the first attempt,
        // so duplicates are already gone when hashing starts.
        const auto try_all = [&](const std::vector<fs::path>& folders, const std::string& label) {
            for (const fs::path& candidate :
                 search_disc_images(folders, choice.disc.image_size, max_depth)) {
                if (choice.try_disc_image(candidate, label)) {
                    return;
                }
            }
        };
        try_all({fs::current_path()}, "found in the install folder");
        // The user's folders are searched only when the install folder gave no accepted image.
        if (!choice.chosen) {
            try_all(user_folders, "found in the user's folders");
        }
    }
    // Each refused pick opens the dialog again with the reason for the refusal. The loop ends with
    // an accepted image or when the dialog gives none, so with dialogs off it returns on its first
    // pass.
    while (!choice.chosen) {
        const std::string reason =
            choice.rejected.empty() ? "No disc image was found." : choice.rejected.back().second;
        const std::optional<fs::path> picked = choose_disc_image_dialog(reason);
        if (!picked) {
            if (!choice.rejected.empty()) {
                // Every earlier rejection was printed; the last is the error.
                return choice.rejected.back().second;
            }
            return "No disc image of Zolvan Kreesh: The Tovik Brenth (USA) was found. Put your own "
                   ".iso in the game folder, or start once with --iso <file>, or set iso=<file> "
                   "in " +
                   local_file_text("port_settings.txt") + " (docs/playing.md, \"First run\").";
        }
        choice.try_disc_image(*picked, "selected");
    }
    return {};
}

}  // namespace tovik::launcher
