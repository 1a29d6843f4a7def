#pragma once
// A software model of the console's sound processor: two cores of 24 voices,
// 2 MiB of sound RAM holding QR-ADPCM data, a per-voice envelope, pitch
// stepping with linear interpolation, and a render that adds every sounding
// voice into the host's interleaved 16-bit stereo output at 48 kHz.
//
// Whatever the model does not reproduce is refused with a message naming it,
// so that a use the port never met cannot pass silently.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "nla_interface.h"
#include "qr_adpcm.h"
#include "voice_overlay_table.h"

namespace tovik::audio {

class NlarVoices final : public snd743::NlaInterface {
public:
    static constexpr std::uint32_t kSoundRamSize = 0x200000;
    static constexpr std::size_t kVoicesPerCore = 24;

    struct Voice {
        std::uint16_t left_volume = 0;
        std::uint16_t right_volume = 0;
        std::uint16_t pitch = 0;
        std::uint16_t envelope_1 = 0;
        std::uint16_t envelope_2 = 0;
        std::uint32_t start_address = 0;
        std::uint32_t loop_address = 0;
        std::uint32_t current_address = 0;
        std::int32_t phase = 0;  // 0 off, 1 attack, 2 decay, 3 sustain, 4 release
        std::int32_t level = 0;
        std::int32_t wait = 0;
        std::uint32_t pitch_counter = 0;
        std::int32_t previous = 0;
        std::int32_t next = 0;
        std::array<std::int16_t, kAdpcmFrameSamples> block{};
        std::uint8_t block_flags = 0;
        std::uint64_t block_position = kAdpcmFrameSamples;
        AdpcmHistory history;
        std::shared_ptr<const std::vector<std::uint8_t>> overlay;
    };

    NlarVoices();

    void set_parameter(std::uint16_t entry, std::uint16_t value) override;
    std::uint16_t get_parameter(std::uint16_t entry) override;
    void set_switch(std::uint16_t entry, std::uint32_t value) override;
    std::uint32_t get_switch(std::uint16_t entry) override;
    void set_address(std::uint16_t entry, std::uint32_t address) override;

    void write_sound_ram(std::uint32_t address, const std::uint8_t* bytes, std::size_t size);
    // Mod samples played in place of the sound RAM at `address`; a voice keyed
    // on there plays the overlay's bytes instead, and keeps them to its end.
    void add_overlay(std::uint32_t address, std::shared_ptr<const std::vector<std::uint8_t>> bytes);
    std::size_t remove_overlays(std::uint32_t first, std::uint32_t last);
    // Adds `frames` stereo frames into the last 2 x frames samples of `out`.
    void render(std::uint64_t frames, std::vector<std::int16_t>& out);

    const Voice& voice(std::size_t core, std::size_t number) const { return cores_[core][number]; }
    const std::vector<std::uint8_t>& sound_ram() const { return sound_ram_; }
    const VoiceOverlayTable& overlays() const { return overlays_; }

private:
    void key_on(Voice& voice, std::size_t core, std::size_t number);
    bool read_frame(Voice& voice);
    std::int32_t next_sample(Voice& voice);
    void envelope_step(Voice& voice);

    std::vector<std::uint8_t> sound_ram_;
    std::array<std::array<Voice, kVoicesPerCore>, 2> cores_;
    std::array<std::array<std::uint32_t, 2>, 32> switches_{};
    VoiceOverlayTable overlays_;
    std::vector<std::int32_t> mix_;
};

}  // namespace tovik::audio
