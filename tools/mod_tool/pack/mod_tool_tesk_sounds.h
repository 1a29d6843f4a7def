#pragma once
// The handheld (Tesk) build's sounds and movies: every sound file of a packed
// mod as a 16-bit WAV at the rate and channels of the disc sounds it
// replaces (Ogg files decoded, the manifest's audio_overrides following the
// new names), and a report of its override movies, which stay as they are.

#include <cstdint>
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

// Returns the one-line summary (empty without sound files); prints "  tesk: "
// lines; raises what ends pack.
std::string convert_sounds_for_tesk(std::vector<PackEntry>& entries, const mods::Manifest& manifest,
                                    const Options& options);

// The manifest text with the audio_overrides files of `oggs` (lower-case
// former names) renamed to ".wav"; every other byte unchanged.
std::string rewrite_audio_overrides(const std::string& text, const std::set<std::string>& oggs);

// Returns the movie summary (empty without override movies among the entries).
std::string check_movies_for_tesk(const std::vector<PackEntry>& entries,
                                  const mods::Manifest& manifest);

// The first MPEG-1/2 sequence header's picture size and rates.
MpegSequenceHeader read_mpeg_sequence_header(std::span<const std::uint8_t> bytes);

}  // namespace tovik::mod_tool
