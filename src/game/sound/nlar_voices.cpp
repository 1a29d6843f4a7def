/*
 * Models the voices of a two-core sound processor in software and mixes them into 16-bit stereo.
 * Register, address and switch writes set up a voice, switch 21 keys it on and switch 22 releases
 * it; render() then steps each sounding voice through decoding, interpolation, envelope and gain.
 * Sample data comes as 16-byte ADPCM blocks from sound RAM, or from an overlay registered at the
 * voice's start address. That choice is made at key on, so addresses and overlays must be in place
 * before it. Entries the model does not cover throw.
 */
#include "nlar_voices.h"

#include "sound_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>

namespace tovik::audio {
namespace {

constexpr std::uint32_t kRamMask = 0x1fffff;
constexpr std::uint32_t kVoiceMask24 = 0xffffff;

[[noreturn]] void not_modelled(const std::string& what) {
    throw std::runtime_error("NLAR host model: " + what + " is not modelled");
}

[[noreturn]] void host_error(const std::string& message) {
    throw std::runtime_error("NLAR host model: " + message);
}

struct Rate {
    std::int32_t step;
    std::int32_t wait;
};

// The upper bits of the rate set the speed and the low two bits pick one of four step sizes. Up to
// a shift of 11 the step shrinks; past that the wait doubles instead. Rising at rate 0 gives step
// 14336 on every sample, at rate 48 step 7 on every second one.
Rate envelope_rate(std::int32_t rate, bool decreasing, bool exponential, std::int32_t level) {
    const std::int32_t shift = rate >> 2;
    const std::int32_t sub = rate & 3;
    Rate r;
    r.step = (decreasing ? sub - 8 : 7 - sub) << std::max(11 - shift, 0);
    r.wait = 1 << std::max(shift - 11, 0);
    // The fall is proportional to the level: at 0x4000 a step of -16384 becomes -8192. The right
    // shift rounds downwards, so the step stays at least -1 above level 0 and the fall can reach
    // silence.
    if (exponential && decreasing) r.step = r.step * level >> 15;
    if (exponential && !decreasing && level > 0x6000) r.wait = 4 << std::max(shift - 11, 0);
    return r;
}

// A volume register's gain: twice the register, with bit 14 as the sign.
std::int32_t volume_gain(std::uint16_t reg) {
    if (reg & 0x8000) not_modelled("a sweep voice volume (" + hex_text(reg) + ")");
    // The result is a factor over 32768: 0x3fff gives 32766, almost full volume, 0x4000 gives
    // -32768, full volume inverted, and 0x7fff gives -2.
    return 2 * static_cast<std::int32_t>(reg) - ((reg & 0x4000) ? 0x10000 : 0);
}

void switch_off(NlarVoices::Voice& voice) {
    voice.phase = 0;
    voice.level = 0;
    voice.block_flags = 0;
}

}  // namespace

NlarVoices::NlarVoices() : sound_ram_(kSoundRamSize, 0) {}

// Entry 0x0203, for example, is core 1, voice 1, register 2, the pitch. Values are only stored
// here, and render() reads them when it next runs, so a sounding voice can be changed.
void NlarVoices::set_parameter(std::uint16_t entry, std::uint16_t value) {
    const std::size_t core = entry & 1;
    const std::size_t number = (entry >> 1) & 0x1f;
    const unsigned reg = entry >> 8;
    if (number >= kVoicesPerCore || reg > 4)
        not_modelled("libqz parameter entry " + hex_text(entry));
    Voice& voice = cores_[core][number];
    switch (reg) {
        case 0:
            voice.left_volume = value;
            break;
        case 1:
            voice.right_volume = value;
            break;
        case 2:
            voice.pitch = value;
            break;
        case 3:
            voice.envelope_1 = value;
            break;
        default:
            voice.envelope_2 = value;
            break;
    }
}

// The only readable register is the current envelope level, from 0 to 0x7fff. It is 0 once a voice
// has been switched off.
std::uint16_t NlarVoices::get_parameter(std::uint16_t entry) {
    const std::size_t number = (entry >> 1) & 0x1f;
    if ((entry >> 8) != 5 || number >= kVoicesPerCore)
        not_modelled("libqz parameter read " + hex_text(entry));
    return static_cast<std::uint16_t>(cores_[entry & 1][number].level);
}

void NlarVoices::set_switch(std::uint16_t entry, std::uint32_t value) {
    if (entry & 0xfe) not_modelled("libqz switch entry " + hex_text(entry));
    const std::size_t core = entry & 1;
    const unsigned number = entry >> 8;
    // Five switches are stored masks: 20 makes key_on() refuse a voice, 24 and 26 open the left
    // and right output in render(). 21 and 22 act at once on the voices whose bits are set and are
    // not stored.
    switch (number) {
        case 20:
        case 24:
        case 25:
        case 26:
        case 27:
            switches_[number][core] = value & kVoiceMask24;
            return;
        case 21:
            for (std::size_t v = 0; v < kVoicesPerCore; ++v) {
                if (value & (1u << v)) key_on(cores_[core][v], core, v);
            }
            return;
        case 22:
            for (std::size_t v = 0; v < kVoicesPerCore; ++v) {
                Voice& voice = cores_[core][v];
                // A silent voice must not enter phase 4, or render() would take it up again.
                // Clearing the wait lets the release begin with the next sample instead of after
                // the old phase's delay.
                if ((value & (1u << v)) && voice.phase != 0) {
                    voice.phase = 4;
                    voice.wait = 0;
                }
            }
            return;
        default:
            not_modelled("libqz switch entry " + hex_text(entry));
    }
}

std::uint32_t NlarVoices::get_switch(std::uint16_t entry) {
    const unsigned number = entry >> 8;
    const bool stored = number == 20 || (number >= 24 && number <= 27);
    if ((entry & 0xfe) || !stored) not_modelled("libqz switch read " + hex_text(entry));
    return switches_[number][entry & 1];
}

void NlarVoices::set_address(std::uint16_t entry, std::uint32_t address) {
    const std::size_t number = (entry >> 1) & 0x1f;
    if ((entry & 0xffc0) != 0x2040 || number >= kVoicesPerCore)
        not_modelled("libqz address entry " + hex_text(entry));
    if (address > kRamMask || address % 16 != 0)
        not_modelled("a voice start address " + hex_text(address));
    cores_[entry & 1][number].start_address = address;
}

void NlarVoices::write_sound_ram(std::uint32_t address, const std::uint8_t* bytes,
                                 std::size_t size) {
    // The sum is taken in 64 bits so that a high address plus the size cannot wrap round and pass
    // the check.
    if (static_cast<std::uint64_t>(address) + size > kSoundRamSize)
        host_error("write outside sound RAM");
    if (size > 0) std::memcpy(sound_ram_.data() + address, bytes, size);
}

// An overlay stands in for sound RAM for voices whose start address equals this address exactly. A
// voice takes its own shared reference at key on, so removing the overlay later does not pull the
// data from under it.
void NlarVoices::add_overlay(std::uint32_t address,
                             std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    if (address >= kSoundRamSize || address % 16 != 0)
        host_error("an overlay at 0x" + hex_text(address));
    if (!bytes || bytes->empty() || bytes->size() % 16 != 0)
        host_error("an overlay that is not whole ADPCM blocks");
    overlays_.assign(address, std::move(bytes));
}

std::size_t NlarVoices::remove_overlays(std::uint32_t first, std::uint32_t last) {
    return overlays_.erase(first, last);
}

// Decodes one block and moves on 16 bytes, with the history carrying the decoder state from block
// to block. Sound RAM addresses wrap, so false is returned only at the end of an overlay.
bool NlarVoices::read_frame(Voice& voice) {
    std::span<const std::uint8_t> frame;
    if (voice.overlay) {
        if (static_cast<std::uint64_t>(voice.current_address) + 16 > voice.overlay->size())
            return false;
        frame = std::span(voice.overlay->data() + voice.current_address, 16);
    } else {
        frame = std::span(sound_ram_.data() + (voice.current_address & kRamMask), 16);
    }
    voice.block_flags = decode_adpcm_frames(frame, voice.history, voice.block);
    // Flag 4 marks the loop start, so the address must be noted before it is advanced.
    if (voice.block_flags & 4) voice.loop_address = voice.current_address;
    voice.current_address += 16;
    return true;
}

void NlarVoices::key_on(Voice& voice, std::size_t core, std::size_t number) {
    if (switches_[20][core] & (1u << number)) not_modelled("a noise voice (NON) key on");
    voice.overlay.reset();
    if (const auto found = overlays_.find(voice.start_address); found != overlays_.end())
        voice.overlay = found->second;
    // Within an overlay addresses count from its own start. The loop address defaults to the first
    // block, so a sample without a loop mark repeats from the beginning.
    voice.current_address = voice.overlay ? 0 : voice.start_address;
    voice.loop_address = voice.current_address;
    voice.history = {};
    voice.block_position = kAdpcmFrameSamples;
    voice.block_flags = 0;
    voice.wait = 0;
    voice.pitch_counter = 0;
    voice.phase = 1;
    voice.level = 0;
    voice.previous = 0;
    voice.next = 0;
    if (!read_frame(voice)) {
        voice.phase = 0;
        voice.next = 0;
        return;
    }
    // The first sample is already in next and previous is 0, so the voice ramps up from silence
    // and reading goes on at sample 1.
    voice.block_position = 1;
    voice.next = voice.block[0];
}

std::int32_t NlarVoices::next_sample(Voice& voice) {
    if (voice.phase == 0) return 0;
    if (voice.block_position >= kAdpcmFrameSamples) {
        // The flags are looked at only after the whole block has been played, so the last block is
        // heard in full. Flag 1 ends the sample; with flag 2 as well it goes back to the loop
        // address.
        if (voice.block_flags & 1) {
            voice.current_address = voice.loop_address;
            if (!(voice.block_flags & 2)) {
                switch_off(voice);
                return 0;
            }
        }
        if (!read_frame(voice)) {
            switch_off(voice);
            return 0;
        }
        voice.block_position = 0;
    }
    return voice.block[voice.block_position++];
}

// Phases 1 to 4 are attack, decay, sustain and release. The level changes only when the wait has
// run out, and the new rate sets the next wait.
void NlarVoices::envelope_step(Voice& voice) {
    voice.wait -= 1;
    if (voice.wait > 0) return;
    Rate rate{};
    switch (voice.phase) {
        case 1:
            rate = envelope_rate((voice.envelope_1 >> 8) & 0x7f, false,
                                 (voice.envelope_1 & 0x8000) != 0, voice.level);
            break;
        case 2:
            rate = envelope_rate(4 * ((voice.envelope_1 >> 4) & 15), true, true, voice.level);
            break;
        case 3:
            rate = envelope_rate((voice.envelope_2 >> 6) & 0x7f, (voice.envelope_2 & 0x4000) != 0,
                                 (voice.envelope_2 & 0x8000) != 0, voice.level);
            break;
        default:
            rate = envelope_rate(4 * (voice.envelope_2 & 31), true, (voice.envelope_2 & 0x20) != 0,
                                 voice.level);
            break;
    }
    voice.level = std::clamp(voice.level + rate.step, 0, 0x7fff);
    voice.wait = rate.wait;
    if (voice.phase == 1 && voice.level >= 0x7fff) {
        // Decay ends at a level set by the low four bits: 3 gives 0x2000, while 15 would give
        // 0x8000 and is capped at 0x7fff.
        voice.phase = 2;
    } else if (voice.phase == 2 &&
               voice.level <= std::min(((voice.envelope_1 & 15) + 1) * 0x800, 0x7fff)) {
        voice.phase = 3;
    } else if (voice.phase == 4 && voice.level == 0) {
        voice.phase = 0;
    }
}

// Adds to the last 2 * frames values of the buffer, which the caller must have sized already.
// Voices are summed in 32 bits and clamped once at the end, so loud voices that cancel each other
// do not clip on the way.
void NlarVoices::render(std::uint64_t frames, std::vector<std::int16_t>& out) {
    if (out.size() < 2 * frames) host_error("render past the start of the buffer");
    mix_.assign(2 * frames, 0);
    if (frames == 0) return;
    for (std::size_t core = 0; core < 2; ++core) {
        for (std::size_t v = 0; v < kVoicesPerCore; ++v) {
            Voice& voice = cores_[core][v];
            if (voice.phase == 0) continue;
            const bool left = (switches_[24][core] >> v) & 1;
            const bool right = (switches_[26][core] >> v) & 1;
            const std::int32_t gain_left = left ? volume_gain(voice.left_volume) : 0;
            const std::int32_t gain_right = right ? volume_gain(voice.right_volume) : 0;
            // A pitch of 4096 plays one source sample per output frame; the cap keeps it just
            // below four. The pitch counter's low 12 bits are the position between two samples, so
            // 2048 lies halfway.
            const std::uint32_t step = std::min<std::uint32_t>(voice.pitch, 0x3fff);
            for (std::uint64_t j = 0; j < frames && voice.phase != 0; ++j) {
                std::int32_t s =
                    voice.previous + ((voice.next - voice.previous) *
                                          static_cast<std::int32_t>(voice.pitch_counter) >>
                                      12);
                s = s * voice.level >> 15;
                if (left) mix_[2 * j] += s * gain_left >> 15;
                if (right) mix_[2 * j + 1] += s * gain_right >> 15;
                envelope_step(voice);
                voice.pitch_counter += step;
                // Several source samples may pass in one frame. The phase is tested as well
                // because next_sample() can switch the voice off at the end of its data.
                while (voice.pitch_counter >= 4096 && voice.phase != 0) {
                    voice.pitch_counter -= 4096;
                    voice.previous = voice.next;
                    voice.next = next_sample(voice);
                }
            }
        }
    }
    std::int16_t* destination = out.data() + (out.size() - 2 * frames);
    for (std::size_t k = 0; k < 2 * frames; ++k) {
        destination[k] =
            static_cast<std::int16_t>(std::clamp(destination[k] + mix_[k], -32768, 32767));
    }
}

}  // namespace tovik::audio
