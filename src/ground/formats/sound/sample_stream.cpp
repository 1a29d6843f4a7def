/*
 * Turns two audio containers, QSNp and VPK, from bytes into PCM clips. Both carry 16-byte ADPCM
 * frames of 28 samples, but QSNp is big-endian mono that stops at a flagged frame, while VPK is
 * little-endian with up to eight channels and takes its length from the header. Headers are
 * validated first, because the decoders divide by their fields and size buffers from them.
 * Whole-file and streamed VPK decoding share one chunk decoder and carry a history per channel
 * from chunk to chunk, so chunks must be decoded in file order. Bad input ends in a
 * std::runtime_error.
 */
#include "sample_stream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tovik::audio {
namespace {

constexpr std::size_t kQsnHeaderBytes = 48;
constexpr std::size_t kVpkHeaderBytes = 32;

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | std::uint32_t{b[at + 3]};
}

std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

[[noreturn]] void fail(const char* message) {
    throw std::runtime_error(message);
}

// Bytes the chunks of a VPK file span from its start; the header must have
// non-zero channels and chunk_size, chunk_size a multiple of channels.
std::uint64_t vpk_extent(const VpkHeader& h) {
    // Rounds up to whole chunks, since the last one is stored at full size even when partly used.
    // With 2 channels, chunk_size 64 and data_size 48, block is 32, chunks is (48 + 31) / 32 = 2,
    // and the extent is 128 bytes past data_offset.
    const std::uint64_t block = h.chunk_size / h.channels;
    if (block == 0) return h.data_offset;
    const std::uint64_t chunks = (std::uint64_t{h.data_size} + block - 1) / block;
    return std::uint64_t{h.chunk_size} * chunks + h.data_offset;
}

// A null file_size skips the one check that needs the size of the whole file, so a caller holding
// just the first 48 bytes can still read the header.
QsnHeader qsn_header(std::span<const std::uint8_t> b, const std::uint64_t* file_size) {
    if (!is_qsn(b) || b.size() < kQsnHeaderBytes) fail("Not a QSNp file");
    QsnHeader h;
    h.version = be32(b, 4);
    h.data_size = be32(b, 12);
    h.rate = be32(b, 16);
    const auto* name = reinterpret_cast<const char*>(b.data() + 32);
    // The name field is 16 bytes and has no terminator when full, so the length is bounded here.
    h.name.assign(name, strnlen(name, 16));
    if (h.data_size % 16 != 0) fail("QSN data outside the file");
    // The header size is compared first so that the subtraction cannot wrap below zero.
    if (file_size != nullptr &&
        (*file_size < kQsnHeaderBytes || h.data_size > *file_size - kQsnHeaderBytes))
        fail("QSN data outside the file");
    if (h.rate == 0) fail("QSN without a rate");
    return h;
}

VpkHeader vpk_header(std::span<const std::uint8_t> b, const std::uint64_t* file_size) {
    if (!is_vpk(b) || b.size() < kVpkHeaderBytes) fail("Not a VPK file");
    VpkHeader h;
    h.data_size = le32(b, 4);
    h.data_offset = le32(b, 8);
    h.chunk_size = le32(b, 12);
    h.rate = le32(b, 16);
    h.channels = le32(b, 20);
    // The chunk_size test makes each channel's block a non-zero multiple of 16, so a frame never
    // straddles two blocks. Channels is tested before it because the modulo would otherwise divide
    // by zero.
    if (h.channels < 1 || h.channels > 8 || h.rate == 0 || h.chunk_size == 0 ||
        h.chunk_size % (16 * h.channels) != 0 || h.data_size % 16 != 0)
        fail("Unsupported VPK header");
    if (file_size != nullptr && vpk_extent(h) > *file_size) fail("VPK data outside the file");
    return h;
}

}  // namespace

bool is_qsn(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "QSNp", 4) == 0;
}

bool is_vpk(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), " KPV", 4) == 0;
}

QsnHeader parse_qsn_header(std::span<const std::uint8_t> bytes, std::uint64_t file_size) {
    return qsn_header(bytes, &file_size);
}

QsnHeader read_qsn_header(std::span<const std::uint8_t> bytes) {
    return qsn_header(bytes, nullptr);
}

VpkHeader parse_vpk_header(std::span<const std::uint8_t> bytes, std::uint64_t file_size) {
    return vpk_header(bytes, &file_size);
}

VpkHeader read_vpk_header(std::span<const std::uint8_t> bytes) {
    return vpk_header(bytes, nullptr);
}

// Needs just the header bytes, 48 for QSNp or 32 for VPK, so a caller can learn how much to load
// before it has the rest. It checks no more than the arithmetic requires; the rate and the channel
// limit are left to the header parsers.
std::uint64_t sample_stream_size(std::span<const std::uint8_t> bytes) {
    if (is_qsn(bytes)) {
        if (bytes.size() < kQsnHeaderBytes) fail("QSN header outside the file");
        return std::uint64_t{be32(bytes, 12)} + kQsnHeaderBytes;
    }
    if (is_vpk(bytes)) {
        if (bytes.size() < kVpkHeaderBytes) fail("VPK header outside the file");
        VpkHeader h;
        h.data_size = le32(bytes, 4);
        h.data_offset = le32(bytes, 8);
        h.chunk_size = le32(bytes, 12);
        h.channels = le32(bytes, 20);
        // These are the preconditions of vpk_extent, which divides by channels and then by the
        // block size.
        if (h.channels == 0 || h.chunk_size == 0 || h.chunk_size % h.channels != 0)
            fail("Unsupported VPK header");
        return vpk_extent(h);
    }
    fail("Stream is neither QSNp nor VPK");
}

PcmClip decode_qsn(std::span<const std::uint8_t> file) {
    const QsnHeader h = parse_qsn_header(file, file.size());
    PcmClip clip;
    clip.rate = h.rate;
    clip.channels = 1;
    // One history runs through the whole file, as each frame is predicted from the samples before
    // it.
    AdpcmHistory history;
    std::array<std::int16_t, 28> frame{};
    const std::uint64_t end = std::uint64_t{h.data_size} + kQsnHeaderBytes;
    for (std::uint64_t at = kQsnHeaderBytes; at < end; at += kAdpcmFrameBytes) {
        const std::uint8_t flags =
            decode_adpcm_frames(file.subspan(at, kAdpcmFrameBytes), history, frame);
        clip.samples.insert(clip.samples.end(), frame.begin(), frame.end());
        // Bit 0 ends the stream and bit 1 then says whether it loops: flags 3 end a looping clip,
        // flags 1 a one-shot. The end frame's own samples are already in the clip, and data after
        // it is ignored.
        if (flags & 1) {
            clip.loops = (flags & 2) != 0;
            return clip;
        }
    }
    // Reached when data_size is used up without an end flag, which includes a data_size of 0.
    fail("QSN without an end frame");
}

void decode_vpk_chunk(const VpkHeader& header, std::span<const std::uint8_t> bytes,
                      std::uint64_t offset, std::uint64_t decoded_bytes,
                      std::vector<AdpcmHistory>& histories, PcmClip& clip) {
    const std::uint64_t block = header.chunk_size / header.channels;
    // data_size counts bytes per channel. The last chunk may be partly used: with data_size 48 and
    // block 32, the second chunk has 16 bytes left, so one frame per channel is decoded and the
    // rest of each block is skipped.
    const std::uint64_t left =
        header.data_size > decoded_bytes ? header.data_size - decoded_bytes : 0;
    const std::uint64_t count = std::min(left, block);
    std::array<std::int16_t, 28> frame{};
    for (std::uint32_t c = 0; c < header.channels; ++c) {
        for (std::uint64_t f = 0; f < count; f += kAdpcmFrameBytes) {
            // Channels lie one after another within the chunk, and each starts on a full block
            // even when count is shorter.
            const std::uint64_t at = offset + c * block + f;
            if (at > bytes.size() || bytes.size() - at < kAdpcmFrameBytes)
                fail("VPK chunk read short");
            if (decode_adpcm_frames(bytes.subspan(at, kAdpcmFrameBytes), histories[c], frame) != 0)
                fail("VPK frame with flags");
            // Turns a byte position in the channel into a sample frame: decoded_bytes 32 plus f 16
            // is ADPCM frame 3, so output begins at 3 * 28 = 84.
            const std::uint64_t first = (decoded_bytes + f) / kAdpcmFrameBytes * kAdpcmFrameSamples;
            for (std::size_t i = 0; i < kAdpcmFrameSamples; ++i)
                clip.slot_at(first + i, c) = frame[i];
        }
    }
}

PcmClip decode_vpk(std::span<const std::uint8_t> file) {
    const VpkHeader h = parse_vpk_header(file, file.size());
    PcmClip clip;
    clip.rate = h.rate;
    clip.channels = h.channels;
    // The header check has already held the chunks to the file's size, which bounds this
    // allocation. For 2 channels and data_size 160 it is 2 * 10 * 28 = 560 samples.
    clip.samples.assign(std::size_t{h.channels} * (h.data_size / 16) * 28, 0);
    std::vector<AdpcmHistory> histories(h.channels);
    const std::uint64_t block = h.chunk_size / h.channels;
    for (std::uint64_t k = 0; k * block < h.data_size; ++k)
        decode_vpk_chunk(h, file, std::uint64_t{h.chunk_size} * k + h.data_offset, k * block,
                         histories, clip);
    return clip;
}

PcmClip open_sample_stream(std::span<const std::uint8_t> file) {
    if (is_qsn(file)) return decode_qsn(file);
    if (is_vpk(file)) return decode_vpk(file);
    fail("Stream is neither QSNp nor VPK");
}

// decoded_bytes grows by whole blocks and can pass data_size on the last chunk, so it is capped
// first. With data_size 48 and two blocks of 32, the cap gives 48 / 16 * 28 = 84 frames, not 112.
std::uint64_t VpkStream::frames_decoded() const {
    return std::min<std::uint64_t>(decoded_bytes, header.data_size) / kAdpcmFrameBytes *
           kAdpcmFrameSamples;
}

void VpkStream::decode_until(std::uint64_t frames) {
    // A request well behind the decoded position restarts from the first chunk, because the
    // histories cannot be run backwards. Half a ring of slack keeps small steps back from doing
    // so: with a ring of 224 and 560 frames decoded, asking for 400 restarts (512 < 560) but
    // asking for 450 does not. A clip without a ring keeps all its frames and never restarts.
    if (clip->ring_frames != 0 && frames != 0 &&
        frames + clip->ring_frames / 2 < frames_decoded()) {
        decoded_bytes = 0;
        chunk_index = 0;
        std::fill(history.begin(), history.end(), AdpcmHistory{});
    }
    const std::uint64_t block = header.chunk_size / header.channels;
    while (decoded_bytes < header.data_size && frames_decoded() < frames) {
        const std::vector<std::uint8_t> chunk = reader(
            std::uint64_t{header.chunk_size} * chunk_index + header.data_offset, header.chunk_size);
        if (chunk.size() != header.chunk_size) fail("VPK chunk read short");
        // Decode into copies so a bad frame leaves the stream at its last whole chunk.
        std::vector<AdpcmHistory> next = history;
        decode_vpk_chunk(header, chunk, 0, decoded_bytes, next, *clip);
        history = std::move(next);
        ++chunk_index;
        decoded_bytes += block;
    }
}

VpkStream make_stream_source(std::span<const std::uint8_t> header_bytes, VpkReader reader,
                             bool allow_ring, std::uint64_t source_size) {
    // This size comes from the same header that is parsed next, so that parse tests the fields
    // alone; the comparison with the real source follows it. A QSNp header gets past this call but
    // is refused by the VPK parser.
    const std::uint64_t size = sample_stream_size(header_bytes);
    VpkStream s;
    s.header = parse_vpk_header(header_bytes, size);
    // Hardening: the clip is sized from the header, so a header that claims
    // more data than the source holds would otherwise allocate for data that
    // is not there.
    if (size > source_size) fail("VPK data outside the file");
    s.reader = std::move(reader);
    s.history.assign(s.header.channels, AdpcmHistory{});
    s.clip = std::make_shared<PcmClip>();
    PcmClip& clip = *s.clip;
    clip.rate = s.header.rate;
    clip.channels = s.header.channels;
    const std::uint64_t block = s.header.chunk_size / s.header.channels;
    const std::uint64_t per_chunk = block / 16 * 28;
    const std::uint64_t total = std::uint64_t{s.header.data_size} / 16 * 28;
    // A ring of four chunks is used when the data is longer than six, otherwise the clip holds
    // everything. With 56 frames per chunk, a total of 392 exceeds 336 and gets a 224-frame ring,
    // while exactly 336 is kept whole. The head buffer has room for one chunk.
    if (allow_ring && per_chunk != 0 && total > 6 * per_chunk) {
        clip.ring_frames = 4 * per_chunk;
        clip.total_frames = total;
        clip.head.assign(clip.channels * per_chunk, 0);
        clip.samples.assign(clip.channels * 4 * per_chunk, 0);
    } else {
        clip.samples.assign(clip.channels * total, 0);
    }
    return s;
}

}  // namespace tovik::audio
