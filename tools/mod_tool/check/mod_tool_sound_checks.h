#pragma once
// The sound replacements of a mods folder judged against the disc: an
// audio_overrides item against the disc sound catalogue (which sounds it
// names, how it is fitted, which it really supplies), a sounds/ file against
// the disc stream or bank sample it replaces, and the check-sounds command.

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "disc_image.h"
#include "mod_set.h"
#include "mod_tool_options.h"
#include "mod_tool_sound_catalogue.h"

namespace tovik::mod_tool {

struct AudioOverrideCheck {
    std::string message;
    std::uint64_t named = 0;
    std::uint64_t supplied = 0;
    std::vector<std::string> notes;
};

// Judges one "audio" entry; raises the reason when the game ignores it.
AudioOverrideCheck check_audio_override(const std::vector<DiscSound>& catalogue,
                                        const mods::ModSet& set, const mods::EntryRow& entry);

// A "sounds" entry's key names no sound the disc has (no such bank, sample or
// stream, or the disc's own is unreadable): the game plays nothing of the
// file, though the file itself may be sound.
struct SoundNotOnDisc : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The accepted line's text for one "sounds" entry, or raises the refusal:
// SoundNotOnDisc for the disc's side, the readers' and the fitting's errors
// (as the game fits the file to the sound it replaces) for the file's.
std::string inspect_sound_file(DiscImage& image, const mods::EntryRow& entry);

// key + " <- " + mod + " (" + the source file's name + ")".
std::string override_entry_label(const mods::EntryRow& entry);

// The decoded mod sound file, read as the game reads one (at most
// mods::kModAudioCap bytes): "not a WAV or Ogg Vorbis file" and the readers'
// errors.
struct DecodedModSound {
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    std::uint64_t frames = 0;
    std::vector<float> samples;
};
DecodedModSound read_mod_sound(const std::filesystem::path& path);

// "%.2f" of frames / rate.
std::string seconds_text(std::uint64_t frames, std::uint32_t rate);

// The check-sounds command: 0 when nothing was refused.
int check_sounds(const Options& options);
int check_sounds(const Options& options, std::ostream& out);

}  // namespace tovik::mod_tool
