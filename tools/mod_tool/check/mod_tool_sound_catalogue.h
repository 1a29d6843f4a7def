#pragma once
// Every disc sound an audio_overrides key can reach: the streams of the
// music, SNDQSN and level sound archives (and of any further archive the
// mods name) and each sample of their banks with the names of the bank
// sounds that play it.

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "disc_image.h"

namespace tovik::mod_tool {

struct DiscSound {
    std::string key;  // stream: archive key + "/" + member; sample: bank key + "/" + number
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    std::uint64_t frames = 0;  // per channel
    bool bank_sample = false;
    bool looping = false;
    std::vector<std::string> sounds;  // bank sounds playing the sample
};

// The twenty level folders under GAMEDATA/.
inline constexpr std::array<std::string_view, 20> level_folders = {
    "BELARUS1", "BELARUS2", "CHECHNYA", "COMMON",   "FRONTEND", "ITALY",    "KYRGSTAN",
    "LORELEI",  "MINSK",    "MNTNEGR1", "MYANMAR",  "TOKYO",    "TORONTO1", "TORONTO2",
    "TORONTO3", "TRAINING", "UKRAINE",  "YEMEN1",   "YEMEN2",   "ZURICH"};

// The catalogue over the fixed archives and `extra_archives`, in byte order
// of the archive paths; what cannot be read is left out without a word.
std::vector<DiscSound> build_sound_catalogue(DiscImage& image,
                                             const std::set<std::string>& extra_archives);

// How many catalogues this process built: the commands build one at most.
std::uint64_t sound_catalogue_builds();

// "%u Hz %s%s, %.2f s": rate, mono / stereo / multi-channel, the kind, seconds.
std::string describe_disc_sound(const DiscSound& sound);

}  // namespace tovik::mod_tool
