/*
 * Cuts pushed bytes into program stream units and turns the audio sub-stream into frames of 16-bit
 * samples. ProgramStreamDemuxer walks buffer_ with a read position and appends PES payloads to
 * video_bytes or audio_bytes, which the owner empties. BlockPcmUnpacker takes audio bytes, reads
 * one 40-byte header, then unpacks whole blocks into samples_. Both keep incomplete data until a
 * later push completes it, and both throw on bad input.
 */
#include "mvx_demux.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tovik::movie {

namespace {

// Consumed bytes stay at the front of buffer_ until they exceed this count, because erasing there
// moves all the bytes behind them and would be costly on each push.
constexpr size_t kCompactAfter = 65536;
// Bytes of one channel in one audio block, at most (the disc's movies use a
// few KiB).
constexpr int32_t kMaxInterleave = 0x100000;

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

bool all_zero(const uint8_t* data, size_t size) {
    return std::all_of(data, data + size, [](uint8_t b) { return b == 0; });
}

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

void ProgramStreamDemuxer::push(std::span<const uint8_t> bytes) {
    if (ended_) {
        if (!all_zero(bytes.data(), bytes.size())) {
            fail("MVX: non-zero bytes after the program end code");
        }
        return;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    while (parse_unit()) {
    }
    if (ended_) {
        const bool zeros = all_zero(buffer_.data() + position_, buffer_.size() - position_);
        base_offset_ += buffer_.size();
        buffer_.clear();
        position_ = 0;
        if (!zeros) {
            fail("MVX: non-zero bytes after the program end code");
        }
        return;
    }
    if (position_ > kCompactAfter) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(position_));
        base_offset_ += position_;
        position_ = 0;
    }
}

// Moves position_ only once a unit is complete, so after a false return for lack of bytes the next
// push retries from the same start code.
bool ProgramStreamDemuxer::parse_unit() {
    const size_t available = buffer_.size() - position_;
    if (available < 4) {
        return false;
    }
    const uint8_t* unit = buffer_.data() + position_;
    if (unit[0] != 0 || unit[1] != 0 || unit[2] != 1) {
        fail("MVX: desync at byte " + std::to_string(base_offset_ + position_));
    }
    const uint8_t id = unit[3];
    if (id == 0xBA) {
        if (available < 14) {
            return false;
        }
        if ((unit[4] & 0xC0) != 0x40) {
            fail("MVX: not an MPEG-2 pack header");
        }
        // The low three bits of byte 13 count stuffing bytes after the 14 fixed ones: 0xFB gives
        // 3, so the pack header takes 17 bytes.
        const size_t size = 14 + (unit[13] & 7u);
        if (available < size) {
            return false;
        }
        position_ += size;
        return true;
    }
    if (id == 0xB9) {
        // False ends the loop in push, which then sees ended_ and checks the rest of the buffer
        // for zeros.
        ended_ = true;
        position_ += 4;
        return false;
    }
    if (available < 6) {
        return false;
    }
    // The big-endian length does not count the six bytes up to its own end: 07 EC is 2028, so the
    // unit spans 2034 bytes.
    const size_t size = 6 + (size_t(unit[4]) << 8 | unit[5]);
    if (available < size) {
        return false;
    }
    switch (id) {
        case 0xBB:
        case 0xBE:
            break;
        case 0xE0:
            parse_pes(unit, size, false);
            break;
        case 0xBD:
            parse_pes(unit, size, true);
            break;
        default:
            fail("MVX: unexpected stream id " + std::to_string(id));
    }
    position_ += size;
    return true;
}

void ProgramStreamDemuxer::parse_pes(const uint8_t* unit, size_t size, bool audio) {
    // The size test comes first, so that bytes 6 to 8 are known to lie inside this packet; a
    // length field below 3 fails here.
    if (size < 9 || (unit[6] & 0xC0) != 0x80) {
        fail("MVX: not an MPEG-2 PES header");
    }
    const size_t header = unit[8];
    if (9 + header > size) {
        fail("MVX: PES header longer than the packet");
    }
    if (unit[7] & 0x80) {
        // A PTS fills bytes 9 to 13, so the header must hold at least five bytes. The marker bits
        // are checked, but the time itself is not kept.
        if (header < 5) {
            fail("MVX: PES PTS outside the header");
        }
        if (!(unit[9] & 1) || !(unit[11] & 1) || !(unit[13] & 1)) {
            fail("MVX: PTS marker bits");
        }
    }
    const uint8_t* payload = unit + 9 + header;
    size_t length = size - 9 - header;
    if (!audio) {
        video_bytes.insert(video_bytes.end(), payload, payload + length);
        return;
    }
    if (length < 4 || payload[0] != 0xFF || payload[1] != 0xA0 || payload[2] != 0 ||
        payload[3] != 0) {
        fail("MVX: unexpected audio sub-header");
    }
    audio_bytes.insert(audio_bytes.end(), payload + 4, payload + length);
}

void BlockPcmUnpacker::push(std::span<const uint8_t> bytes) {
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    if (!header_seen_) {
        if (input_.size() < 40) {
            return;
        }
        const uint8_t* h = input_.data();
        if (std::memcmp(h, "SShd", 4) != 0) {
            fail("MVX audio: missing SShd");
        }
        if (le32(h + 4) != 24 || le32(h + 8) != 1 || le32(h + 16) != 2) {
            fail("MVX audio: unsupported SShd (size/type/channels)");
        }
        // A value of 0x80000000 or more turns negative here and fails the next check. An odd one
        // would cut a 16-bit sample in two at the end of a channel's run.
        const int32_t interleave = int32_t(le32(h + 20));
        if (interleave <= 0 || interleave % 2 != 0) {
            fail("MVX audio: bad interleave");
        }
        // A partial block waits whole for its end, so a huge interleave would
        // keep every audio byte and never give a sample.
        if (interleave > kMaxInterleave) {
            fail("MVX audio: interleave past 1048576 bytes");
        }
        if (std::memcmp(h + 32, "SSbd", 4) != 0) {
            fail("MVX audio: missing SSbd");
        }
        body_size_ = le32(h + 4);
        sample_type_ = le32(h + 8);
        rate_ = le32(h + 12);
        channels_ = int32_t(le32(h + 16));
        interleave_ = interleave;
        reserved0_ = le32(h + 24);
        reserved1_ = le32(h + 28);
        data_size_ = le32(h + 36);
        header_seen_ = true;
        input_.erase(input_.begin(), input_.begin() + 40);
    }
    // With 2 channels and an interleave of 512 a block is 1024 bytes; 2500 waiting bytes give 2048
    // to unpack and leave 452. The header checks keep block above zero for the division.
    const size_t block = size_t(channels_) * size_t(interleave_);
    const size_t whole = input_.size() / block * block;
    if (whole == 0) {
        return;
    }
    unpack(input_.data(), whole);
    input_.erase(input_.begin(), input_.begin() + std::ptrdiff_t(whole));
}

// A block holds one run of samples per channel, one after the other: with 2 channels and an
// interleave of 4 bytes, L0 L1 R0 R1 comes out as L0 R0 L1 R1.
void BlockPcmUnpacker::unpack(const uint8_t* data, size_t size) {
    if (channels_ <= 0 || interleave_ < 1 || interleave_ % 2 != 0) {
        fail("MVX audio: bad block layout");
    }
    const size_t interleave = size_t(interleave_);
    const size_t block = size_t(channels_) * interleave;
    if (size % block != 0) {
        fail("MVX audio: partial block");
    }
    samples_.reserve(samples_.size() + size / 2);
    for (size_t at = 0; at < size; at += block) {
        const uint8_t* b = data + at;
        for (size_t i = 0; i < interleave / 2; ++i) {
            for (size_t c = 0; c < size_t(channels_); ++c) {
                const uint8_t* s = b + c * interleave + 2 * i;
                samples_.push_back(int16_t(uint16_t(s[0] | s[1] << 8)));
            }
        }
    }
}

bool BlockPcmUnpacker::audio_format(int& rate, int& channels) const {
    if (!header_seen_) {
        return false;
    }
    rate = int(rate_);
    channels = channels_;
    return true;
}

void BlockPcmUnpacker::take_samples(std::vector<int16_t>& out) {
    out.insert(out.end(), samples_.begin(), samples_.end());
    samples_.clear();
}

}  // namespace tovik::movie
