// The bank engine's play path: a play command becomes a handler running its
// sound's grain script; tone grains take voices of the sound processor and
// program their levels and pitch.

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "bank_engine.h"
#include "bank_engine_addresses.h"
#include "bank_engine_voices.h"
#include "console_address.h"

namespace tovik::snd743 {

namespace map = addresses;
namespace hd = addresses::handler;
namespace vc = addresses::voice;
namespace snd = addresses::sound;

namespace {

// Pan overrides at or above this, -2 and -1 as unsigned words, leave the sound's own pan in place.
constexpr std::uint32_t kNoPan = 0xfffffffe;
// Highest usable child_depth_: blocks 0..123 of 64 bytes fill the space from kChildCommandBlocks
// to the host's command area.
constexpr std::int32_t kDeepestChild = 123;

// Grain routines of the module, by their console addresses.
enum : std::uint32_t {
    // These are compared with the words of the module's handler table, not with grain types, so
    // types whose table words are equal behave alike.
    kNothing0 = 0x4a00,
    kTone = 0x4a08,
    kNothing1 = 0x5038,
    kNothing2 = 0x5040,
    kLoopBack = 0x5048,
    kRandomChoice = 0x51c0,
    kRandomDelay = 0x52d0,
    kRandomBend = 0x531c,
    kRandomRegister = 0x551c,
    kSequentialChoice = 0x593c,
    kKeyOff = 0x5a6c,
    kEnd = 0x5adc,
    kChildSound = 0x5db0,
};
// A grain type, unlike the addresses above: the loop-back grain finds its target by reading type
// bytes.
constexpr std::uint8_t kLoopTarget = 21;

// 2^(r/12) and 2^(k/1536) in 1/32768.
constexpr std::array<std::uint32_t, 12> kSemitoneSteps = {32768, 34716, 36780, 38967, 41285, 43740,
                                                          46340, 49096, 52015, 55108, 58385, 61857};
// One semitone is split into 128 steps, 1536 to the octave. The table ends one step short of
// 34716, the next semitone's entry above.
constexpr std::array<std::uint32_t, 128> kFineSteps = {
    32768, 32782, 32797, 32812, 32827, 32842, 32856, 32871, 32886, 32901, 32916, 32931, 32945,
    32960, 32975, 32990, 33005, 33020, 33035, 33050, 33065, 33080, 33094, 33109, 33124, 33139,
    33154, 33169, 33184, 33199, 33214, 33229, 33244, 33259, 33274, 33289, 33304, 33319, 33334,
    33349, 33364, 33379, 33394, 33410, 33425, 33440, 33455, 33470, 33485, 33500, 33515, 33530,
    33546, 33561, 33576, 33591, 33606, 33621, 33636, 33652, 33667, 33682, 33697, 33712, 33728,
    33743, 33758, 33773, 33789, 33804, 33819, 33834, 33850, 33865, 33880, 33896, 33911, 33926,
    33941, 33957, 33972, 33987, 34003, 34018, 34033, 34049, 34064, 34080, 34095, 34110, 34126,
    34141, 34157, 34172, 34187, 34203, 34218, 34234, 34249, 34265, 34280, 34296, 34311, 34327,
    34342, 34358, 34373, 34389, 34404, 34420, 34435, 34451, 34466, 34482, 34497, 34513, 34528,
    34544, 34560, 34575, 34591, 34606, 34622, 34638, 34653, 34669, 34685, 34700};

using voices::mul32;
using voices::wrap_degrees;

}  // namespace

// Each call replaces one table entry with itself XORed with the entry 103 places on, and returns
// the new entry as a full 16-bit number. At index 200 the partner is 303 % 250 = 53. Table and
// index live in the image, so the sequence depends on the copied start state and on the number of
// calls made.
std::uint16_t BankEngine::random() {
    std::uint16_t n = read_u16(map::kRandomIndex);
    const std::uint32_t word = map::kRandomTable + 2u * n;
    const std::uint16_t value =
        read_u16(word) ^ read_u16(map::kRandomTable + 2u * ((n + 103u) % 250u));
    write_u16(word, value);
    write_u16(map::kRandomIndex, n == 249 ? 0 : static_cast<std::uint16_t>(n + 1));
    return value;
}

// Resolves bank and sound, each given either directly or by name, then hands over to play_sound.
// Flag bit 1 means the first word is a bank address; otherwise the block starts with a bank name.
// Flag bit 2 means offset 16 holds a 16-bit index; otherwise a sound name starts there. An unknown
// name gives 0, while an unsupported bank or a missing one throws.
std::uint32_t BankEngine::play(std::uint32_t command) {
    const std::uint8_t flags = read_u8(command + 40);
    std::uint32_t bank = 0;
    if (flags & 1) {
        // A bank name whose first byte is 0 leaves bank at 0, which makes the sound name lookup
        // below search the whole bank list.
        bank = read_u32(command);
    } else if (read_u8(command) != 0) {
        bank = find_bank_by_name(command);
        if (bank == 0) return 0;
    }
    std::int32_t index = 0;
    if (flags & 2) {
        index = static_cast<std::int16_t>(read_u16(command + 16));
    } else {
        // The word is preset with the bank known so far, so reading it back gives that bank unless
        // the lookup stores another.
        write_u32(map::kBankFoundWord, bank);
        index = find_sound_by_name(bank, command + 16, map::kBankFoundWord);
        if (index == -1) return 0;
        bank = read_u32(map::kBankFoundWord);
    }
    // The two -1 arguments ask for the sound's own volume and pan. The index is not checked here;
    // play_sound does that.
    if (bank != 0 && read_u32(bank) == map::bank::kTagSBlk)
        return play_sound(bank, index, -1, -1, command);
    if (bank != 0) not_hosted("0000c004", "a MIDI bank play");
    not_hosted("0000bf64", "a play command without a bank");
}

// Sets up a handler record from the sound and the command, runs the grains that are due at once,
// and returns a handle only if something is left to play. The command supplies optional settings,
// each behind a bit of the byte at offset 40: volume scale at 8, pan at 12, transpose at 32, bend
// at 34 and the four registers at 36. An index outside the bank, a sound without grains, a refused
// instance limit or a full handler table all give 0.
std::uint32_t BankEngine::play_sound(std::uint32_t bank, std::int32_t index, std::int32_t volume,
                                     std::int32_t pan, std::uint32_t command) {
    const auto count = static_cast<std::int16_t>(read_u16(bank + map::bank::kSoundCount));
    if (index < 0 || index >= count) return 0;
    const std::uint32_t s =
        read_u32(bank + map::bank::kSoundTable) + snd::kSize * static_cast<std::uint32_t>(index);
    const std::uint16_t sound_flags = read_u16(s + snd::kFlags);
    // The played mark is set before the grain count is looked at, so even an empty sound gets it.
    write_u16(s + snd::kFlags, sound_flags | snd::kPlayed);
    if (read_u8(s + snd::kGrainCount) == 0) return 0;
    if (volume == -1) volume = static_cast<std::int8_t>(read_u8(s + snd::kVolume));
    pan = pan == -1 ? read_u16(s + snd::kPan) : (pan & 0xffff);

    const std::uint8_t flags = read_u8(command + 40);
    // A scale of 1024 is full volume. 0x7fffffff means "unchanged" for a sound already playing,
    // and a new sound has nothing to keep, so it becomes 1024.
    std::int32_t scale = (flags & 4) ? static_cast<std::int32_t>(read_u32(command + 8)) : 1024;
    if (scale == 0x7fffffff) scale = 1024;
    const std::uint32_t pan_override = (flags & 8) ? read_u32(command + 12) : 0xffffffffu;
    const std::uint16_t transpose = (flags & 16) ? read_u16(command + 32) : 0;
    const std::uint16_t bend = (flags & 32) ? read_u16(command + 34) : 0;
    const std::uint32_t registers = (flags & 64) ? read_u32(command + 36) : 0;
    const std::int32_t product = mul32(volume, scale);
    // 0x20000 is 128 * 1024, so products from there up are capped at 127. Volume 100 at scale 512
    // gives 51200 >> 10 = 50; volume 127 at scale 1100 gives 139700 and is capped.
    const std::int32_t effective = product < 0x20000 ? product >> 10 : 127;

    // Comes before the new handler is allocated, so the instance being started cannot be among
    // those stopped.
    if (sound_flags & 2) stop_sound_instances(s, false, true);
    if (sound_flags & 8) {
        std::uint32_t victim = 0;
        // play_child_sound sets bit 7 of byte 43, so a child play counts only handlers whose
        // current sound matches, not those that merely started with it.
        if (!check_instance_limit(s, scale, !(read_u8(command + 43) & 0x80), victim)) return 0;
        if (victim != 0) stop_handler(victim, true, false, true);
    }
    const std::uint32_t h = allocate_handler(map::kHandlerTable, map::kHandlerCount, 5, hd::kSize);
    if (h == 0) return 0;

    // This write claims the record: until kSound is non-zero, allocate_handler would hand out the
    // same slot again.
    write_u32(h + hd::kSound, s);
    write_u32(h + hd::kStartSound, s);
    write_u32(h + hd::kStartTick, read_u32(map::kTickCounter));
    // Unlinking comes before the loop below that wipes the LFO slots.
    unlink_lfos(h);
    write_u32(h + hd::kFirstEffect, 0);
    write_u16(h + hd::kRawVolume, static_cast<std::uint16_t>(volume));
    write_u16(h + hd::kSoundPan, static_cast<std::uint16_t>(pan));
    write_u16(h + hd::kVolume, static_cast<std::uint16_t>(effective));
    // kSoundPan keeps the pan chosen from the sound or the caller; only the current pan takes the
    // command's override.
    const std::uint16_t current_pan = static_cast<std::uint16_t>(
        pan_override < kNoPan ? pan_override : static_cast<std::uint32_t>(pan));
    write_u16(h + hd::kPan, current_pan);
    write_u16(h + hd::kPanValue, current_pan);
    write_u8(h + hd::kState, 0);
    write_u8(h + hd::kVolumeGroup, read_u8(s + snd::kVolumeGroup));
    write_u32(h + hd::kVoiceMask, 0);
    write_u32(h + hd::kVoiceMask + 4, 0);
    // Note 60 with fine 0 is the starting pitch, so a tone whose centre note is 60 plays at its
    // recorded rate until bend or transpose moves it.
    write_u8(h + hd::kBaseNote, 60);
    write_u8(h + hd::kBaseFine, 0);
    // The offsets below start at 0, so sum and value are equal here. update_handler_pitch later
    // rebuilds the sum from the other two.
    write_u16(h + hd::kBend, bend);
    write_u16(h + hd::kBendValue, bend);
    write_u16(h + hd::kBendOffset, 0);
    write_u16(h + hd::kVolumeOffset, 0);
    write_u16(h + hd::kVolumeScale, static_cast<std::uint16_t>(scale));
    write_u16(h + hd::kPanOffset, 0);
    write_u16(h + hd::kTranspose, transpose);
    write_u16(h + hd::kTransposeValue, transpose);
    write_u16(h + hd::kTransposeOffset, 0);
    write_u16(h + hd::kGrainIndex, 0);
    write_u16(h + hd::kDelay, read_u16(read_u32(s + snd::kFirstGrain) + map::grain::kDelay));
    write_u32(h + hd::kRegisters, registers);
    write_u8(h + hd::kChoiceActive, 0);
    write_u16(h + hd::kChoiceGrainsLeft, 0);
    write_u16(h + hd::kChoiceSkip, 0);
    write_u32(h + hd::kBankHead, bank);
    for (std::uint32_t slot = h + hd::kLfoSlots; slot < h + hd::kStartTick;
         slot += hd::kLfoSlotSize) {
        write_u16(slot + 0, 0);
        write_u8(slot + 2, 0);
        write_u16(slot + 4, 0);
        write_u32(slot + 12, 0);
        // Each LFO slot points back to its handler.
        write_u32(slot + 40, h);
    }

    bool failed = false;
    // Grains with no delay run now, within the play call; the first one with a delay ends the loop
    // and is left for later. step_grain returns 1 on an error, or when the script has ended with
    // neither voice nor child.
    while (read_u16(h + hd::kGrainIndex) != 0xffff && read_u16(h + hd::kDelay) == 0) {
        if (step_grain(h) == 1) {
            failed = true;
            break;
        }
    }
    activate_handler(h);
    const bool owns_voice =
        read_u32(h + hd::kVoiceMask) != 0 || read_u32(h + hd::kVoiceMask + 4) != 0;
    // A handle goes back only if a delayed grain, a voice or a child remains. Otherwise the
    // handler, already activated above, is stopped again and the caller gets 0.
    if (!failed &&
        (read_u16(h + hd::kDelay) != 0 || owns_voice || read_u32(h + hd::kFirstChild) != 0)) {
        return read_u32(h + hd::kHandle);
    }
    stop_handler(h, true, false, false);
    return 0;
}

// Takes the first record whose kSound is 0 and gives it a fresh handle, or returns 0 when all are
// in use. It does not claim the record; the caller does that by writing kSound.
std::uint32_t BankEngine::allocate_handler(std::uint32_t table, std::uint32_t count,
                                           std::uint8_t type, std::uint32_t size) {
    for (std::uint32_t slot = 0; slot < count; ++slot) {
        const std::uint32_t h = table + size * slot;
        if (read_u32(h + hd::kSound) != 0) continue;
        for (std::uint32_t field :
             {hd::kPrevious, hd::kNext, hd::kParent, hd::kFirstChild, hd::kNextSibling}) {
            write_u32(h + field, 0);
        }
        write_u8(h + hd::kState, 0);
        // Counting up on each use makes an old handle to this slot differ from the new one until
        // the 16-bit counter comes round again. Slot 3 with type 5 and a counter that reaches 7
        // gives 0x05030007.
        write_u16(h, static_cast<std::uint16_t>(read_u16(h) + 1));
        write_u8(h + 2, static_cast<std::uint8_t>(slot));
        write_u8(h + 3, type);
        return h;
    }
    return 0;
}

// Tells whether another instance may start. True with victim 0 means there is room; true with a
// victim means the caller must stop that handler first; false means the play is refused. A limit
// of 0 refuses outright.
bool BankEngine::check_instance_limit(std::uint32_t sound, std::int32_t scale,
                                      bool match_start_sound, std::uint32_t& victim) {
    victim = 0;
    const std::uint32_t limit = read_u8(sound + snd::kInstanceLimit);
    if (limit == 0) return false;
    const std::uint16_t flags = read_u16(sound + snd::kFlags);
    std::uint32_t counted = 0;
    std::uint32_t h = read_u32(map::kActiveHandlersHead);
    // The step bound ends the walk after 64 links even if the list should loop.
    for (std::uint32_t steps = 0; h != 0 && steps < map::kHandlerCount; ++steps) {
        // Bits 24..28 of a handle hold the record type, and play_sound creates its handlers with
        // type 5.
        const bool sound_handler = ((read_u32(h) >> 24) & 0x1f) == 5;
        if (sound_handler && (read_u32(h + hd::kSound) == sound ||
                              (match_start_sound && read_u32(h + hd::kStartSound) == sound))) {
            ++counted;
            if (victim == 0) {
                victim = h;
            } else if (((flags & 16) &&
                        static_cast<std::int16_t>(read_u16(h + hd::kVolumeScale)) <
                            static_cast<std::int16_t>(read_u16(victim + hd::kVolumeScale))) ||
                       ((flags & 32) &&
                        read_u32(h + hd::kStartTick) < read_u32(victim + hd::kStartTick))) {
                victim = h;
            }
        }
        h = read_u32(h + hd::kNext);
    }
    // The new instance is not counted yet: with limit 2 and one match there is still room, with
    // two matches a victim is needed.
    if (counted < limit) {
        victim = 0;
        return true;
    }
    // Under flag 16 the victim must be strictly quieter than the new play, so equal scales refuse
    // it. Flag 32 accepts the victim whatever its scale.
    if (victim != 0 &&
        (((flags & 16) && static_cast<std::int16_t>(read_u16(victim + hd::kVolumeScale)) < scale) ||
         (flags & 32))) {
        return true;
    }
    victim = 0;
    return false;
}

// Runs the current grain, then moves to the next and loads its delay. Returns 1 when the caller
// should end the sound: after a grain error, or at the end of the script with no voice or child
// left. A grain steers the script by changing kGrainIndex, which is why the index is read again
// after run_grain.
std::int32_t BankEngine::step_grain(std::uint32_t h) {
    const std::uint32_t s = read_u32(h + hd::kSound);
    const auto index = static_cast<std::int16_t>(read_u16(h + hd::kGrainIndex));
    const std::uint32_t g =
        read_u32(s + snd::kFirstGrain) + map::grain::kSize * static_cast<std::uint32_t>(index);
    const std::int32_t result = run_grain(h, s, g);
    if (result < 0) return 1;
    // While a choice is active this counts its grains down. After the last one of the chosen
    // block, the index jumps over the blocks that follow it.
    if (read_u8(h + hd::kChoiceActive) != 0) {
        const auto left = static_cast<std::uint16_t>(read_u16(h + hd::kChoiceGrainsLeft) - 1);
        write_u16(h + hd::kChoiceGrainsLeft, left);
        if (left == 0) {
            write_u8(h + hd::kChoiceActive, 0);
            write_u16(h + hd::kGrainIndex,
                      read_u16(h + hd::kGrainIndex) + read_u16(h + hd::kChoiceSkip));
        }
    }
    const auto next = static_cast<std::int16_t>(read_u16(h + hd::kGrainIndex) + 1);
    write_u16(h + hd::kGrainIndex, static_cast<std::uint16_t>(next));
    const std::int32_t count = static_cast<std::int8_t>(read_u8(s + snd::kGrainCount));
    // The handler can outlive its script: the index becomes 0xffff, but the result stays 0 while a
    // voice or child is still there.
    if (next > count - 1) {
        write_u16(h + hd::kGrainIndex, 0xffff);
        const bool owns_voice =
            read_u32(h + hd::kVoiceMask) != 0 || read_u32(h + hd::kVoiceMask + 4) != 0;
        return !owns_voice && read_u32(h + hd::kFirstChild) == 0 ? 1 : 0;
    }
    const std::uint32_t next_grain =
        read_u32(s + snd::kFirstGrain) + map::grain::kSize * static_cast<std::uint32_t>(next);
    // A random delay grain's result is added to the next grain's own delay; the other grains that
    // succeed return 0.
    write_u16(h + hd::kDelay,
              static_cast<std::uint16_t>(read_u16(next_grain + map::grain::kDelay) + result));
    return 0;
}

// Carries out one grain. Returns -1 on a script error, otherwise extra delay for the next grain.
// The three data bytes mean something different for each routine, and a routine without a case
// here throws.
std::int32_t BankEngine::run_grain(std::uint32_t h, std::uint32_t s, std::uint32_t g) {
    const std::uint8_t type = read_u8(g + map::grain::kType);
    const std::uint32_t routine = read_u32(map::kGrainHandlerTable + 4u * type);
    const std::uint8_t d0 = read_u8(g), d1 = read_u8(g + 1), d2 = read_u8(g + 2);
    switch (routine) {
        case kTone:
            play_tone(h, s, g);
            return 0;
        case kChildSound:
            play_child_sound(h, g);
            return 0;
        case kLoopBack: {
            const std::uint32_t first = read_u32(s + snd::kFirstGrain);
            // Searches backwards from the grain before this one, so the nearest target wins and
            // loops can follow one another in a script.
            for (std::int32_t i = static_cast<std::int16_t>(read_u16(h + hd::kGrainIndex)) - 1;
                 i >= 0; --i) {
                if (read_u8(first + map::grain::kSize * static_cast<std::uint32_t>(i) +
                            map::grain::kType) == kLoopTarget) {
                    // One less than the target, because step_grain adds 1 afterwards. A target at
                    // 0 stores 0xffff for a moment, and the addition brings it back to 0 before
                    // the play loop tests it.
                    write_u16(h + hd::kGrainIndex, static_cast<std::uint16_t>(i - 1));
                    return 0;
                }
            }
            append_error(0x08);
            return -1;
        }
        case kRandomChoice:
        case kSequentialChoice: {
            // The handler has a single set of choice fields, so a choice inside a chosen block is
            // an error and ends the script.
            if (read_u8(h + hd::kChoiceActive) != 0) {
                append_error(routine == kRandomChoice ? 0x0a : 0x0d);
                return -1;
            }
            // d0 is the number of blocks and d1 the grains in each. d2 is the state kept in the
            // grain: the block chosen last for a random choice, the block due next for a
            // sequential one.
            const std::int32_t n = static_cast<std::int8_t>(d0);
            std::int32_t chosen = 0;
            if (routine == kRandomChoice) {
                // A choice among no blocks takes the first rather than
                // dividing by zero.
                std::int32_t x = n != 0 ? static_cast<std::int32_t>(random()) % n : 0;
                // Avoids the same block twice running by moving to the next, wrapping to 0. With
                // three blocks and 2 chosen last, another 2 becomes 0. A single block has no
                // alternative and repeats.
                if (x == d2) {
                    ++x;
                    if (x == n) x = 0;
                }
                chosen = x;
                // Written into the bank's own grain, so handlers that play the same script share
                // this memory of the last choice.
                write_u8(g + 2, static_cast<std::uint8_t>(x));
            } else {
                chosen = d2;
                write_u8(g + 2, static_cast<std::uint8_t>(d2 + 1 < n ? d2 + 1 : 0));
            }
            const std::int32_t stride = static_cast<std::int8_t>(d1);
            // With 3 blocks of 2 grains, block 1 chosen and the choice at index 0, the index
            // becomes 2, grains left 3 and skip 2. step_grain counts the choice itself and goes to
            // 3; grains 3 and 4 run; then 2 is added and the script goes on at 7, past block 2.
            write_u16(h + hd::kGrainIndex,
                      static_cast<std::uint16_t>(read_u16(h + hd::kGrainIndex) + stride * chosen));
            write_u16(h + hd::kChoiceGrainsLeft, static_cast<std::uint16_t>(stride + 1));
            write_u16(h + hd::kChoiceSkip, static_cast<std::uint16_t>((n - chosen - 1) * stride));
            write_u8(h + hd::kChoiceActive, 1);
            return 0;
        }
        case kRandomDelay: {
            // A 24-bit upper bound, inclusive. random() gives 16 bits, so the delay cannot exceed
            // 65535 even with a larger bound.
            const std::uint32_t most = d0 + 256u * d1 + 65536u * d2;
            return static_cast<std::int32_t>(random() % (most + 1));
        }
        case kRandomBend: {
            // x is at most 32766, which keeps x * 0xffff within 32 bits. The result covers
            // -32768..32764 and is then scaled by d0 percent: 50 gives about -16384..16382. Going
            // through set_bend applies it to child sounds as well.
            const std::int32_t x = random() % 0x7fff;
            const std::int32_t w = x * 0xffff / 0x7fff;
            set_bend(read_u32(h + hd::kHandle), (w - 0x8000) * static_cast<std::int8_t>(d0) / 100);
            return 0;
        }
        case kRandomRegister: {
            const std::int32_t low = static_cast<std::int8_t>(d1),
                               high = static_cast<std::int8_t>(d2);
            // Both ends are included: low 2 and high 5 give a span of 4 and values 2..5.
            const std::int32_t span = high - low + 1;
            // An empty range keeps its low end rather than dividing by zero.
            const std::int32_t value =
                low + (span != 0 ? static_cast<std::int32_t>(random()) % span : 0);
            const std::int32_t r = static_cast<std::int8_t>(d0);
            // Zero and up selects one of the handler's own registers; -1 is global register 0, -2
            // global register 1 and so on.
            const std::uint32_t where =
                r >= 0 ? h + hd::kRegisters + static_cast<std::uint32_t>(r)
                       : map::kGlobalRegisters - 1 - static_cast<std::uint32_t>(r);
            write_u8(where, static_cast<std::uint8_t>(value));
            return 0;
        }
        case kKeyOff:
            // key_off_voices reads the mask through its address, so the mask is cleared only
            // afterwards. From then on the handler no longer owns those voices, and they do not
            // keep it alive at the end of its script.
            key_off_voices(h + hd::kVoiceMask, false);
            write_u32(h + hd::kVoiceMask, 0);
            write_u32(h + hd::kVoiceMask + 4, 0);
            return 0;
        case kEnd:
            // Points at the last grain, so step_grain's increment runs past the end and finishes
            // the script in the usual way.
            write_u16(h + hd::kGrainIndex,
                      static_cast<std::uint16_t>(
                          static_cast<std::int8_t>(read_u8(s + snd::kGrainCount)) - 1));
            return 0;
        case kNothing0:
        case kNothing1:
        case kNothing2:
            return 0;
        default:
            not_hosted(hex8(routine), "grain type " + std::to_string(type));
    }
}

// A register reference: -1..-4 the handler's registers, -6 - k global
// register k; -5 (a fresh random number) is left to the caller.
std::int32_t BankEngine::register_value(std::uint32_t h, std::int32_t reference) const {
    // The result is a signed byte, so callers have to deal with negative contents. Reference -3
    // reads the handler's register 2, and -8 reads global register 2.
    if (reference >= -4)
        return static_cast<std::int8_t>(
            read_u8(h + hd::kRegisters + static_cast<std::uint32_t>(-1 - reference)));
    return static_cast<std::int8_t>(
        read_u8(map::kGlobalRegisters - 6 - static_cast<std::uint32_t>(reference)));
}

// Gets a voice for a tone grain, fills the voice's record from tone and handler, then starts it.
// State bit 0x20 suppresses the tone. If no voice can be had, the tone is dropped without an error
// and the script goes on.
void BankEngine::play_tone(std::uint32_t h, std::uint32_t s, std::uint32_t g) {
    if (read_u8(h + hd::kState) & 0x20) return;
    // The grain's low 24 bits are an offset into the bank's tone area; the mask removes the type
    // byte above them.
    const std::uint32_t tone =
        read_u32(read_u32(h + hd::kBankHead) + map::bank::kToneArea) + (read_u32(g) & 0xffffff);
    const std::int32_t scale = static_cast<std::int16_t>(read_u16(h + hd::kVolumeScale));
    // Worked out again for each tone, since scale and offset may have changed since the sound
    // started. Raw 100 at scale 512 with offset 10 gives 50 + 10 = 60.
    const std::int32_t effective =
        std::clamp((mul32(static_cast<std::int16_t>(read_u16(h + hd::kRawVolume)), scale) >> 10) +
                       static_cast<std::int16_t>(read_u16(h + hd::kVolumeOffset)),
                   0, 127);
    write_u16(h + hd::kVolume, static_cast<std::uint16_t>(effective));
    const std::int32_t current_pan =
        wrap_degrees(static_cast<std::int16_t>(read_u16(h + hd::kPanValue)) +
                     static_cast<std::int16_t>(read_u16(h + hd::kPanOffset)));
    write_u16(h + hd::kPan, static_cast<std::uint16_t>(current_pan));
    const std::int32_t priority = voice_priority(scale, tone);

    // Held from the search for a voice until it is started, so the record is not used half filled;
    // the exit without a voice has to release it too.
    take_voice_lock(true, 26);
    const std::uint16_t tone_flags = read_u16(tone + map::tone::kFlags);
    if (tone_flags & 8) not_hosted("0001886c", "a noise tone (reserved voice)");
    const std::int32_t group = static_cast<std::int8_t>(read_u8(s + snd::kVolumeGroup));
    const std::int32_t v = allocate_voice(group, priority, (tone_flags & 0x20) != 0);
    if (v < 0) {
        release_voice_lock();
        return;
    }
    voices::mask_set(*this, h + hd::kVoiceMask, v, true);
    const std::uint32_t record = voices::record(v);
    write_u32(record + vc::kOwner, h);
    // allocate_voice clears the callback, so owner and callback are set after it. They let a later
    // allocation tell this handler that its voice is being taken.
    write_u32(record + vc::kCallback, voices::kCallbackRoutine);
    write_u32(record + vc::kTone, tone);

    std::int32_t volume = static_cast<std::int8_t>(read_u8(tone + map::tone::kVolume));
    // -5 draws a random volume of 0..127 and other negative values read a register. A register may
    // hold a negative number, hence the floor at 0.
    if (volume == -5) {
        volume = random() & 0x7f;
    } else if (volume < 0) {
        volume = register_value(h, volume);
    }
    volume = std::max(volume, 0);
    std::int32_t pan = static_cast<std::int16_t>(read_u16(tone + map::tone::kPan));
    if (pan == -5) {
        pan = random() % 360;
    } else if (pan < 0) {
        // Maps a register's 0..127 to degrees: 64 becomes 181, and 127 becomes 360, which the wrap
        // below turns into 0.
        pan = register_value(h, pan) * 360 / 127;
    }
    pan = wrap_degrees(pan);
    write_u8(record + vc::kToneVolume, static_cast<std::uint8_t>(volume));
    write_u16(record + vc::kPan, static_cast<std::uint16_t>(pan));
    write_u8(record + vc::kNote, read_u8(h + hd::kBaseNote));
    write_u8(record + vc::kFine, read_u8(h + hd::kBaseFine));
    write_u16(record + vc::kBend, read_u16(h + hd::kBend));
    write_u16(record + vc::kTranspose, read_u16(h + hd::kTranspose));
    write_u8(record + vc::kPriority, static_cast<std::uint8_t>(priority));
    // Replaces the group written by allocate_voice, which was capped at 15 to pick a voice range,
    // with the sound's own.
    write_u8(record + vc::kVolumeGroup, read_u8(s + snd::kVolumeGroup));

    // Needs the tone volume and pan stored above, and must come before start_voice, which programs
    // the processor from the levels it stores.
    set_voice_levels(v, s, scale, effective, current_pan, PanLevels{});
    start_voice(v, (tone_flags & 8) != 0);
    release_voice_lock();
}

// Starts another sound as a child of this handler, building a command block from the parent's
// state. The descriptor in the tone area holds volume at 0, pan at 4, a sound index at 12 and a
// name at 16. A parent with raw volume 0 or state bit 0x20 starts no child.
void BankEngine::play_child_sound(std::uint32_t h, std::uint32_t g) {
    if ((read_u8(h + hd::kState) & 0x20) || read_u16(h + hd::kRawVolume) == 0) return;
    const std::uint32_t bank = read_u32(h + hd::kBankHead);
    const std::uint32_t descriptor =
        read_u32(bank + map::bank::kToneArea) + (read_u32(g) & 0xffffff);
    std::int32_t volume = static_cast<std::int32_t>(read_u32(descriptor));
    if (volume == -5) {
        volume = random() & 0x7f;
    } else if (volume < 0) {
        volume = register_value(h, volume);
    }
    // Uses the magnitude, so a register holding -20 gives 20. Volume and pan both end up
    // non-negative, so play_sound does not mistake them for its -1 default.
    volume = std::min(volume < 0 ? -volume : volume, 127);
    std::int32_t pan = static_cast<std::int32_t>(read_u32(descriptor + 4));
    if (pan == -5) {
        pan = random() % 360;
    } else if (pan < 0) {
        const std::int32_t x = register_value(h, pan);
        pan = std::min(x < 0 ? -x : x, 127) * 360 / 127;
    } else {
        pan &= 0xffff;
    }
    if (child_depth_ > kDeepestChild) {
        not_hosted("00005db0", "child sounds nested deeper than the host's command stack");
    }
    // Each nesting level has its own block, so a grandchild started inside play_sound writes to
    // the next one. The first word receives the bank found by name; the command proper starts at a
    // + 4.
    const std::uint32_t a =
        map::kChildCommandBlocks + 64u * static_cast<std::uint32_t>(child_depth_);
    std::uint32_t child_bank = bank;
    auto index = static_cast<std::int32_t>(read_u32(descriptor + 12));
    // A negative index means lookup by name, first through the whole bank list and then in the
    // parent's bank. If neither has the name, no child starts and no error is recorded.
    if (index < 0) {
        index = find_sound_by_name(0, descriptor + 16, a);
        if (index != -1 && read_u32(a) != 0) {
            child_bank = read_u32(a);
        } else {
            index = find_sound_by_name(bank, descriptor + 16, a);
            if (index == -1) return;
        }
    }
    // Command offset 40. 0x7c is 4 + 8 + 16 + 32 + 64: scale, pan, transpose, bend and registers
    // are present. The two bits for bank and index stay clear, since both go to play_sound as
    // arguments.
    write_u8(a + 44, 0x7c);
    write_u8(a + 45, 0);
    write_u8(a + 46, 0);
    write_u8(a + 47, 0x80);
    // The child's scale combines the parent's raw volume and scale: 127 at 1024 passes on 1024, 64
    // at 1024 passes on 65536 / 127 = 516.
    write_u32(a + 12, static_cast<std::uint32_t>(
                          mul32(static_cast<std::int16_t>(read_u16(h + hd::kRawVolume)),
                                static_cast<std::int16_t>(read_u16(h + hd::kVolumeScale))) /
                          127));
    write_u32(a + 16, static_cast<std::uint32_t>(static_cast<std::int32_t>(
                          static_cast<std::int16_t>(read_u16(h + hd::kPanValue)))));
    write_u16(a + 36, read_u16(h + hd::kTransposeValue));
    write_u16(a + 38, read_u16(h + hd::kBendValue));
    write_u32(a + 40, read_u32(h + hd::kRegisters));
    ++child_depth_;
    std::uint32_t handle = 0;
    try {
        // The call can throw for anything not hosted, so the handler below lowers the depth again
        // before passing the exception on; otherwise each failure would use up a nesting level.
        handle = play_sound(child_bank, index, volume, pan, a + 4);
    } catch (...) {
        --child_depth_;
        throw;
    }
    --child_depth_;
    if (handle != 0) adopt_child(h, handle);
}

// Picks a voice from the sound's range: the first free one, or else the least important one in
// use. Returns -1 if that voice is locked or matters more than the new tone. The voice comes back
// marked taken, silenced and without a callback; the caller fills in owner, tone and the rest.
std::int32_t BankEngine::allocate_voice(std::int32_t range, std::int32_t priority, bool locked) {
    const std::int32_t used = std::min(range, 15);
    const std::uint32_t bounds = map::kVoiceRanges + 4u * static_cast<std::uint32_t>(used);
    const std::int32_t first = read_u16(bounds), last = read_u16(bounds + 2);
    std::int32_t v = -1;
    for (std::int32_t i = first; i <= last; ++i) {
        if (read_u32(voices::record(i) + vc::kStatus) == 0) {
            v = i;
            break;
        }
    }
    // No free voice: look for the lowest priority, taking the earlier start among equals. The
    // search starts with the first voice of the range without testing its lock, so the lock is
    // tested again on the final candidate.
    if (v < 0) {
        std::int32_t candidate = first;
        for (std::int32_t i = first + 1; i <= last; ++i) {
            const std::uint32_t r = voices::record(i), c = voices::record(candidate);
            if (read_u8(r + vc::kLock) & 1) continue;
            const std::uint8_t p = read_u8(r + vc::kPriority), cp = read_u8(c + vc::kPriority);
            if (p < cp || (p == cp && read_u32(r + vc::kStartTick) < read_u32(c + vc::kStartTick)))
                candidate = i;
        }
        const std::uint32_t c = voices::record(candidate);
        const std::uint8_t cp = read_u8(c + vc::kPriority);
        // A voice at priority 126 or above is not taken over. Below that, equal priority is
        // enough: a new tone at 60 can replace a voice at 60 but not one at 61.
        if ((read_u8(c + vc::kLock) & 1) || cp >= 126 || cp > priority) return -1;
        // The callback runs before the voice is freed, while the record still names its owner.
        if (read_u32(c + vc::kCallback) != 0) voice_callback(candidate, 1);
        free_voice(candidate);
        v = candidate;
    }
    const std::uint32_t r = voices::record(v);
    write_u32(r + vc::kStatus, 2);
    write_u32(r + vc::kStartTick, read_u32(map::kTickCounter));
    write_u8(r + vc::kPriority, static_cast<std::uint8_t>(priority));
    write_u32(r + vc::kLock, locked ? 1 : 0);  // with the three bytes after it
    write_u8(r + vc::kVolumeGroup, static_cast<std::uint8_t>(used));
    write_u32(r + vc::kCallback, 0);
    write_u8(map::kGraceCounters + static_cast<std::uint32_t>(v), 4);
    // Both volume registers go to 0, so the voice stays silent until start_voice programs its
    // levels.
    processor_.set_parameter(voices::entry(0, v), 0);
    processor_.set_parameter(voices::entry(1, v), 0);
    const std::uint16_t noise = voices::switch_entry(20, voices::core(v));
    // The 24 voices of a core share this switch word, so it is read and written back with only
    // this voice's bit changed.
    processor_.set_switch(noise, processor_.get_switch(noise) & ~voices::bit(v));
    return v;
}

void BankEngine::program_voice_volume(std::int32_t v, std::int32_t group) {
    const std::uint32_t r = voices::record(v);
    for (std::uint32_t side = 0; side < 2; ++side) {
        const std::int16_t level =
            static_cast<std::int16_t>(read_u16(r + vc::kLeftLevel + 2 * side));
        // The master scales the value on its way to the register and the stored level stays as it
        // was, so the volume can be programmed again when the master changes. A scaled level of -2
        // goes out as 0xfffe >> 1 = 0x7fff.
        processor_.set_parameter(
            voices::entry(side, v),
            static_cast<std::uint16_t>(
                static_cast<std::uint16_t>(scale_by_group(volumes_, level, group)) >> 1));
    }
}

// Only stores the levels; the processor is not touched until program_voice_volume runs. The
// voice's kPan and kToneVolume must be filled in beforehand.
void BankEngine::set_voice_levels(std::int32_t v, std::uint32_t sound, std::int32_t scale,
                                  std::int32_t volume, std::int32_t pan, PanLevels levels) {
    const std::uint32_t r = voices::record(v);
    const std::int32_t voice_pan = static_cast<std::int16_t>(read_u16(r + vc::kPan));
    // Sounds with flag 4 pull the tone's pan towards the front as their volume scale drops.
    const std::int32_t level_pan =
        (read_u16(sound + snd::kFlags) & 4) ? narrow_pan(voice_pan, scale) : voice_pan;
    voice_pan_levels(volumes_, 127, 0, volume, pan, read_u8(r + vc::kToneVolume), level_pan,
                     levels);
    write_u16(r + vc::kLeftLevel, static_cast<std::uint16_t>(levels.left));
    write_u16(r + vc::kRightLevel, static_cast<std::uint16_t>(levels.right));
}

// Works in 1/128 semitone: note, fine, transpose and bend are added up, then split into whole
// semitones and a remainder.
std::uint16_t BankEngine::voice_pitch(std::int32_t v) const {
    const std::uint32_t r = voices::record(v);
    const std::uint32_t tone = read_u32(r + vc::kTone);
    const std::int32_t bend = static_cast<std::int16_t>(read_u16(r + vc::kBend));
    const std::int32_t down = static_cast<std::int8_t>(read_u8(tone + map::tone::kBendDown));
    const std::int32_t up = static_cast<std::int8_t>(read_u8(tone + map::tone::kBendUp));
    // The divisors differ so that both ends reach the full range: -32768 with a down range of 2
    // gives -256, two semitones, and 32767 with an up range of 2 gives +256.
    const std::int32_t b = bend < 0 ? bend * down * 128 / 32768 : bend * up * 128 / 32767;
    const std::int32_t x = static_cast<std::int16_t>(read_u16(r + vc::kTranspose)) +
                           128 * static_cast<std::int8_t>(read_u8(r + vc::kNote)) +
                           static_cast<std::int8_t>(read_u8(r + vc::kFine)) + b;
    // Division rounds towards zero, so a negative sum leaves a negative remainder, which
    // tone_pitch handles.
    const std::int32_t n = x / 128;
    return tone_pitch(read_u8(tone + map::tone::kCenterNote),
                      read_u8(tone + map::tone::kCenterFine), n, x - 128 * n);
}

// Programs the processor from the voice record and queues the key-on. Levels, tone, note, bend and
// transpose must already be in the record.
void BankEngine::start_voice(std::int32_t v, bool noise) {
    const std::uint32_t r = voices::record(v);
    const std::uint32_t tone = read_u32(r + vc::kTone);
    const std::uint16_t tone_flags = read_u16(tone + map::tone::kFlags);
    const std::uint32_t core = voices::core(v);
    write_u32(r + vc::kStartTick, read_u32(map::kTickCounter));
    const std::int32_t group = read_u8(r + vc::kVolumeGroup);
    // The processor takes a 15-bit volume whose bit 14 is the sign: the
    // 16-bit level is shifted as an unsigned number, so bit 15 (sweep mode)
    // stays clear and a rear position keeps its inverted phase.
    program_voice_volume(v, group);
    for (std::uint32_t dry : {24u, 26u}) {
        const std::uint16_t e = voices::switch_entry(dry, core);
        const std::uint32_t mask = processor_.get_switch(e);
        // Set in both switches by default; tone flag 16 clears the voice's bit in both.
        processor_.set_switch(e,
                              (tone_flags & 16) ? mask & ~voices::bit(v) : mask | voices::bit(v));
    }
    if (noise) not_hosted("00018fa0", "a noise voice");
    const std::uint16_t noise_switch = voices::switch_entry(20, core);
    processor_.set_switch(noise_switch, processor_.get_switch(noise_switch) & ~voices::bit(v));
    processor_.set_parameter(voices::entry(2, v), voice_pitch(v));
    processor_.set_address(
        static_cast<std::uint16_t>(0x2040 + (static_cast<std::uint32_t>(v) % 24) * 2 + core),
        read_u32(tone + map::tone::kSampleStart));
    processor_.set_parameter(voices::entry(3, v), read_u16(tone + map::tone::kEnvelope1));
    processor_.set_parameter(voices::entry(4, v), read_u16(tone + map::tone::kEnvelope2));
    // The wet bit and the key-on are only noted in masks here, with the key-on left pending rather
    // than sent to the processor. All registers of the voice are therefore written before it
    // sounds.
    voices::mask_set(*this, map::kWetMask, v, (tone_flags & 1) != 0);
    voices::mask_set(*this, map::kPendingKeyOnMask, v, true);
    watch_voice(v);
}

// Turns a note and fine, relative to the tone's centre, into a pitch register value. The distance
// is split into octaves, semitones and 1/128 steps, the last two looked up and multiplied. Note 60
// on centre 60 gives 16384, shifted to 4096, then converted to 3763; with centre 196, which also
// stands for 60, it stays 4096.
std::uint16_t BankEngine::tone_pitch(std::uint8_t center, std::uint8_t center_fine,
                                     std::int32_t semitones, std::int32_t fine) {
    const bool at_output_rate = center >= 128;
    const std::int32_t c =
        at_output_rate ? static_cast<std::int8_t>(static_cast<std::uint8_t>(-center)) : center;
    // The centre fine is taken as a signed byte and then as an unsigned
    // 16-bit number: a value of 128 or more lands hundreds of octaves up.
    const std::int32_t e = static_cast<std::uint16_t>(static_cast<std::int8_t>(center_fine)) + fine;
    const std::int32_t q = e / 128;
    std::int32_t k = e - 128 * q;
    // Distance from the centre in semitones: 60 on centre 61 gives -1, so o is 0 and r is -1 until
    // the branch below corrects it.
    const std::int32_t d = static_cast<std::int16_t>(q + semitones - c);
    const std::int32_t o = d / 12;
    std::int32_t r = d - 12 * o;
    std::int32_t shift = 0;
    // Moves a negative semitone into 0..11 and takes the octave down by one. For d = -1, r becomes
    // 11 and shift -3, giving (30928 + 4) >> 3 = 3866, one semitone below 4096.
    if (r < 0) {
        r += 12;
        shift = o - 3;
    } else {
        shift = o - 2;
        // A negative fine at an exact octave also borrows from the octave below: r becomes 12 here
        // and 11 in the next block.
        if (r == 0 && k < 0) {
            r = 12;
            shift = o - 3;
        }
    }
    // Borrows one semitone so that the fine step is positive. For a fine of -32, r drops by one
    // and k becomes 96.
    if (k < 0) {
        r = r - 1 + q;
        k = e + 128;
    }
    // Only inputs no tone can give leave the tables' range.
    r = std::clamp(r, 0, 11);
    k = std::clamp(k, 0, 127);
    // Both factors are in 1/32768, so after the shift by 16 the value 1.0 is 16384, four times
    // 4096. That is why the shifts above start from o - 2.
    std::uint64_t m = (static_cast<std::uint64_t>(kSemitoneSteps[static_cast<std::size_t>(r)]) *
                       kFineSteps[static_cast<std::size_t>(k)]) >>
                      16;
    if (shift < 0) {
        const std::int32_t down = -shift;
        // Adding half of the divisor rounds to nearest. From 63 places on the result is set to 0
        // directly, which keeps the shift below the width of the number.
        m = down >= 63 ? 0 : (m + (std::uint64_t{1} << (down - 1))) >> down;
    }
    auto p = static_cast<std::uint16_t>(m);
    if (!at_output_rate)
        p = static_cast<std::uint16_t>(static_cast<std::uint32_t>(p) * 44100 / 48000);
    return p;
}

// Lets a quiet sound's tones give way more easily. The mode in the tone's flags says how much
// priority can be lost: nothing, a fifth, half or all. With priority 100, mode 2 and scale 475 the
// result is 100 + 50 * 475 / 950 - 50 = 75; above scale 950 nothing is lost.
std::int32_t BankEngine::voice_priority(std::int32_t scale, std::uint32_t tone) const {
    const std::int32_t p = static_cast<std::int8_t>(read_u8(tone + map::tone::kPriority));
    const std::int32_t mode = (read_u16(tone + map::tone::kFlags) >> 1) & 3;
    const std::int32_t drop = mode == 1 ? p / 5 : mode == 2 ? p / 2 : mode == 3 ? p : 0;
    if (drop != 0 && scale <= 950) return static_cast<std::int8_t>(p + drop * scale / 950 - drop);
    return p;
}

// Above scale 853 the pan is kept and up to 170 it becomes 0; in between the angle shrinks in
// proportion. At scale 512 the factor is 342 / 684, so 90 becomes 45. Angles over 180 shrink
// towards 360 instead, so 270 becomes 315 and stays on its side.
std::int32_t BankEngine::narrow_pan(std::int32_t pan, std::int32_t scale) {
    if (scale > 853) return pan;
    if (scale <= 170) return 0;
    if (pan > 180) return 360 - (360 - pan) * (scale - 170) / 684;
    return pan * (scale - 170) / 684;
}

// Sets the requested bend on a sound and, by recursion, on its children. A handle that no longer
// names a handler is ignored. The bend offset is left alone, and update_handler_pitch adds it in.
void BankEngine::set_bend(std::uint32_t handle, std::int32_t bend) {
    const std::uint32_t h = find_handler(handle);
    if (h == 0) return;
    std::uint32_t child = read_u32(h + hd::kFirstChild);
    for (std::uint32_t steps = 0; child != 0 && steps < map::kHandlerCount; ++steps) {
        set_bend(read_u32(child + hd::kHandle), bend);
        child = read_u32(child + hd::kNextSibling);
    }
    write_u16(h + hd::kBendValue, static_cast<std::uint16_t>(bend));
    update_handler_pitch(h);
}

// Rebuilds a handler's transpose and bend from offset plus value and passes them to the voices it
// owns. The bend is held to the 16-bit range, while the transpose sum simply wraps.
void BankEngine::update_handler_pitch(std::uint32_t h) {
    write_u16(h + hd::kTranspose, static_cast<std::uint16_t>(read_u16(h + hd::kTransposeOffset) +
                                                             read_u16(h + hd::kTransposeValue)));
    const std::int32_t bend =
        std::clamp(static_cast<std::int16_t>(read_u16(h + hd::kBendOffset)) +
                       static_cast<std::int16_t>(read_u16(h + hd::kBendValue)),
                   -32768, 32767);
    write_u16(h + hd::kBend, static_cast<std::uint16_t>(bend));
    take_voice_lock(true, 28);
    for (std::int32_t v = next_handler_voice(h, 0); v >= 0; v = next_handler_voice(h, v + 1)) {
        const std::uint32_t r = voices::record(v);
        write_u16(r + vc::kBend, static_cast<std::uint16_t>(bend));
        write_u16(r + vc::kTranspose, read_u16(h + hd::kTranspose));
        // With state bit 2 set, the voice's record gets the new values but its pitch register is
        // left alone; a later voice_pitch call will use them.
        if (read_u8(h + hd::kState) & 2) continue;
        if (read_u16(read_u32(r + vc::kTone) + map::tone::kFlags) & 8)
            not_hosted("000069d8", "a noise voice bend");
        processor_.set_parameter(voices::entry(2, v), voice_pitch(v));
    }
    release_voice_lock();
}

}  // namespace tovik::snd743
