#pragma once
// Which mod file replaces a sound: a mod's sounds/ file at the sound's key or
// an audio_overrides target naming it by key, key end or sample name. The
// first mod in resolution order that supplies the sound either way wins; in
// one mod its sounds/ file comes first.

#include "mod_set.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tovik::mods {

struct AudioOverride {
    std::filesystem::path path;
    const Mod* mod = nullptr;
    float volume = 1.0f;  // the mod's volume percent / 100
    std::string source;   // "sounds/<key>" or "audio_overrides <target>"
};

// The replacement of the sound `key` (a stream's archive member, or a bank's
// key, "/" and the sample number) played under `names`; none: the disc's.
std::optional<AudioOverride> find_audio_override(const ModSet& set, std::string_view key,
                                                 std::span<const std::string> names);

// 2: the target is the key or a whole end of it after a "/"; 1: it names the
// sample by one of its names (the same way, below the key's last "/"); 0: no.
int match_audio_target(std::string_view target, std::string_view key,
                       std::span<const std::string> names);

// The platform this build is.
std::string_view platform_name();

}  // namespace tovik::mods
