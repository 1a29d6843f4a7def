#pragma once
// A mod's manifest.txt: key=value lines naming the mod, its priority, default
// state and volume, the disc paths it may replace and its sound, movie,
// wide-image and data overrides. A manifest is accepted whole or refused with
// one message that names the line.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovik::mods {

// One "movie_overrides" item; at least one of the three paths is set.
struct MovieOverride {
    std::string name;  // upper case, ending ".MVX"
    std::string picture;
    std::string sound;
    std::string subtitles;
    bool operator==(const MovieOverride&) const = default;
};

struct Manifest {
    std::string name;
    std::string version;
    std::string author;
    std::string description;
    std::int32_t priority = 0;
    bool enabled = true;
    // Upper-case path patterns, "*" only at the end; empty: no restriction.
    std::vector<std::string> overrides;
    std::string game_version;
    std::map<std::string, std::string> notes;              // note name (lower case) to text
    std::string platform;                                  // lower case
    std::map<std::string, std::vector<std::string>> wide;  // image name to paths
    std::vector<std::pair<std::string, std::string>> audio_overrides;  // (TARGET, file)
    std::int32_t audio_volume = 100;                                   // percent, 0..400
    std::vector<MovieOverride> movie_overrides;
    std::vector<std::string> data_overrides;  // ".ini" paths
    bool operator==(const Manifest&) const = default;

    // True when `overrides` is empty or one of its patterns matches the key,
    // both in the form of `override_match_key`: a pattern ending "*" matches
    // every key it begins; any other matches the key itself and everything
    // below it.
    bool overrides_allow(std::string_view key) const;
};

// The form in which keys and overrides patterns are matched: upper case, "/"
// separators, no leading "/", without one top folder ("TEXTURES/", "MODELS/",
// "SOUNDS/", "FILES/") and, unless it ends "*", without one file ending
// (".PNG", ".DDS", ".GLTF", ".GLB", ".WAV", ".OGG").
std::string override_match_key(std::string_view text);

// Parses the whole file; throws std::runtime_error on any refusal.
Manifest parse_manifest(std::span<const std::uint8_t> bytes);

// True for a path relative to a mod's root with "/" separators, no ":" and
// no empty, "." or ".." component.
bool is_path_inside_mod(std::string_view path);

}  // namespace tovik::mods
