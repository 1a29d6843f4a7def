#pragma once
// Everything the front end reads from the disc image: the fonts, the strings,
// the boot resources, a stream on the image file for movies and the member
// lists of the movie and ZIRI texture archives. FrontendDisc::services packs
// its operations into the table the front-end session calls.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "award_registries.h"
#include "disc_image.h"
#include "frontend_services.h"
#include "gui_font.h"
#include "localization.h"
#include "parts_prn.h"
#include "script_image.h"
#include "string_pool.h"

namespace tovik {

// The boot resources, loaded once per disc and lent to the session.
struct ProfileAwards {
    Script awards_script;  // AWARDS.SO of GAMEDATA/COMMON/SCRIPTS.HOG
    StringPool strings;    // GAMEDATA/COMMON/STRINGS.DAT
    std::vector<std::string> weapon_names;  // one per WEAPONS.WDB record, in order
    AwardRegistries registry;               // with the profile award lists
    std::vector<PartsPrnRow> parts;         // PARTS.PRN of SCRIPTS.HOG
};

// Runs the AWARDS script with a recording host and resolves what it
// registered against the pool and the weapon names. The mission script host
// provides it; until then the boot read refuses with
// unhosted_awards_recorder's error.
using AwardsRecorder = std::function<AwardRegistries(
    const Script& awards, const StringPool& strings, const std::vector<std::string>& weapon_names)>;
AwardsRecorder unhosted_awards_recorder();

ProfileAwards& load_boot_resources(ProfileAwards& boot, DiscImage& disc, const AwardsRecorder& recorder);

const DiscPath& zmovies_archive();
const DiscPath& ziri_archive();

class FrontendDisc {
public:
    FrontendDisc(DiscImage& disc, const std::filesystem::path& disc_file,
                 AwardsRecorder recorder = unhosted_awards_recorder());
    FrontendDisc(const FrontendDisc&) = delete;
    FrontendDisc& operator=(const FrontendDisc&) = delete;

    FrontendServices services(const std::filesystem::path& card_folder);

    const GuiFontSet& fonts() const { return fonts_; }
    const Localization& strings() const { return strings_; }
    const ProfileAwards& boot() const { return boot_; }
    const std::vector<std::string>& movie_names() const { return movie_names_; }
    bool ziri_loaded() const { return ziri_loaded_; }
    const std::vector<std::string>& ziri_names() const { return ziri_names_; }
    std::ifstream& movie_file() { return movie_file_; }

    // Any disc file by a path whose components are split at slashes and
    // backslashes alike.
    std::vector<std::uint8_t> frontend_file(const std::string& path);

private:
    DiscImage& disc_;
    GuiFontSet fonts_;
    Localization strings_;
    ProfileAwards boot_;
    std::ifstream movie_file_;
    std::vector<std::string> movie_names_;
    bool ziri_loaded_ = false;
    std::vector<std::string> ziri_names_;
};

}  // namespace tovik
