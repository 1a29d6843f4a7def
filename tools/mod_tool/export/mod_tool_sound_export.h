#pragma once
// The export-sounds command: every QSN and VPK stream and every sound bank
// sample under the given disc paths as a 16-bit WAV file in a mod folder,
// under the sounds/ names a mod replaces them by, with one row each in the
// folder's sounds_index.csv.

#include <cstdint>
#include <span>

#include "mod_tool_options.h"
#include "pcm_clip.h"
#include "sound_bank.h"

namespace tovik::mod_tool {

// One sample of a bank's body decoded: rate and loop flag of the sample, one
// channel, 28 samples for each QR-ADPCM block.
audio::PcmClip extract_bank_sample(std::span<const std::uint8_t> bank,
                                   const audio::BankSample& sample);

// Returns 1 when none of the paths is on the disc, else 0.
int export_sounds(const Options& options);

}  // namespace tovik::mod_tool
