#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "audio_source.h"
#include "vorbis_decoder.h"

namespace tovik::mods {

struct OggPacket {
    std::vector<std::uint8_t> bytes;
    std::int64_t granule = -1;
    bool eos = false;
    bool first_granule = false;
};

// The complete packets of the file's first logical stream, every page's CRC checked.
std::vector<OggPacket> read_ogg_packets(std::span<const std::uint8_t> bytes);

// The Ogg CRC-32 (polynomial 0x04C11DB7, initial 0, no final inversion).
std::uint32_t ogg_crc(std::span<const std::uint8_t> bytes);

class OggVorbisSource : public AudioSource {
public:
    explicit OggVorbisSource(std::span<const std::uint8_t> bytes);
    bool at_end() const override;
    std::uint64_t read(std::vector<float>& out) override;

    std::vector<OggPacket> packets;
    audio::VorbisDecoder decoder;
    std::size_t packet_count = 0;
    std::size_t next_packet = 3;
    std::uint64_t skip_frames = 0;
    std::uint64_t skipped = 0;
    std::uint64_t frames_out = 0;
};

}  // namespace tovik::mods
