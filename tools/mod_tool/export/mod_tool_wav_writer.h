#pragma once
// The tool's WAV writer: a clip as a whole 16-bit PCM WAV file in memory.
// export-sounds writes disc sounds with it, and pack's audio re-encoding and
// decode-audio write theirs, so it sits with the exporters below pack.

#include <cstdint>
#include <vector>

#include "pcm_clip.h"

namespace tovik::mod_tool {

// The whole WAV file of `clip`: the 44-byte header and the samples.
std::vector<std::uint8_t> write_wav16(const audio::PcmClip& clip);

}  // namespace tovik::mod_tool
