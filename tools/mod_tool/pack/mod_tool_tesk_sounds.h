#pragma once
// The handheld (Tesk) build's sounds and movies: every sound file of a packed
// mod as a 16-bit WAV at the rate and channels of the disc sounds it
// replaces (Ogg files decoded, the manifest's audio_overrides following the
// new names), and a report of its override movies, which stay as they are.

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "mod_manifest.h"
#include "mod_tool_options.h"
#include "mod_tool_pack.h"

namespace tovik::mod_tool {

struct MpegSequenceHeader {
    bool found = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t aspect_code = 0;
    std::uint32_t frame_rate_code = 0;
    std::uint32_t frame_rate_numerator = 0;
    std::uint32_t frame_rate_denominator = 1;
};

// The form a packed sound must have for the Tesk's bank to play it as it
// is: a 16-bit PCM WAV at the rate and channel count of the disc sounds it
// replaces. A rate of 0 is a sound that replaces none (or packed without a
// disc): its own rate and channels, at most 48000 Hz stereo.
struct TeskSoundForm {
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
};
// Keyed by the sound's entry name as packed (after an Ogg file's rename).
using TeskSoundForms = std::map<std::string, TeskSoundForm>;

// Returns the one-line summary (empty without sound files); prints "  tesk: "
// lines; raises what ends pack. With `forms`, records the form each sound
// file was given, for the archive's read-back.
std::string convert_sounds_for_tesk(std::vector<PackEntry>& entries, const mods::Manifest& manifest,
                                    const Options& options, TeskSoundForms* forms = nullptr);

// Empty when `bytes` are a 16-bit PCM WAV of `form`, else why not, in one
// phrase ("22050 Hz x1, not the 44100 Hz x1 of the disc sound it replaces").
std::string tesk_sound_mismatch(std::span<const std::uint8_t> bytes, const TeskSoundForm& form);

// The manifest text with the audio_overrides files of `oggs` (lower-case
// former names) renamed to ".wav"; every other byte unchanged.
std::string rewrite_audio_overrides(const std::string& text, const std::set<std::string>& oggs);

// Returns the movie summary (empty without override movies among the entries).
std::string check_movies_for_tesk(const std::vector<PackEntry>& entries,
                                  const mods::Manifest& manifest);

// The first MPEG-1/2 sequence header's picture size and rates.
MpegSequenceHeader read_mpeg_sequence_header(std::span<const std::uint8_t> bytes);

}  // namespace tovik::mod_tool
