#pragma once
// The console's sound library, carried over to the host: it keeps banks of
// sounds, runs each playing sound's grain script, programs the 48 voices of
// the sound processor and reports its errors as numeric codes. All of its
// state lives, as on the console, in little-endian records inside a 512 KiB
// image addressed by console addresses (bank_engine_addresses.h), where the
// sound module's own tables are copied at start-up.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "nla_interface.h"
#include "volume_state.h"

namespace tovik::snd743 {

class BankEngine {
public:
    // Copies the sound module's read-only and data sections to their console
    // addresses; both must lie inside the image.
    BankEngine(std::uint32_t read_only_address, std::span<const std::uint8_t> read_only,
               std::uint32_t data_address, std::span<const std::uint8_t> data,
               NlaInterface& processor, VolumeState& volumes);

    // Little-endian words at console addresses; every byte's address wraps
    // inside the image.
    std::uint8_t read_u8(std::uint32_t address) const;
    std::uint16_t read_u16(std::uint32_t address) const;
    std::uint32_t read_u32(std::uint32_t address) const;
    void write_u8(std::uint32_t address, std::uint8_t value);
    void write_u16(std::uint32_t address, std::uint16_t value);
    void write_u32(std::uint32_t address, std::uint32_t value);

    // The console address of the handler record a sound handle names, or 0.
    std::uint32_t find_handler(std::uint32_t handle);
    // The lowest voice at or after `first` that the handler owns; -1 if none.
    std::int32_t next_handler_voice(std::uint32_t handler, std::int32_t first) const;

    // Banks: the head of a bank file copied to `head` (0x30000..0x7ffff),
    // its samples given sound RAM, relocated and put at the end of the bank
    // list. Returns the head, or 0 when no sound RAM was found.
    std::uint32_t load_bank(std::span<const std::uint8_t> file, std::uint32_t head);
    bool unload_bank(std::uint32_t head);
    void register_bank(std::uint32_t head);
    std::uint32_t find_bank_by_name(std::uint32_t name);
    // The sound index a 16-byte name has in `head`, or in the first bank of
    // the list that has it when `head` is 0; -1 when none. The bank found is
    // written to `out` when it is not 0.
    std::int32_t find_sound_by_name(std::uint32_t head, std::uint32_t name, std::uint32_t out);

    // Sound RAM of the processor (2 MiB), handed out in multiples of 64 bytes
    // from a tree of free blocks ordered by size.
    void reset_sound_ram();
    std::uint32_t allocate_sound_ram(std::uint32_t size);
    void free_sound_ram(std::uint32_t address, std::uint32_t size);
    std::uint32_t reserve_sound_ram(std::uint32_t address, std::uint32_t size);
    std::uint32_t free_sound_ram_total() const;
    void insert_free_block(std::uint32_t record);
    void remove_free_block(std::uint32_t record);
    std::uint32_t find_free_block(std::uint32_t record, std::uint32_t size) const;

    // Reverb: a core's work area in sound RAM, ending on a 128 KiB boundary.
    std::int32_t set_reverb_type(std::uint32_t core, std::int32_t type);
    std::uint32_t allocate_reverb_area(std::uint32_t size);

    // The play path: a play command block (at 0x2ff00 from the host) becomes
    // a playing sound; returns its handle or 0.
    std::uint32_t play(std::uint32_t command);
    std::uint32_t play_sound(std::uint32_t bank, std::int32_t index, std::int32_t volume,
                             std::int32_t pan, std::uint32_t command);
    std::uint32_t allocate_handler(std::uint32_t table, std::uint32_t count, std::uint8_t type,
                                   std::uint32_t size);
    bool check_instance_limit(std::uint32_t sound, std::int32_t scale, bool match_start_sound,
                              std::uint32_t& victim);
    std::int32_t step_grain(std::uint32_t handler);
    std::int32_t run_grain(std::uint32_t handler, std::uint32_t sound, std::uint32_t grain);
    void play_tone(std::uint32_t handler, std::uint32_t sound, std::uint32_t grain);
    void play_child_sound(std::uint32_t handler, std::uint32_t grain);
    std::int32_t allocate_voice(std::int32_t range, std::int32_t priority, bool locked);
    void start_voice(std::int32_t voice, bool noise);
    static std::uint16_t tone_pitch(std::uint8_t center, std::uint8_t center_fine,
                                    std::int32_t semitones, std::int32_t fine);
    std::int32_t voice_priority(std::int32_t scale, std::uint32_t tone) const;
    static std::int32_t narrow_pan(std::int32_t pan, std::int32_t scale);
    void set_bend(std::uint32_t handle, std::int32_t bend);
    void update_handler_pitch(std::uint32_t handler);
    // The pitch register value of a voice from its tone, note, bend and
    // transpose.
    std::uint16_t voice_pitch(std::int32_t voice) const;
    // The module's R250 generator over its table of 250 words.
    std::uint16_t random();

    // The tick (one per 200 output frames) and the end of handlers and
    // voices. `tick` returns 1 when the tick counter reached a multiple of 4.
    std::uint8_t tick();
    void step_handlers();
    std::int32_t step_sound_handler(std::uint32_t handler);
    void flush_key_offs();
    void flush_key_ons();
    void stop_handler(std::uint32_t handler, bool with_children, bool immediate,
                      bool mark_released);
    std::int32_t release_handler(std::uint32_t handler, bool no_release, bool mark_released);
    void key_off_voices(std::uint32_t mask_pair, bool notify);
    void stop_voices(std::uint32_t mask_pair, bool notify);
    void free_handler(std::uint32_t handler, bool cascade);
    void activate_handler(std::uint32_t handler);
    void adopt_child(std::uint32_t parent, std::uint32_t child_handle);
    void voice_callback(std::int32_t voice, std::int32_t reason);
    void voice_ended(std::int32_t voice, std::uint32_t handler);
    void watch_voice(std::int32_t voice);
    void free_voice(std::int32_t voice);
    void release_voice(std::int32_t voice);
    bool take_voice_lock(bool wait, std::uint32_t owner);
    void release_voice_lock();
    void unlink_lfos(std::uint32_t handler);
    void reset_voices();
    void stop_sound_instances(std::uint32_t sound, bool immediate, bool mark_released);

    // Sound controls: what the host does to sounds already playing.
    std::uint32_t restart(std::uint32_t handle, std::uint32_t flags, std::int32_t volume,
                          std::int32_t pan, std::int32_t extra_1, std::int32_t extra_2);
    // Volume scale (negative: its magnitude, keeping a volume glide;
    // 0x7fffffff: unchanged) and pan (-1: the sound's own, -2: unchanged).
    void set_volume_pan(std::uint32_t handle, std::int32_t volume, std::int32_t pan);
    void set_handler_volume_pan(std::uint32_t handle, std::int32_t volume, std::int32_t pan);
    void start_pan_glide(std::uint32_t handle, std::int32_t target, std::int32_t direction,
                         std::int32_t time, std::int32_t mode);
    std::int32_t run_effects(std::uint32_t effect, std::uint32_t handler);
    void step_pan_glide(std::uint32_t effect, std::uint32_t handler);
    void stop_handle(std::uint32_t handle);
    void stop_groups(std::uint32_t mask);
    void stop_all();
    std::vector<std::uint32_t> active_handles() const;
    void pause_groups(std::uint32_t mask, bool pause);
    void pause_handler(std::uint32_t handler, bool with_children);
    void resume_handler(std::uint32_t handler, bool with_children);
    void silence_handler_voices(std::uint32_t handler);
    void restore_handler_voices(std::uint32_t handler);
    void refresh_group_volumes(std::uint32_t mask);
    std::uint32_t groups_in_use() const;
    // Copies a sound's 16 bytes of user data to `out`; 1 when it did.
    std::int32_t user_data(std::uint32_t bank, std::uint32_t bank_name, std::int32_t index,
                           std::uint32_t sound_name, std::uint32_t out);
    void set_group_pair(std::uint32_t index, std::uint16_t first, std::uint16_t second);

    // The pool of 64 effect records, shared with the host's own leases.
    std::uint32_t allocate_effect();
    void append_effect(std::uint32_t handler, std::uint32_t effect);
    std::uint32_t find_effect(std::uint32_t handler, std::uint32_t flag_bits) const;
    void remove_effect(std::uint32_t handler, std::uint32_t effect);
    void free_effect_chain(std::uint32_t effect);
    std::uint32_t lease_host_effect() { return allocate_effect(); }
    void return_host_effect(std::uint32_t effect);
    bool has_free_effect() const;

    const std::vector<std::int32_t>& error_codes() const { return error_codes_; }
    void append_error(std::int32_t code) { error_codes_.push_back(code); }
    std::int32_t voice_semaphore() const { return voice_semaphore_; }
    std::int32_t child_depth() const { return child_depth_; }
    NlaInterface& processor() { return processor_; }
    VolumeState& volumes() { return volumes_; }

private:
    // Registers 0 and 1 of voice v from its stored levels, scaled by the
    // master of volume group `group`.
    void program_voice_volume(std::int32_t v, std::int32_t group);
    // Voice v's stored levels for a handler volume and pan, turned from
    // `levels` (whose signs the pan law keeps).
    void set_voice_levels(std::int32_t v, std::uint32_t sound, std::int32_t scale,
                          std::int32_t volume, std::int32_t pan, PanLevels levels);
    std::int32_t register_value(std::uint32_t handler, std::int32_t reference) const;

    std::vector<std::uint8_t> memory_;
    NlaInterface& processor_;
    VolumeState& volumes_;
    std::vector<std::int32_t> error_codes_;
    std::int32_t voice_semaphore_ = 1;
    std::int32_t child_depth_ = 0;
};

// Throws "743snd <key> not hosted: <what>" for a library routine the engine
// does not carry.
[[noreturn]] void not_hosted(std::string_view key, std::string_view what);

}  // namespace tovik::snd743
