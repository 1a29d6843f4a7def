#pragma once
// Finding and verifying the player's disc image: the candidates in their
// order (--iso, the iso= setting, the install and the player's folders, the
// open-file dialog), each checked by size and whole-image digest unless the
// settings remember it unchanged, with the derived data built from it.

#include "disc_identity.h"
#include "launcher_options.h"
#include "verified_image.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovik::launcher {

// The disc the launcher accepts: the supported one, or a test's own.
struct SupportedDisc {
    DiscIdentity identity;
    std::uint64_t image_size = 0;
    bool from_test_switch = false;  // TOVIK_TEST_DISC_IDENTITY gave the size and digest
    bool from_install_file = false;  // config/disc_identity.txt gave the identity

    // Whether the size and digest are filled in: until they are, no image
    // can be accepted.
    bool known() const { return image_size != 0 && !identity.image_digest.empty(); }

    // The supported disc (the install folder's identity file, else the
    // build's values), its size and image digest replaced by the test switch
    // when it is set (as the play session's disc check does); a malformed
    // switch or identity file fails with the parser's sentence. Asked once
    // the launcher is in the install folder.
    static SupportedDisc supported();
};

// The sentence for a build that does not know the supported disc's values.
inline constexpr std::string_view kDiscValuesUnknown =
    "This build does not yet know the supported disc's size and digest, so it cannot accept any "
    "disc image: write them once into config/disc_identity.txt in the game folder, as "
    "research/REQUIRED_DISC.md shows.";

// Empty when the file is an ISO 9660 image of the expected size, else the
// reason, one sentence for each case: missing, a folder, unreadable, not an
// ISO 9660 image, the supported disc's values unknown, another size.
std::string check_disc_image_file(const std::filesystem::path& image, const SupportedDisc& disc);

// Empty when the image is accepted (and its derived data current in the
// folder), else the reason. Hashes unless `previous` names the same unchanged
// file and `verify` is off; fills `new_record` for a verified image.
std::string verify_disc_candidate(const std::filesystem::path& image,
                                  const std::filesystem::path& derived_folder, bool derive_only,
                                  const std::optional<VerifiedImage>& previous, bool verify,
                                  std::optional<VerifiedImage>* new_record,
                                  const SupportedDisc& disc);

// The levels of a disc image: its GAMEDATA folders but COMMON and FRONTEND,
// which hold what every level and the front end share, in the disc's order.
std::vector<std::string> disc_levels(const std::filesystem::path& image);

// Empty when the image holds the level, else the sentence that refuses it,
// naming the level and the image's levels.
std::string level_refusal(const std::filesystem::path& image, const std::string& level);

// The extension of the file name, lower-cased (".iso" for "A.ISO").
std::string lowercase_extension(const std::filesystem::path& path);

// Appends the .iso files of the expected size below folder (candidates of a
// folder before those of its subfolders, each sorted), up to max_depth.
void find_disc_images(const std::filesystem::path& folder, int depth, int max_depth,
                      std::uint64_t expected_size, std::vector<std::filesystem::path>& out);

// The candidates of every folder in order, each file once.
std::vector<std::filesystem::path> search_disc_images(
    const std::vector<std::filesystem::path>& folders, std::uint64_t expected_size, int max_depth);

// The open-file dialog after a box naming the reason; none with dialogs off,
// on Cancel, or when the dialog fails.
std::optional<std::filesystem::path> choose_disc_image_dialog(const std::string& reason);

struct DiscImageChoice {
    std::filesystem::path derived_folder;
    std::optional<VerifiedImage> previous;
    const LauncherOptions* options = nullptr;
    SupportedDisc disc;
    std::optional<VerifiedImage> new_record;
    std::optional<std::filesystem::path> chosen;
    std::vector<std::pair<std::filesystem::path, std::string>> rejected;
    // How many of `rejected` were printed: a rejection is printed when the
    // choice goes on to another image, so the one that ends it is printed
    // once, as the launcher's error.
    std::size_t rejections_printed = 0;

    bool try_disc_image(const std::filesystem::path& image, const std::string& label);
    void print_rejections();
};

// Runs the whole choice: empty when an image was chosen, else the message to
// report (the launcher ends with exit code 5).
std::string choose_disc_image(DiscImageChoice& choice,
                              const std::optional<std::filesystem::path>& iso_setting,
                              const std::vector<std::filesystem::path>& user_folders);

}  // namespace tovik::launcher
