/*
 * Lists the ADPCM samples in the body of a 743snd SBlk bank, with the rate, length, loop and sound
 * names of each. The parser checks the layout, follows grains to tones to collect distinct sample
 * offsets, follows sounds to grains to attach names, and last walks each sample's blocks to its
 * end flag. The maps built in the first pass tie the later ones together, so that order matters.
 * Integer fields are little-endian and read with bounds checks that throw std::runtime_error.
 */
#include "sound_bank.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace tovik::audio {
namespace {

// File offset of the bank head; the offsets stored in the head count from here.
constexpr std::uint64_t kHead = 24;

[[noreturn]] void sound_bank_fail(const std::string& message) {
    throw std::runtime_error(message);
}

class BankReader {
public:
    explicit BankReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint8_t u8(std::uint64_t at) const { return bytes_[check(at, 1)]; }
    std::int8_t s8(std::uint64_t at) const { return static_cast<std::int8_t>(u8(at)); }
    std::int16_t s16(std::uint64_t at) const {
        const std::size_t i = check(at, 2);
        return static_cast<std::int16_t>(bytes_[i] | bytes_[i + 1] << 8);
    }
    std::uint32_t u32(std::uint64_t at) const {
        const std::size_t i = check(at, 4);
        return std::uint32_t{bytes_[i]} | std::uint32_t{bytes_[i + 1]} << 8 |
               std::uint32_t{bytes_[i + 2]} << 16 | std::uint32_t{bytes_[i + 3]} << 24;
    }

private:
    std::size_t check(std::uint64_t at, std::uint64_t width) const {
        // Testing the position first keeps the subtraction from wrapping, and no sum of position
        // and width is formed that could overflow. A read ending exactly at the last byte passes.
        if (at > bytes_.size() || bytes_.size() - at < width)
            sound_bank_fail("bank truncated at byte " + std::to_string(at));
        return static_cast<std::size_t>(at);
    }
    std::span<const std::uint8_t> bytes_;
};

std::string hex_offset(std::uint32_t o) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", o);
    return text;
}

}  // namespace

bool is_sblk_bank(std::span<const std::uint8_t> bytes) {
    // 28 bytes cover the 24 before the head and the four-byte tag that opens it, which memcmp
    // reads directly.
    if (bytes.size() < 28) return false;
    const BankReader r(bytes);
    return r.u32(0) == 3 && r.u32(4) == 2 && r.u32(8) == 24 &&
           std::memcmp(bytes.data() + 24, "SBlk", 4) == 0;
}

BankLayout read_bank_layout(std::span<const std::uint8_t> bytes) {
    if (!is_sblk_bank(bytes)) sound_bank_fail("not a 743snd SBlk bank");
    const BankReader r(bytes);
    BankLayout layout;
    layout.head_size = r.u32(12);
    layout.body_offset = r.u32(16);
    layout.body_size = r.u32(20);
    // The layout fields are 64-bit, so adding two 32-bit values from the file cannot wrap and slip
    // past these tests.
    if (bytes.size() < kHead + layout.head_size)
        sound_bank_fail("the bank head runs past the file");
    if (bytes.size() < layout.body_offset + layout.body_size)
        sound_bank_fail("the bank body runs past the file");
    return layout;
}

// The sign of the note selects the base rate and its magnitude the pitch, with 60 playing at the
// base. Note 60 gives 44100, -60 gives 48000, and 72 gives 22050, an octave lower. Note -36 would
// give 192000, but the clamp and the truncating cast make it 191988.
std::uint32_t bank_tone_rate(std::int32_t note, std::int32_t fine_tune) {
    const double base = note < 0 ? 48000.0 : 44100.0;
    const double semitones = fine_tune / 128.0 + 60.0 - std::abs(note);
    const double rate = std::round(std::pow(2.0, semitones / 12.0) * base);
    return static_cast<std::uint32_t>(std::clamp(rate, 1.0, 191988.28125));
}

std::map<std::int32_t, std::string> read_bank_sound_names(std::span<const std::uint8_t> bytes,
                                                          const BankLayout& layout) {
    std::map<std::int32_t, std::string> names;
    const BankReader r(bytes);
    try {
        const std::uint64_t h = layout.head_offset;
        // Without this flag bit the head has no name table, and the offset at 56 is not used.
        if ((r.u32(h + 8) & 0x100) == 0) return names;
        const std::uint64_t table = h + r.u32(h + 56);
        const std::uint64_t list = table + r.u32(table + 8);
        // The table holds 32 signed start indexes into a list of 20-byte entries, negative meaning
        // an empty run. A start of 3 begins 60 bytes into the list, and the run goes on until an
        // entry whose first four bytes are zero, or for 65536 entries at most.
        for (std::uint64_t b = 0; b < 32; ++b) {
            const std::int16_t first = r.s16(table + 24 + 2 * b);
            if (first < 0) continue;
            std::uint64_t entry = list + 20 * static_cast<std::uint64_t>(first);
            for (std::uint32_t n = 0; n < 65536; ++n, entry += 20) {
                if (r.u32(entry) == 0) break;
                std::string name;
                // A name may fill all 16 bytes without a terminator; the sound index follows it.
                for (std::uint64_t i = 0; i < 16; ++i) {
                    const std::uint8_t c = r.u8(entry + i);
                    if (c == 0) break;
                    name.push_back(static_cast<char>(c));
                }
                // If two entries give the same sound index, the first one read keeps its name.
                names.try_emplace(r.s16(entry + 16), std::move(name));
            }
        }
    } catch (const std::runtime_error&) {
        names.clear();  // a damaged name table costs the names, not the bank
    }
    return names;
}

std::vector<BankSample> parse_bank_file(std::span<const std::uint8_t> bytes) {
    const BankLayout layout = read_bank_layout(bytes);
    const BankReader r(bytes);
    const std::uint64_t h = kHead;
    const std::uint64_t head_end = h + layout.head_size;
    const std::uint64_t sounds = h + r.u32(h + 28);
    const std::uint64_t grains = h + r.u32(h + 32);
    const std::uint64_t tones = h + r.u32(h + 52);
    // A negative count is treated as an empty table.
    const std::int64_t sound_count = std::max<std::int16_t>(r.s16(h + 22), 0);
    const std::int64_t grain_count = std::max<std::int16_t>(r.s16(h + 24), 0);
    if (sounds + 12 * sound_count > head_end)
        sound_bank_fail("the sound table outside the bank head");
    if (grains + 8 * grain_count > head_end)
        sound_bank_fail("the grain table outside the bank head");

    // Keyed by body offset, so tones that share a sample yield one entry, and the ordered map
    // later gives the samples in ascending offset.
    std::map<std::uint32_t, BankSample> by_offset;
    // Grain index to body offset, for the grains that refer to a tone.
    std::map<std::int64_t, std::uint32_t> grain_sample;
    for (std::int64_t g = 0; g < grain_count; ++g) {
        const std::uint64_t grain = grains + 8 * g;
        // Only grains of type 1 lead to a tone. Their low three bytes are a byte offset into the
        // tone area: bytes 40 00 00 01 in hex mean the tone at 64.
        if (r.u8(grain + 3) != 1) continue;
        const std::uint32_t value = r.u8(grain) | r.u8(grain + 1) << 8 | r.u8(grain + 2) << 16;
        const std::uint64_t tone = tones + value;
        if (tone + 20 > head_end) sound_bank_fail("a tone outside the bank head");
        const std::uint32_t o = r.u32(tone + 16);
        grain_sample[g] = o;
        // The first grain to reach a sample sets its note, tuning and rate; later tones at the
        // same offset change nothing.
        if (by_offset.count(o) == 0) {
            BankSample s;
            s.body_offset = o;
            s.note = r.s8(tone + 2);
            s.fine_tune = r.s8(tone + 3);
            s.rate = bank_tone_rate(s.note, s.fine_tune);
            by_offset.emplace(o, std::move(s));
        }
    }

    const auto names = read_bank_sound_names(bytes, layout);
    for (std::int64_t i = 0; i < sound_count; ++i) {
        const std::uint64_t record = sounds + 12 * i;
        const std::uint32_t first = r.u32(record + 8);
        const std::int8_t count = r.s8(record + 4);
        // The field is a byte offset into the 8-byte grain records, so it must be a multiple of 8.
        // An offset of 24 with a count of 2 covers grains 3 and 4.
        if ((first & 7) != 0 || count <= 0) continue;
        for (std::int64_t k = 0; k < count; ++k) {
            const auto found = grain_sample.find(first / 8 + k);
            // Grains of other types, or past the table, were never entered in the map and are
            // passed over.
            if (found == grain_sample.end()) continue;
            const auto named = names.find(static_cast<std::int32_t>(i));
            const std::string name = named != names.end() ? named->second : "#" + std::to_string(i);
            // Each offset in grain_sample already has its entry in by_offset, so this lookup never
            // creates one.
            auto& list = by_offset[found->second].names;
            // A sound that plays one sample through several grains is listed once.
            if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
        }
    }

    std::vector<BankSample> samples;
    samples.reserve(by_offset.size());
    for (auto& [o, s] : by_offset) {
        if (o % 16 != 0 || o >= layout.body_size)
            sound_bank_fail("a tone sample at body offset " + hex_offset(o) + " outside the body");
        const std::string no_end =
            "the sample at body offset " + hex_offset(o) + " has no end block";
        // Each block must fit in the body before its flag byte is read, here for the first and in
        // the loop for the rest. With a body of 40 bytes, a sample at 32 passes the test above but
        // fails here.
        if (std::uint64_t{o} + 16 > layout.body_size) sound_bank_fail(no_end);
        std::uint64_t block = o;
        std::uint32_t index = 0;
        std::uint32_t loop_start = 0;
        std::uint8_t flags = 0;
        // The second byte of each block holds flags: 1 ends the sample, 2 on that end block makes
        // it loop, 4 marks the loop start, the last mark winning. Flags 0, 4, 0, 3 give four
        // blocks looping from block 1; ending in 1 instead gives no loop and a loop_start of 0.
        for (;;) {
            flags = r.u8(layout.body_offset + block + 1);
            if (flags & 4) loop_start = index;
            ++index;
            if (flags & 1) break;
            block += 16;
            if (block + 16 > layout.body_size) sound_bank_fail(no_end);
        }
        s.number = samples.size();
        s.block_count = index;
        s.looping = (flags & 2) != 0;
        s.loop_start = s.looping ? loop_start : 0;
        samples.push_back(std::move(s));
    }
    return samples;
}

}  // namespace tovik::audio
