// The natives that play and stop sounds, quips and music for the mission
// scripts through the game sound manager.

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

#include "mission_host_internal.h"
#include "mission_script_host.h"

namespace tovik {
namespace {

// Recognises a script's sound calls by native name, checks the declared signature, works out which
// object the sound comes from and hands the request to the sound manager. sound_native does the
// dispatch and leaves the choice of source to sound_source, whose answer has three outcomes: an ID
// to play from, empty for an object that can't carry the sound, or an exception for a bad handle.
// An empty source or an absent sound manager ends in served being cleared, while the call still
// counts as handled.
constexpr std::uint32_t kMissionSoundNativesOwnerKind = 0;
// Quips stay with their speaker: a bank-4 sound never plays from a world sound.
constexpr std::uint32_t kQuipBank = 4;

}  // namespace

// The player's ID is accepted before the kind lookup, so the player needs no entry in
// objects.kinds. Any other live object must have a recorded kind from the lists below;
// world_sounds widens the choice to the second list.
std::optional<std::uint32_t> MissionScriptHost::sound_source(const std::string& native,
                                                             const Value& object,
                                                             bool world_sounds) const {
    const auto* handle = std::get_if<RuntimeObjectHandle>(&object);
    if (handle == nullptr || handle->kind != kMissionSoundNativesOwnerKind ||
        !objects.registry.is_live(*handle)) {
        throw std::runtime_error(native + " without a live GOBJ");
    }
    const std::uint32_t id = handle->id;
    if (id == objects.player_id) return id;
    const auto kind = objects.kinds.find(id);
    if (kind == objects.kinds.end()) return std::nullopt;
    static constexpr std::array<std::string_view, 3> kSources = {"npc", "object", "node"};
    static constexpr std::array<std::string_view, 3> kWorldSounds = {"event_object", "sound",
                                                                     "fire"};
    for (std::string_view source : kSources) {
        if (kind->second == source) return id;
    }
    if (world_sounds) {
        for (std::string_view source : kWorldSounds) {
            if (kind->second == source) return id;
        }
    }
    return std::nullopt;
}

// Returns false only for a name it doesn't handle, so the caller can tell that apart from a native
// it knows but couldn't serve. served is only ever cleared here, never set, so it must be true on
// entry for success to show.
bool MissionScriptHost::sound_native(const Script& script, const Function& function,
                                     const std::vector<Value>& arguments, bool& served) {
    const std::string& name = function.name;
    const std::size_t count = function.params.size();
    const bool quip = name == "game::PlayQuip";
    const bool play = name == "game::PlaySnd";
    const bool stop = name == "game::StopSnd";
    const bool music = name == "game::PlayMusic" || name == "game::StopMusic";
    if (name == "game::StopAllQuips") {
        check_native_signature(script, function, kTypeNone, {});
        if (sound == nullptr) {
            served = false;
        } else {
            sound->stop_all_quips();
        }
        return true;
    }
    if (!quip && !play && !stop && !music) return false;
    std::optional<std::uint32_t> source;
    if (quip) {
        if (count == 3) {
            check_native_signature(script, function, kTypeNone,
                                   {"primitive:3", "object:GOBJ", "primitive:1"});
        } else {
            check_native_signature(script, function, kTypeNone, {"primitive:3", "primitive:1"});
        }
        const std::string* quip_name = text_argument(arguments, 0);
        if (quip_name == nullptr) throw std::runtime_error(name + " without a name string");
        if (count == 3) {
            // Null has to be tested first, because sound_source throws on anything but a live
            // handle. Source 0 stands for the null object and is still an engaged optional, so it
            // passes the check below.
            source = null_object_argument(arguments.at(1))
                         ? std::optional<std::uint32_t>(0)
                         : sound_source(name, arguments.at(1), false);
            if (!source) {
                served = false;
                return true;
            }
        }
        if (sound == nullptr) {
            served = false;
        } else if (count == 3) {
            // The last word is read as signed: 0xFFFFFFFF arrives as -1.
            sound->play_quip_on(*quip_name, *source,
                                static_cast<std::int32_t>(argument_word(arguments, 2)));
        } else {
            sound->play_quip(*quip_name, static_cast<std::int32_t>(argument_word(arguments, 1)));
        }
        return true;
    }
    if (music) {
        check_native_signature(script, function, kTypeNone, {"primitive:3", "object:GOBJ"});
        const std::string* music_name = text_argument(arguments, 0);
        if (music_name == nullptr) throw std::runtime_error(name + " without a name string");
        // A remote player's music plays for that player, whatever its record.
        const auto* handle = std::get_if<RuntimeObjectHandle>(&arguments.at(1));
        // This comes before sound_source, which would judge the ID by its recorded kind and could
        // come back empty.
        if (handle != nullptr && objects.registry.is_live(*handle) &&
            remote_players.contains(handle->id)) {
            source = handle->id;
        } else if (null_object_argument(arguments.at(1))) {
            source = 0;
        } else {
            source = sound_source(name, arguments.at(1), false);
        }
        // The source is resolved before the manager is tested, so a dead handle throws even when
        // there is no sound manager.
        if (!source || sound == nullptr) {
            served = false;
        } else if (name == "game::PlayMusic") {
            sound->play_music(*music_name, *source);
        } else {
            sound->stop_music(*music_name, *source);
        }
        return true;
    }
    // PlaySnd and StopSnd: a bank sound, from an object with the third argument.
    const bool from_object = play ? arguments.size() != 2 : arguments.size() == 3;
    // Odd argument counts split differently: with four arguments PlaySnd is checked against the
    // three-parameter form, StopSnd against the two-parameter one.
    if (from_object) {
        check_native_signature(script, function, kTypeNone,
                               {"enum:GameSound_SndBank", "primitive:3", "object:GOBJ"});
    } else {
        check_native_signature(script, function, kTypeNone,
                               {"enum:GameSound_SndBank", "primitive:3"});
    }
    const std::string* sound_name = text_argument(arguments, 1);
    if (sound_name == nullptr) throw std::runtime_error(name + " without a name string");
    // Only the low byte selects the bank, so 0x104 becomes 4 and is treated as the quip bank.
    const std::uint32_t bank = argument_word(arguments, 0) & 0xFFu;
    source = 0;
    if (from_object && !null_object_argument(arguments.at(2))) {
        // For a "fire" object, bank 2 yields its ID, but bank 4 yields empty and the call goes
        // unserved.
        source = sound_source(name, arguments.at(2), bank != kQuipBank);
    }
    if (!source || sound == nullptr) {
        served = false;
    } else if (stop) {
        // Both forms of StopSnd end here; without an object the source is 0.
        sound->stop_snd(static_cast<std::int32_t>(bank), *sound_name, *source);
    } else if (from_object) {
        // A null third argument still takes this path, with source 0, rather than play_snd.
        sound->play_snd_on(static_cast<std::int32_t>(bank), *sound_name, *source);
    } else {
        sound->play_snd(static_cast<std::int32_t>(bank), *sound_name);
    }
    return true;
}

}  // namespace tovik
