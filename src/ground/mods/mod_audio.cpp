/*
 * Picks the mod file that replaces a sound by going through the set's mods in order, so an earlier
 * mod wins even with a weaker match. In each mod the sounds entry is tried first, then
 * match_audio_target scores its audio_overrides targets and the best is kept. Mods are recognised
 * by address, so entries must point at the elements of set.mods.
 */
#include "mod_audio.h"

namespace tovik::mods {

namespace {

// The text is `whole`, or a shorter end of it right after a "/".
bool names_whole_or_end(std::string_view target, std::string_view whole) {
    if (target == whole) {
        return true;
    }
    // The size test keeps the index below from wrapping. For "B.VAG" in "A/B.VAG" it is 7 - 5 - 1
    // = 1, the slash; in "AB.VAG" it is 0, an "A", so that fails.
    return target.size() < whole.size() && whole.ends_with(target) &&
           whole[whole.size() - target.size() - 1] == '/';
}

AudioOverride answer(const ModSet& set, const std::filesystem::path& path, const Mod* mod,
                     std::string source) {
    const float volume =
        mod != nullptr ? static_cast<float>(set.volume_percent(*mod) / 100.0) : 1.0f;
    return {path, mod, volume, std::move(source)};
}

}  // namespace

int match_audio_target(std::string_view target, std::string_view key,
                       std::span<const std::string> names) {
    if (target.empty()) {
        return 0;
    }
    if (names_whole_or_end(target, key)) {
        return 2;
    }
    const std::size_t slash = key.rfind('/');
    if (names.empty() || slash == std::string_view::npos) {
        return 0;
    }
    const std::string_view prefix = key.substr(0, slash + 1);
    for (const std::string& name : names) {
        // Only the name is upper-cased here; target and prefix are compared as they come.
        if (names_whole_or_end(target, std::string(prefix) + upper_ascii(name))) {
            return 1;
        }
    }
    return 0;
}

std::optional<AudioOverride> find_audio_override(const ModSet& set, std::string_view key,
                                                 std::span<const std::string> names) {
    const auto sound = set.sound_entries.find(key);
    const bool has_sound = sound != set.sound_entries.end();
    // Dereferences the iterator, so call it only when has_sound is true.
    const auto from_sound = [&] {
        return answer(set, sound->second.source, sound->second.mod, "sounds/" + std::string(key));
    };
    if (set.audio_entries.empty()) {
        if (has_sound) {
            return from_sound();
        }
        return std::nullopt;
    }
    for (const Mod& mod : set.mods) {
        if (has_sound && sound->second.mod == &mod) {
            return from_sound();
        }
        const AudioOverrideEntry* kept = nullptr;
        int kept_score = 0;
        for (const AudioOverrideEntry& entry : set.audio_entries) {
            if (entry.mod != &mod) {
                continue;
            }
            const int score = match_audio_target(entry.target, key, names);
            if (score == 0) {
                continue;
            }
            // On a tie kept is already set, since a nonzero score equals kept_score only after an
            // earlier hit. The longer target wins; at equal length the earlier entry stays.
            if (score > kept_score ||
                (score == kept_score && entry.target.size() > kept->target.size())) {
                kept = &entry;
                kept_score = score;
            }
        }
        if (kept != nullptr) {
            return answer(set, kept->source, &mod, "audio_overrides " + kept->target);
        }
    }
    return std::nullopt;
}

std::string_view platform_name() {
    return "pc";
}

}  // namespace tovik::mods
