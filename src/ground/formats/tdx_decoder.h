#pragma once
// TDX texture files: a 64-byte header and one or more animation frames, each
// a copy of the data the console uploaded into its rasterizer's memory (RQ
// transfer packets and the texel and palette bytes they point to). Only the
// layout family the supported disc uses is accepted; any deviation raises a
// one-sentence std::runtime_error and nothing is decoded partially.
//
// Formats: 32 and 24 (true colour, read directly), 8 and 4 (palette indices,
// reconstructed through the RQ memory model of tdx_rq_memory.h), with mip
// chains, split 8-bit textures of 1024 texels' width and animation frames.

#include <cstdint>
#include <span>
#include <vector>

#include "binary_reader.h"
#include "tdx_rq_memory.h"
#include "tdx_texture.h"

namespace tovik {

// The process-wide decoded-texture hook: called by `decode_tdx` with the base
// texture and then with each animation frame; it may set the texture's
// replacement. Null means none.
using TextureDecodedHook = void (*)(Texture& texture);

// Installs (or, with null, clears) the hook. Safe while other threads decode:
// a decode uses the hook it loaded when it finished decoding.
void set_texture_decoded_hook(TextureDecodedHook hook);
TextureDecodedHook texture_decoded_hook();
// The hook on the texture and then on each of its animation frames, as a
// decode runs it; a later pass over textures decoded without the hook uses
// the same order.
void run_texture_decoded_hook(TextureDecodedHook hook, Texture& texture);

// The whole file, animation frames included; then the hook.
Texture decode_tdx(ByteSpan file);

// One frame with its header (the whole file for frame 0); no hook.
Texture parse_tdx(ByteSpan frame);

// A 32-bit (expected storage mode 0) or 24-bit (mode 1) frame.
Texture parse_tdx_true_colour(ByteSpan frame, std::uint32_t expected_storage_mode);

// Checks frame count, frame length and the zero padding after the frames and
// returns the extent of frame 0 (64 + frame length).
std::uint64_t tdx_frame_extent(ByteSpan frame);

// The transfer packet (96 bytes) at `position`.
TdxTransfer read_tdx_transfer(ByteSpan frame, std::uint64_t position,
                              std::uint32_t expected_storage_mode, bool doubled,
                              std::uint32_t expected_destination_row);

// The bytes of a TDX member of a HOG image. A member's frames may run past
// its directory length into the members after it; the result then holds that
// overrun, with the relocation word of every TDX member header (positions in
// `tdx_member_positions`) that lies inside the overrun reading 1.
std::vector<std::uint8_t> tdx_member_bytes(ByteSpan image, std::uint64_t member_offset,
                                           std::uint64_t member_length,
                                           std::span<const std::uint64_t> tdx_member_positions);

}  // namespace tovik
