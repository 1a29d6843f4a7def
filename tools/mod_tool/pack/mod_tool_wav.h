#pragma once
// The tool's audio output: mod audio files re-encoded as 16-bit PCM WAV files
// at a wanted rate and channel count, and the decode-audio command, all
// through the game's own decoders and the exporters' WAV writer.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "mod_tool_options.h"

namespace tovik::mod_tool {

// A WAV or Ogg Vorbis file (chosen by content) as a 16-bit WAV. A wanted rate
// or channel count of 0 keeps the file's own; the result never exceeds the
// largest values.
std::vector<std::uint8_t> decode_to_wav16(std::span<const std::uint8_t> bytes,
                                          std::uint32_t wanted_rate,
                                          std::uint32_t wanted_channels,
                                          std::uint32_t largest_rate,
                                          std::uint32_t largest_channels);

// The output name of decode-audio: the file name with its extension (from
// the last dot that is not the first character) replaced by ".wav".
std::filesystem::path wav_output_name(const std::filesystem::path& input);

// "decode-audio --out <folder> <.wav | .ogg>...": 0 when every file was
// converted, 1 when any failed (each failure is one line on standard output).
int decode_audio(const Options& options);

}  // namespace tovik::mod_tool
