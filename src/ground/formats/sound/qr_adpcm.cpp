/*
 * Decodes and encodes 16-byte ADPCM frames of 28 samples. Each sample is a prediction from the two
 * before it plus a scaled 4-bit residual, so both directions carry that two-sample history from
 * frame to frame and must work in order. The encoder tries each filter and shift on a block, keeps
 * the pair with the least squared error, then codes the block again with it.
 */
#include "qr_adpcm.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace tovik::audio {
namespace {

// Weights of the last sample and the one before, in 64ths.
constexpr std::int32_t kCoef[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};

std::int32_t clamp16(std::int32_t v) {
    return std::clamp<std::int32_t>(v, -32768, 32767);
}

}  // namespace

std::uint8_t decode_adpcm_frames(std::span<const std::uint8_t> frame, AdpcmHistory& history,
                                 std::array<std::int16_t, 28>& out) {
    if (frame.size() != kAdpcmFrameBytes)
        throw std::runtime_error("QR-ADPCM frame is not 16 bytes");
    unsigned filter = frame[0] >> 4;
    unsigned shift = frame[0] & 15;
    // This one pattern would fail the filter check below as filter 12; it is decoded with filter 0
    // and shift 0 instead.
    if (frame[0] == 0xC0 &&
        std::all_of(frame.begin() + 1, frame.end(), [](std::uint8_t b) { return b == 0; })) {
        filter = 0;
        shift = 0;
    }
    if (filter > 4 || shift > 12)
        throw std::runtime_error("QR-ADPCM frame with filter " + std::to_string(filter) +
                                 " shift " + std::to_string(shift));
    const std::int32_t c0 = kCoef[filter][0];
    const std::int32_t c1 = kCoef[filter][1];
    std::int32_t s1 = history.s1;
    std::int32_t s2 = history.s2;
    for (std::size_t i = 0; i < kAdpcmFrameSamples; ++i) {
        const std::uint8_t byte = frame[2 + i / 2];
        // The low nibble comes first.
        const unsigned nibble = (i & 1) ? (byte >> 4) : (byte & 15);
        // Placing the nibble in the top four bits gives it a sign: 0xF becomes -4096, which shift
        // 12 reduces to -1.
        const std::int32_t d =
            static_cast<std::int16_t>(static_cast<std::uint16_t>(nibble << 12)) >> shift;
        // Wrapping 32-bit arithmetic, as the sound processor computes it.
        const std::uint32_t sum = static_cast<std::uint32_t>(c0) * static_cast<std::uint32_t>(s1) +
                                  static_cast<std::uint32_t>(c1) * static_cast<std::uint32_t>(s2) +
                                  32u;
        // The added 32 rounds to nearest: filter 1 after a sample of 100 gives (6000 + 32) >> 6 =
        // 94.
        const std::int32_t p = static_cast<std::int32_t>(sum) >> 6;
        const std::int32_t sample = clamp16(d + p);
        s2 = s1;
        s1 = sample;
        out[i] = static_cast<std::int16_t>(sample);
    }
    // Written back at the end, so a frame that throws leaves the history as it was.
    history.s1 = s1;
    history.s2 = s2;
    return frame[1];
}

namespace {

// One block's coding; stops early once the error passes `give_up`, since a
// trial that cannot beat the best so far need not finish.
std::int64_t code_block(std::span<const std::int16_t, 28> samples, unsigned filter, unsigned shift,
                        std::int32_t& s1, std::int32_t& s2, std::uint8_t* block,
                        std::int64_t give_up) {
    const std::int32_t c0 = kCoef[filter][0];
    const std::int32_t c1 = kCoef[filter][1];
    const unsigned bits = 12 - shift;
    // Half a step, for rounding; at shift 12 the step is 1 and this is 0.
    const std::int32_t half = (std::int32_t{1} << bits) / 2;
    std::int64_t error = 0;
    for (std::size_t i = 0; i < kAdpcmFrameSamples; ++i) {
        const std::int32_t x = samples[i];
        // Predicts from reconstructed samples, as the decoder will, so coding errors do not build
        // up unseen.
        const std::int32_t p = (s1 * c0 + s2 * c1 + 32) >> 6;
        // Both numerators are non-negative, so the shift is the truncating division.
        std::int32_t v = x - p < 0 ? -((p - x + half) >> bits) : (x - p + half) >> bits;
        // At shift 8 the step is 16: a difference of 100 codes as 6, while 200 would need 13 and
        // is held to 7.
        v = std::clamp(v, -8, 7);
        const std::int32_t y = clamp16(p + v * (std::int32_t{1} << bits));
        s2 = s1;
        s1 = y;
        const std::int64_t e = static_cast<std::int64_t>(x) - y;
        error += e * e;
        if (block != nullptr)
            block[2 + i / 2] |= static_cast<std::uint8_t>((v & 15) << ((i & 1) ? 4 : 0));
        else if (error >= give_up)
            return error;
    }
    return error;
}

}  // namespace

// Fills the 14 data bytes by OR, so they must start as zero; the first two bytes are left to the
// caller. s1 and s2 advance to the next block's history.
std::int64_t encode_adpcm_block(std::span<const std::int16_t, 28> samples, unsigned filter,
                                unsigned shift, std::int32_t& s1, std::int32_t& s2,
                                std::uint8_t* block) {
    return code_block(samples, filter, shift, s1, s2, block,
                      std::numeric_limits<std::int64_t>::max());
}

std::vector<std::uint8_t> encode_adpcm_blocks(std::span<const std::int16_t> samples, bool looping) {
    // Rounds up, so 29 samples take two blocks, and empty input still gives one block of silence.
    const std::size_t n = std::max<std::size_t>(1, (samples.size() + 27) / 28);
    std::vector<std::uint8_t> out(n * kAdpcmFrameBytes, 0);
    std::int32_t s1 = 0;
    std::int32_t s2 = 0;
    const std::uint8_t loop_bits = looping ? 2 : 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::array<std::int16_t, 28> in{};
        const std::size_t first = i * 28;
        for (std::size_t j = 0; j < 28 && first + j < samples.size(); ++j)
            in[j] = samples[first + j];
        unsigned best_f = 0;
        unsigned best_s = 0;
        std::int64_t best = std::numeric_limits<std::int64_t>::max();
        for (unsigned f = 0; f < 5; ++f) {
            for (unsigned s = 0; s <= 12; ++s) {
                // Trials run on copies; the real history advances once, in the final coding below.
                std::int32_t t1 = s1;
                std::int32_t t2 = s2;
                const std::int64_t e = code_block(in, f, s, t1, t2, nullptr, best);
                // On a tie the earlier pair stays, so silence gets filter 0 and shift 0. A trial
                // stopped early returns at least `best` and is rejected here.
                if (e < best) {
                    best = e;
                    best_f = f;
                    best_s = s;
                }
            }
        }
        std::uint8_t* block = out.data() + i * kAdpcmFrameBytes;
        block[0] = static_cast<std::uint8_t>(best_f << 4 | best_s);
        encode_adpcm_block(in, best_f, best_s, s1, s2, block);
        // Bit 1 marks the last block, 2 every block of a looping sound, 4 the first. A looping
        // sound of one block gets 7.
        std::uint8_t flags = loop_bits;
        if (i == n - 1) flags |= 1;
        if (i == 0) flags |= 4;
        block[1] = flags;
    }
    return out;
}

}  // namespace tovik::audio
