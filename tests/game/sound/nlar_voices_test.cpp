/*
 * Drives NlarVoices through its register, switch and address entries and checks the samples it
 * renders, the voice state it reports and the text of its refusals. The usual path is that frames
 * builds ADPCM bytes, OneVoice loads them into sound RAM and sets up voice 3, the test keys that
 * voice on, and render adds its output to a buffer. Expected samples come from decoded, from
 * scenario data made by a Python model, or from a second voice set up alike and rendered in step.
 * A voice keeps its position and envelope between render calls, so the number of frames rendered
 * so far matters in these tests.
 */
#include "nlar_voices.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "error_text.h"
#include "voice_cases.h"

namespace tovik::audio {
namespace {

using test::error_of;

// Switch entries carry their number in the high byte, so 24 << 8 is 0x1800. The value written to
// one is a mask with one bit per voice, which is why voice 3 appears below as 1u << 3.
constexpr std::uint16_t kDryLeft = 24 << 8, kWetLeft = 25 << 8, kDryRight = 26 << 8,
                        kKeyOn = 21 << 8, kKeyOff = 22 << 8, kNoise = 20 << 8;

// Packs the register number into the high byte, the voice from bit 1 up and the core into bit 0.
// For example, reg(2, 3) is 0x206, and reg(0, 24) is 0x030, the first voice number that is
// refused.
std::uint16_t reg(unsigned number, unsigned voice, unsigned core = 0) {
    return static_cast<std::uint16_t>(number << 8 | voice << 1 | core);
}
// Start address entries have their own base but the same voice and core bits: voice 3 gives 0x2046
// and voice 24 gives 0x2070.
std::uint16_t address_entry(unsigned voice, unsigned core = 0) {
    return static_cast<std::uint16_t>(0x2040 + (voice << 1) + core);
}

// Frames of filter 0 and shift 4 whose nibbles count up, the last frame with
// the given flags.
std::vector<std::uint8_t> frames(std::size_t count, std::uint8_t last_flags = 1) {
    // A frame is 16 bytes, a header, a flag byte and 14 data bytes holding 28 samples. Data bytes
    // go up by 37 modulo 256 across frame borders (0, 37, 74 and so on, the eighth being 259 - 256
    // = 3), so neighbouring frames differ.
    std::vector<std::uint8_t> bytes;
    for (std::size_t f = 0; f < count; ++f) {
        bytes.push_back(0x04);
        bytes.push_back(f + 1 == count ? last_flags : 0);
        for (int i = 0; i < 14; ++i) bytes.push_back(static_cast<std::uint8_t>((f * 14 + i) * 37));
    }
    return bytes;
}

// Decodes the data outside the voice model to give the reference samples. One history runs through
// all the blocks because a block's prediction can depend on the samples before it. The size must
// be a multiple of 16, as each step takes a whole block.
std::vector<std::int16_t> decoded(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::int16_t> samples;
    AdpcmHistory history;
    std::array<std::int16_t, 28> block{};
    for (std::size_t at = 0; at < bytes.size(); at += 16) {
        decode_adpcm_frames(std::span(bytes.data() + at, 16), history, block);
        samples.insert(samples.end(), block.begin(), block.end());
    }
    return samples;
}

// A voice at 0x1000 holding `data`, pitch 4096, a fast attack and slow
// sustain, mixed to both sides at the given volume.
struct OneVoice {
    NlarVoices voices;
    // Leaves the voice set up but silent: key on is left to the test, so that it can change
    // registers, masks or overlays first. Pitch 4096 advances one sample per output frame, which
    // keeps sample positions easy to count.
    explicit OneVoice(const std::vector<std::uint8_t>& data, std::uint16_t volume = 0x3fff) {
        voices.write_sound_ram(0x1000, data.data(), data.size());
        voices.set_parameter(reg(0, 3), volume);
        voices.set_parameter(reg(1, 3), volume);
        voices.set_parameter(reg(2, 3), 4096);
        voices.set_parameter(reg(3, 3), 0x000f);
        voices.set_parameter(reg(4, 3), 0x1fc0);
        voices.set_address(address_entry(3), 0x1000);
        voices.set_switch(kDryLeft, 1u << 3);
        voices.set_switch(kDryRight, 1u << 3);
    }
    // Returns interleaved left and right samples. The voice model adds to what the buffer holds,
    // so a fill other than 0 shows up in the result.
    std::vector<std::int16_t> render(std::size_t count, std::int16_t fill = 0) {
        std::vector<std::int16_t> out(2 * count, fill);
        voices.render(count, out);
        return out;
    }
};

// Replays each scenario on a fresh NlarVoices, one operation after another, so an early register
// write affects the later renders. The test is skipped if the scenarios were not built.
TEST(NlarVoices, AgreesWithThePythonModel) {
#ifdef TOVIK_HAVE_VOICE_CASES
    for (std::size_t s = 0; s < test::kVoiceScenarioCount; ++s) {
        const auto& scenario = test::kVoiceScenarios[s];
        NlarVoices voices;
        for (std::size_t w = 0; w < scenario.ram_count; ++w) {
            voices.write_sound_ram(scenario.ram[w].address, scenario.ram[w].data,
                                   scenario.ram[w].size);
        }
        std::size_t renders = 0, mismatched = 0;
        for (std::size_t i = 0; i < scenario.op_count; ++i) {
            // The meaning of the fields depends on the kind. For writes, a is the entry and b the
            // value; for a render, a is the frame count, b the value that fills the buffer
            // beforehand and c the offset of the expected samples.
            const auto& op = scenario.ops[i];
            const auto entry = static_cast<std::uint16_t>(op.a);
            switch (op.kind) {
                case 1:
                    voices.set_parameter(entry, static_cast<std::uint16_t>(op.b));
                    break;
                case 2:
                    voices.set_switch(entry, op.b);
                    break;
                case 3:
                    voices.set_address(entry, op.b);
                    break;
                default: {
                    std::vector<std::int16_t> out(2 * op.a, static_cast<std::int16_t>(op.b));
                    voices.render(op.a, out);
                    ++renders;
                    // Only the first three differences of a scenario are reported one by one,
                    // since one wrong state tends to spoil the renders after it. The total is
                    // still checked at the end.
                    if (!std::equal(out.begin(), out.end(), scenario.expected + op.c) &&
                        ++mismatched <= 3) {
                        ADD_FAILURE() << "seed " << scenario.seed << ": render at op " << i
                                      << " differs from the model";
                    }
                }
            }
        }
        EXPECT_EQ(mismatched, 0u) << "seed " << scenario.seed;
        // Guards against a scenario that passes because it hardly renders anything.
        EXPECT_GT(renders, 50u);
    }
#else
    GTEST_SKIP() << "no python3 when the build was configured: the model's scenarios were not made";
#endif
}

// The entry numbers in the messages are hexadecimal, so they can be worked out from reg and
// address_entry: the level of voice 24 is 5 << 8 | 24 << 1, printed as 530.
TEST(NlarVoices, RefusedEntriesAndAddresses) {
    NlarVoices voices;
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* error;
    };
    // Fifteen bytes are one short of an ADPCM block. The write at 0x1ffff0 names 17 bytes, which
    // would end at 0x200001, one byte past the end of sound RAM.
    const std::vector<std::uint8_t> odd(15, 0);
    const Case cases[] = {
        {"register 5 write", [&] { voices.set_parameter(reg(5, 0), 1); },
         "NLAR host model: libqz parameter entry 500 is not modelled"},
        {"voice 24", [&] { voices.set_parameter(reg(0, 24), 1); },
         "NLAR host model: libqz parameter entry 30 is not modelled"},
        {"level of voice 24", [&] { voices.get_parameter(reg(5, 24)); },
         "NLAR host model: libqz parameter read 530 is not modelled"},
        {"pitch read", [&] { voices.get_parameter(reg(2, 0)); },
         "NLAR host model: libqz parameter read 200 is not modelled"},
        {"switch with a voice", [&] { voices.set_switch(kDryLeft | 2, 1); },
         "NLAR host model: libqz switch entry 1802 is not modelled"},
        {"switch 23", [&] { voices.set_switch(23 << 8, 1); },
         "NLAR host model: libqz switch entry 1700 is not modelled"},
        {"key-on read", [&] { voices.get_switch(kKeyOn); },
         "NLAR host model: libqz switch read 1500 is not modelled"},
        {"address of voice 24", [&] { voices.set_address(address_entry(24), 0); },
         "NLAR host model: libqz address entry 2070 is not modelled"},
        {"address beyond RAM", [&] { voices.set_address(address_entry(0), 0x200000); },
         "NLAR host model: a voice start address 200000 is not modelled"},
        {"unaligned address", [&] { voices.set_address(address_entry(0), 8); },
         "NLAR host model: a voice start address 8 is not modelled"},
        {"write past RAM", [&] { voices.write_sound_ram(0x1ffff0, odd.data(), 17); },
         "NLAR host model: write outside sound RAM"},
        {"overlay address",
         [&] { voices.add_overlay(8, std::make_shared<std::vector<std::uint8_t>>(16)); },
         "NLAR host model: an overlay at 0x8"},
        {"overlay of 15 bytes",
         [&] { voices.add_overlay(16, std::make_shared<std::vector<std::uint8_t>>(odd)); },
         "NLAR host model: an overlay that is not whole ADPCM blocks"},
        {"empty overlay", [&] { voices.add_overlay(16, nullptr); },
         "NLAR host model: an overlay that is not whole ADPCM blocks"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.call), c.error) << c.what;
    // Bits 6 and 7 of a register entry are ignored.
    voices.set_parameter(static_cast<std::uint16_t>(reg(2, 1) | 0xc0), 77);
    // The entry written was 0x2c2, which still reaches register 2 of voice 1, entry 0x202.
    EXPECT_EQ(voices.voice(0, 1).pitch, 77);
    // Wet masks are stored and read back (24 bits), nothing more.
    voices.set_switch(kWetLeft | 1, 0xffffffffu);
    // The 24 bits kept are one for each of the voices 0 to 23.
    EXPECT_EQ(voices.get_switch(kWetLeft | 1), 0xffffffu);
    // The refused overlays at 16 left nothing behind, so there is nothing to remove.
    EXPECT_EQ(voices.remove_overlays(16, 16), 0u);
    // Two stereo frames need four samples, one more than this buffer holds.
    std::vector<std::int16_t> short_buffer(3);
    EXPECT_EQ(error_of([&] { voices.render(2, short_buffer); }),
              "NLAR host model: render past the start of the buffer");
}

TEST(NlarVoices, PlaysDecodedSamplesAtPitch4096) {
    const std::vector<std::uint8_t> data = frames(3);
    const std::vector<std::int16_t> samples = decoded(data);
    OneVoice one(data);
    one.voices.set_switch(kKeyOn, 1u << 3);
    // Frame j plays sample j - 1 at the envelope level of that frame; the
    // first frame interpolates from 0.
    for (std::size_t j = 0; j < 60; ++j) {
        // The level has to be read before rendering, because the render moves the envelope on to
        // the next frame's level.
        const std::int32_t level = one.voices.get_parameter(reg(5, 3));
        const std::vector<std::int16_t> out = one.render(1);
        const std::int32_t sample = j == 0 ? 0 : samples[j - 1];
        // Envelope and volume are applied in turn, each rounding down, so they can't be merged
        // into one product. With sample 1000 and level 32767, the first step gives 999 and the
        // second 998.
        const std::int32_t expected = (sample * level >> 15) * 32766 >> 15;
        EXPECT_EQ(out[0], expected) << j;
        EXPECT_EQ(out[1], expected) << j;
    }
    EXPECT_EQ(one.voices.voice(0, 3).phase, 3);  // attack and decay are over
}

TEST(NlarVoices, PitchMasksAndGains) {
    const std::vector<std::uint8_t> data = frames(8, 3);
    // Pitch 0 holds the first interpolation point: silence, but the envelope runs.
    OneVoice held(data);
    held.voices.set_parameter(reg(2, 3), 0);
    held.voices.set_switch(kKeyOn, 1u << 3);
    const auto silent = held.render(100);
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](std::int16_t s) { return s == 0; }));
    // Shows that the silence comes from the held sample and not from an envelope stuck at 0.
    EXPECT_GT(held.voices.voice(0, 3).level, 0);

    // 0xffff plays as 0x3fff.
    OneVoice capped(data), quick(data);
    capped.voices.set_parameter(reg(2, 3), 0xffff);
    quick.voices.set_parameter(reg(2, 3), 0x3fff);
    capped.voices.set_switch(kKeyOn, 1u << 3);
    quick.voices.set_switch(kKeyOn, 1u << 3);
    // At nearly four samples per frame, 150 frames step through about 600 samples while the data
    // holds 224, so the comparison also covers playback past the last frame.
    EXPECT_EQ(capped.render(150), quick.render(150));

    // A voice in no dry mask runs on but adds nothing; wet masks add nothing.
    OneVoice mixed(data), unmixed(data);
    unmixed.voices.set_switch(kDryLeft, 0);
    unmixed.voices.set_switch(kDryRight, 0);
    unmixed.voices.set_switch(kWetLeft, 1u << 3);
    mixed.voices.set_switch(kKeyOn, 1u << 3);
    unmixed.voices.set_switch(kKeyOn, 1u << 3);
    mixed.render(120);
    const auto nothing = unmixed.render(120);
    EXPECT_TRUE(std::all_of(nothing.begin(), nothing.end(), [](std::int16_t s) { return s == 0; }));
    // Equal address and level show that the unmixed voice kept pace, so putting it back into a
    // mask would let it join at the right place.
    EXPECT_EQ(unmixed.voices.voice(0, 3).current_address, mixed.voices.voice(0, 3).current_address);
    EXPECT_EQ(unmixed.voices.voice(0, 3).level, mixed.voices.voice(0, 3).level);

    // 0x4000 is the inverted full gain, 0x3fff 32766.
    OneVoice inverted(data, 0x4000), full(data, 0x3fff);
    inverted.voices.set_switch(kKeyOn, 1u << 3);
    full.voices.set_switch(kKeyOn, 1u << 3);
    const auto a = inverted.render(80), b = full.render(80);
    // Negating the inverted output gives the sample before the volume is applied. If that is 1000,
    // a is -1000 and b is 1000 * 32766 >> 15 = 999.
    for (std::size_t k = 0; k < a.size(); ++k) EXPECT_EQ(b[k], (-a[k] * 32766) >> 15) << k;

    // A sweep volume is refused only when the voice sounds and is mixed to
    // that side; the buffer is left as it was.
    OneVoice sweep(data);
    sweep.voices.set_parameter(reg(0, 3), 0x8000);
    EXPECT_NO_THROW(sweep.render(10));  // not sounding
    sweep.voices.set_switch(kKeyOn, 1u << 3);
    std::vector<std::int16_t> out(20, 5);
    EXPECT_EQ(error_of([&] { sweep.voices.render(10, out); }),
              "NLAR host model: a sweep voice volume (8000) is not modelled");
    EXPECT_EQ(out, std::vector<std::int16_t>(20, 5));
    // With the left side out of the dry mask its sweep volume is no longer used, and the right
    // side still has an ordinary volume.
    sweep.voices.set_switch(kDryLeft, 0);
    EXPECT_NO_THROW(sweep.voices.render(10, out));
}

TEST(NlarVoices, KeysOverlaysAndSaturation) {
    const std::vector<std::uint8_t> data = frames(4);
    OneVoice one(data);
    one.voices.set_switch(kKeyOff, 1u << 3);
    // Keying off a voice that is not sounding leaves it off instead of starting a release.
    EXPECT_EQ(one.voices.voice(0, 3).phase, 0);
    one.voices.set_switch(kKeyOn, 1u << 3);
    one.render(2);
    EXPECT_EQ(one.voices.voice(0, 3).phase, 1);
    one.voices.set_switch(kKeyOff, 1u << 3);
    EXPECT_EQ(one.voices.voice(0, 3).phase, 4);
    // Release with rate 0 falls fast to 0 and the voice goes off.
    one.render(100);
    // The 2 + 100 frames rendered stay within the data's 112 samples, so it is the release that
    // ends the voice, not the end of the data.
    EXPECT_EQ(one.voices.voice(0, 3).phase, 0);

    // An overlay added after the key on changes nothing until the next one;
    // one removed while playing keeps sounding from the voice's reference.
    const auto overlay = std::make_shared<const std::vector<std::uint8_t>>(frames(2, 0));
    OneVoice plain(data), layered(data);
    plain.voices.set_switch(kKeyOn, 1u << 3);
    layered.voices.set_switch(kKeyOn, 1u << 3);
    layered.voices.add_overlay(0x1000, overlay);
    EXPECT_EQ(plain.render(40), layered.render(40));
    layered.voices.set_switch(kKeyOn, 1u << 3);
    EXPECT_TRUE(layered.voices.voice(0, 3).overlay != nullptr);
    // Within an overlay the address counts from the overlay's own start, not from 0x1000; 16 is
    // one block in.
    EXPECT_EQ(layered.voices.voice(0, 3).current_address, 16u);
    EXPECT_EQ(layered.voices.remove_overlays(0x1000, 0x1010), 1u);
    layered.render(40);
    // Forty frames are still inside the overlay's 56 samples; the next forty run past them.
    EXPECT_NE(layered.voices.voice(0, 3).phase, 0);
    // The overlay's two frames run out without a repeat: the voice stops.
    layered.render(40);
    EXPECT_EQ(layered.voices.voice(0, 3).phase, 0);

    // Sums past 16 bits saturate, with what the buffer held.
    OneVoice loud(data), twin(data);
    loud.voices.set_switch(kKeyOn, 1u << 3);
    twin.voices.set_switch(kKeyOn, 1u << 3);
    // Both voices first render the same 20 frames, so that the next 40 differ only in what the
    // buffer held.
    loud.render(20);
    twin.render(20);
    const auto high = loud.render(40, 32000);
    const auto alone = twin.render(40);
    int saturated = 0;
    for (std::size_t k = 0; k < high.size(); ++k) {
        EXPECT_EQ(high[k], std::clamp(32000 + alone[k], -32768, 32767)) << k;
        saturated += high[k] == 32767;
    }
    // Makes sure that the clamp was really reached: a voice sample of 1000 on top of 32000 gives
    // 32767, while -1000 gives a plain 31000.
    EXPECT_GT(saturated, 0);

    // A key-on mask reaching a noise voice stops there; lower voices are on.
    NlarVoices noisy;
    noisy.set_switch(kNoise, 1u << 5);
    // Voices are keyed on from the lowest bit up and the refusal does not undo earlier ones: voice
    // 2 is in its attack, while voice 7 is never reached.
    EXPECT_EQ(error_of([&] { noisy.set_switch(kKeyOn, (1u << 2) | (1u << 5) | (1u << 7)); }),
              "NLAR host model: a noise voice (NON) key on is not modelled");
    EXPECT_EQ(noisy.voice(0, 2).phase, 1);
    EXPECT_EQ(noisy.voice(0, 7).phase, 0);
}

}  // namespace
}  // namespace tovik::audio
