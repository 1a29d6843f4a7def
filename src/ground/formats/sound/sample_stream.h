#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pcm_clip.h"
#include "qr_adpcm.h"

namespace tovik::audio {

struct QsnHeader {
    std::uint32_t version = 0;
    std::uint32_t data_size = 0;
    std::uint32_t rate = 0;
    std::string name;
};

struct VpkHeader {
    std::uint32_t data_size = 0;
    std::uint32_t data_offset = 0;
    std::uint32_t chunk_size = 0;
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
};

bool is_qsn(std::span<const std::uint8_t> bytes);
bool is_vpk(std::span<const std::uint8_t> bytes);

QsnHeader parse_qsn_header(std::span<const std::uint8_t> bytes, std::uint64_t file_size);
QsnHeader read_qsn_header(std::span<const std::uint8_t> bytes);
VpkHeader parse_vpk_header(std::span<const std::uint8_t> bytes, std::uint64_t file_size);
VpkHeader read_vpk_header(std::span<const std::uint8_t> bytes);

// Bytes from the file's start that a QSN or VPK file must hold, from its header.
std::uint64_t sample_stream_size(std::span<const std::uint8_t> bytes);

PcmClip decode_qsn(std::span<const std::uint8_t> file);
PcmClip decode_vpk(std::span<const std::uint8_t> file);
PcmClip open_sample_stream(std::span<const std::uint8_t> file);

// Decodes the chunk at `offset` in `bytes`, whose first frame lies at
// `decoded_bytes` bytes into each channel's data, into the clip.
void decode_vpk_chunk(const VpkHeader& header, std::span<const std::uint8_t> bytes,
                      std::uint64_t offset, std::uint64_t decoded_bytes,
                      std::vector<AdpcmHistory>& histories, PcmClip& clip);

// Reads `count` bytes at `offset` of a VPK file.
using VpkReader =
    std::function<std::vector<std::uint8_t>(std::uint64_t offset, std::uint64_t count)>;

// A VPK file decoded chunk by chunk as playback advances.
struct VpkStream {
    VpkHeader header;
    VpkReader reader;
    std::shared_ptr<PcmClip> clip;
    std::vector<AdpcmHistory> history;
    std::uint64_t chunk_index = 0;
    std::uint64_t decoded_bytes = 0;

    std::uint64_t frames_decoded() const;
    // Decodes whole chunks until the clip holds at least `frames` frames or the data ends.
    void decode_until(std::uint64_t frames);
};

// `source_size` is how many bytes the reader can give from the file's start;
// a header whose chunks reach past it is refused before the clip is allocated.
VpkStream make_stream_source(std::span<const std::uint8_t> header_bytes, VpkReader reader,
                             bool allow_ring, std::uint64_t source_size);

}  // namespace tovik::audio
