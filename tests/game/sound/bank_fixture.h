/*
 * Turns plain specs into the bytes of a bank file and runs an engine on a recording processor
 * instead of sound hardware. make_bank computes where each part of the head goes, builds the name
 * table apart, and puts a 24-byte file header in front. StartedEngine fills the grain handler and
 * random tables and resets the engine in its constructor; a test then loads a bank, calls play
 * with an index, and compares engine memory and the stub's maps with what it expects.
 */
#pragma once
// Small bank files and a started bank engine for the engine's tests: the
// module's grain handler table and random table are synthetic values written
// at their addresses, as the disc's module would place them.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "binary_writer.h"
#include "bank_engine.h"
#include "bank_engine_addresses.h"

namespace tovik::snd743::bankfix {

// Grain types of the synthetic module table.
enum GrainType : std::uint8_t {
    // The value is both the grain's top byte in the bank and its index in the table of routine
    // addresses, so a new type needs a row in StartedEngine as well.
    kToneGrain = 1,
    kChildGrain = 2,
    kLoopBackGrain = 3,
    kRandomChoiceGrain = 4,
    kSequentialGrain = 5,
    kRandomDelayGrain = 6,
    kRandomRegisterGrain = 7,
    kKeyOffGrain = 8,
    kEndGrain = 9,
    kUnhostedGrain = 10,
    kRandomBendGrain = 11,
    kLoopTargetGrain = 21,
    kReleaseGrain = 43,
};

// Eight bytes in the bank: one word with the type above 24 bits of data, a 16-bit delay, and two
// bytes left zero.
struct GrainSpec {
    std::uint32_t data = 0;  // 24 bits
    std::uint8_t type = kToneGrain;
    // Counted in ticks: a loop back grain with a delay of 5 gives a new tone every five ticks.
    std::uint16_t delay = 0;
};

struct SoundSpec {
    std::int8_t volume = 127;
    std::uint8_t group = 0;
    std::uint16_t pan = 0;
    // With flag 8 and a limit of 1 a second play is refused; adding flag 32 makes it replace the
    // oldest instance instead.
    std::uint8_t limit = 0;
    std::uint16_t flags = 0;
    std::vector<GrainSpec> grains;
    std::string name;
};

struct ToneSpec {
    std::int8_t priority = 64;
    // A negative volume or pan names a register of the play command: -1 takes the first, -2 the
    // second. ChildSpec accepts -1 in the same way.
    std::int8_t volume = 127;
    // Read as a signed byte. 60 means a 44.1 kHz sample centred on note 60, and 196, which is -60,
    // a 48 kHz sample with the same centre.
    std::uint8_t center = 60;
    std::uint8_t fine = 0;
    std::int16_t pan = 0;
    std::int8_t bend_down = 2, bend_up = 2;
    std::uint16_t envelope_1 = 0x000f;  // fastest attack, full sustain
    std::uint16_t envelope_2 = 0x1fc0;
    std::uint16_t flags = 0;
    std::uint32_t sample = 0;  // offset in the bank's samples
};

// A child descriptor placed in the tone area.
struct ChildSpec {
    std::int32_t volume = 127;
    std::int32_t pan = 0;
    std::int32_t index = 0;
    std::string name;
};

struct BankSpec {
    std::vector<SoundSpec> sounds;
    std::vector<ToneSpec> tones;
    std::vector<ChildSpec> children;
    std::string name = "TESTBANK";
    bool allocated = true;
    std::uint32_t fixed_address = 0;
    // Only a number in the head: make_bank writes no samples, and the file's second section has
    // size zero.
    std::uint32_t sample_bytes = 0x400;
};

// The tone area holds the tones (20 bytes each) and then the child
// descriptors (32 bytes each); a tone grain's data is 20 x tone, a child
// grain's data child_offset(spec, child).
inline std::uint32_t child_offset(const BankSpec& spec, std::size_t child) {
    // With three tones, child 1 lies at 20 x 3 + 32 x 1 = 92. The spec's tones must be complete
    // before this is called, or the offset stored in a grain goes stale.
    return static_cast<std::uint32_t>(20 * spec.tones.size() + 32 * child);
}

// Sums characters 0, 4, 8 and 12 as signed bytes and keeps the low five bits of the absolute
// value. TESTBANK gives 84 + 66 + 0 + 0 = 150, so bucket 22; the zero padding lets short names
// work.
inline std::uint8_t name_bucket(const std::string& name) {
    char padded[16] = {};
    std::memcpy(padded, name.data(), std::min<std::size_t>(name.size(), 16));
    int sum = 0;
    for (int i = 0; i < 16; i += 4) sum += static_cast<std::int8_t>(padded[i]);
    return static_cast<std::uint8_t>((sum < 0 ? -sum : sum) & 31);
}

inline std::vector<std::uint8_t> make_bank(const BankSpec& spec) {
    std::size_t grain_count = 0;
    for (const auto& s : spec.sounds) grain_count += s.grains.size();
    // Parts follow one another without gaps: one sound with one grain and one tone puts sounds at
    // 64, grains at 76, tones at 84 and names at 104.
    const std::size_t sounds_at = 64, grains_at = sounds_at + 12 * spec.sounds.size();
    const std::size_t tones_at = grains_at + 8 * grain_count;
    const std::size_t names_at = tones_at + 20 * spec.tones.size() + 32 * spec.children.size();
    std::vector<std::uint8_t> names(24 + 64);
    std::memcpy(names.data(), spec.name.data(), std::min<std::size_t>(spec.name.size(), 8));
    // Entries bucket by bucket, each bucket ended by an empty entry.
    std::vector<std::uint8_t> entries;
    std::vector<std::int16_t> first(32, 0);
    std::size_t index = 0;
    for (int bucket = 0; bucket < 32; ++bucket) {
        bool any = false;
        for (std::size_t n = 0; n < spec.sounds.size(); ++n) {
            const std::string& nm = spec.sounds[n].name;
            if (nm.empty() || name_bucket(nm) != bucket) continue;
            if (!any) first[bucket] = static_cast<std::int16_t>(index);
            any = true;
            std::vector<std::uint8_t> e(20);
            std::memcpy(e.data(), nm.data(), std::min<std::size_t>(nm.size(), 16));
            put_u16_at(e, 16, static_cast<std::uint16_t>(n));
            entries.insert(entries.end(), e.begin(), e.end());
            ++index;
        }
        if (any) {
            entries.insert(entries.end(), 20, 0);
            ++index;
        } else {
            first[bucket] = static_cast<std::int16_t>(index);  // lands on an end entry below
        }
    }
    // This entry is added even when no sound has a name, so an empty bucket has something to point
    // at.
    entries.insert(entries.end(), 20, 0);
    // Taken before the entries are appended: 24 + 64 = 88, where the entries start.
    put_u32_at(names, 8, static_cast<std::uint32_t>(names.size()));
    for (int b = 0; b < 32; ++b) {
        // An empty bucket points at the final end entry.
        const bool used = std::any_of(
            spec.sounds.begin(), spec.sounds.end(),
            [&](const SoundSpec& s) { return !s.name.empty() && name_bucket(s.name) == b; });
        // With one named sound the entries are the sound, its bucket's end and the final end, so
        // the 31 empty buckets hold 60 / 20 - 1 = 2.
        put_u16_at(names, 24 + 2 * b,
              static_cast<std::uint16_t>(
                  used ? first[b] : static_cast<std::int16_t>(entries.size() / 20 - 1)));
    }
    names.insert(names.end(), entries.begin(), entries.end());

    std::vector<std::uint8_t> head(names_at + names.size());
    std::memcpy(head.data(), "SBlk", 4);
    head[8] = spec.allocated ? 4 : 0;
    head[9] = 1;
    put_u16_at(head, 22, static_cast<std::uint16_t>(spec.sounds.size()));
    put_u16_at(head, 24, static_cast<std::uint16_t>(grain_count));
    // Offsets from the start of the head. After load_bank the tests read the sound and tone fields
    // as addresses, so loading has relocated them.
    put_u32_at(head, 28, static_cast<std::uint32_t>(sounds_at));
    put_u32_at(head, 32, static_cast<std::uint32_t>(grains_at));
    put_u32_at(head, 36, spec.fixed_address);
    put_u32_at(head, 44, spec.sample_bytes);
    put_u32_at(head, 52, static_cast<std::uint32_t>(tones_at));
    put_u32_at(head, 56, static_cast<std::uint32_t>(names_at));
    std::size_t g = 0;
    for (std::size_t n = 0; n < spec.sounds.size(); ++n) {
        const auto& s = spec.sounds[n];
        const std::size_t at = sounds_at + 12 * n;
        head[at] = static_cast<std::uint8_t>(s.volume);
        head[at + 1] = s.group;
        put_u16_at(head, at + 2, s.pan);
        head[at + 4] = static_cast<std::uint8_t>(s.grains.size());
        head[at + 5] = s.limit;
        put_u16_at(head, at + 6, s.flags);
        // Byte offset of the sound's first grain; g runs on across sounds, so a sound that follows
        // three grains gets 24.
        put_u32_at(head, at + 8, static_cast<std::uint32_t>(8 * g));
        for (const auto& grain : s.grains) {
            const std::size_t ga = grains_at + 8 * g++;
            // The mask keeps oversized data from changing the type.
            put_u32_at(head, ga, (grain.data & 0xffffff) | (std::uint32_t{grain.type} << 24));
            put_u16_at(head, ga + 4, grain.delay);
        }
    }
    for (std::size_t t = 0; t < spec.tones.size(); ++t) {
        const auto& tone = spec.tones[t];
        const std::size_t at = tones_at + 20 * t;
        head[at] = static_cast<std::uint8_t>(tone.priority);
        head[at + 1] = static_cast<std::uint8_t>(tone.volume);
        head[at + 2] = tone.center;
        head[at + 3] = tone.fine;
        put_u16_at(head, at + 4, static_cast<std::uint16_t>(tone.pan));
        head[at + 8] = static_cast<std::uint8_t>(tone.bend_down);
        head[at + 9] = static_cast<std::uint8_t>(tone.bend_up);
        put_u16_at(head, at + 10, tone.envelope_1);
        put_u16_at(head, at + 12, tone.envelope_2);
        put_u16_at(head, at + 14, tone.flags);
        put_u32_at(head, at + 16, tone.sample);
    }
    for (std::size_t c = 0; c < spec.children.size(); ++c) {
        const auto& child = spec.children[c];
        const std::size_t at = tones_at + child_offset(spec, c);
        put_u32_at(head, at, static_cast<std::uint32_t>(child.volume));
        put_u32_at(head, at + 4, static_cast<std::uint32_t>(child.pan));
        put_u32_at(head, at + 12, static_cast<std::uint32_t>(child.index));
        std::memcpy(head.data() + at + 16, child.name.data(),
                    std::min<std::size_t>(child.name.size(), 16));
    }
    std::memcpy(head.data() + names_at, names.data(), names.size());

    std::vector<std::uint8_t> file(24 + head.size());
    put_u32_at(file, 0, 3);
    put_u32_at(file, 4, 2);
    put_u32_at(file, 8, 24);
    put_u32_at(file, 12, static_cast<std::uint32_t>(head.size()));
    put_u32_at(file, 16, static_cast<std::uint32_t>(24 + head.size()));
    put_u32_at(file, 20, 0);
    std::memcpy(file.data() + 24, head.data(), head.size());
    return file;
}

// The processor as the engine's tests see it: registers and switches kept
// by entry, every write logged, envelope levels set by the test.
struct ProcessorStub : NlaInterface {
    std::map<std::uint16_t, std::uint16_t> parameters;
    std::map<std::uint16_t, std::uint32_t> switches;
    std::map<std::uint16_t, std::uint32_t> addresses_set;
    // Kept in order because the maps hold only the last value, and tests check the sequence of key
    // on and key off writes.
    std::vector<std::pair<std::uint16_t, std::uint32_t>> switch_writes;
    void set_parameter(std::uint16_t entry, std::uint16_t value) override {
        parameters[entry] = value;
    }
    std::uint16_t get_parameter(std::uint16_t entry) override { return parameters[entry]; }
    void set_switch(std::uint16_t entry, std::uint32_t value) override {
        switches[entry] = value;
        switch_writes.emplace_back(entry, value);
    }
    // Reading an unset switch leaves a zero entry behind, so a count of zero in the map means
    // neither read nor written.
    std::uint32_t get_switch(std::uint16_t entry) override { return switches[entry]; }
    void set_address(std::uint16_t entry, std::uint32_t address) override {
        addresses_set[entry] = address;
    }
    // Register `number` of voice v.
    std::uint16_t voice(std::uint32_t number, std::int32_t v) {
        // Entries interleave the two cores: register 2 of voice 30 is 2 x 256 + 6 x 2 + 1 = 525.
        return parameters[static_cast<std::uint16_t>(number * 256 + (v % 24) * 2 + v / 24)];
    }
    // Register 5 is the envelope level. It reads zero until a test sets it, so a voice counts as
    // silent by default.
    void set_level(std::int32_t v, std::uint16_t level) {
        parameters[static_cast<std::uint16_t>(5 * 256 + (v % 24) * 2 + v / 24)] = level;
    }
};

// Where the tests put their first bank's head.
inline constexpr std::uint32_t kHead = 0x30000;

// The engine's record of voice v.
inline std::uint32_t voice_at(std::int32_t v) {
    return addresses::kVoiceTable + addresses::voice::kSize * static_cast<std::uint32_t>(v);
}

struct StartedEngine {
    ProcessorStub voices;
    VolumeState volumes;
    BankEngine engine{0, {}, 0, {}, voices, volumes};

    StartedEngine() {
        namespace map = addresses;
        const std::pair<std::uint8_t, std::uint32_t> routines[] = {{kToneGrain, 0x4a08},
                                                                   {kChildGrain, 0x5db0},
                                                                   {kLoopBackGrain, 0x5048},
                                                                   {kRandomChoiceGrain, 0x51c0},
                                                                   {kSequentialGrain, 0x593c},
                                                                   {kRandomDelayGrain, 0x52d0},
                                                                   {kRandomRegisterGrain, 0x551c},
                                                                   {kKeyOffGrain, 0x5a6c},
                                                                   {kEndGrain, 0x5adc},
                                                                   {kUnhostedGrain, 0x5100},
                                                                   {kRandomBendGrain, 0x531c},
                                                                   {kLoopTargetGrain, 0x4a00},
                                                                   {kReleaseGrain, 0x5038},
                                                                   {0, 0x5040}};
        for (auto [type, routine] : routines)
            engine.write_u32(map::kGrainHandlerTable + 4 * type, routine);
        // A fixed random table: word i = i * 40503 + 1 (16 bits).
        for (std::uint32_t i = 0; i < 250; ++i) {
            // The cast wraps modulo 65536: word 2 is 81007 - 65536 = 15471. Fixed values keep the
            // random grains repeatable.
            engine.write_u16(map::kRandomTable + 2 * i, static_cast<std::uint16_t>(i * 40503u + 1));
        }
        engine.reset_voices();
        engine.reset_sound_ram();
    }

    // Writes a play command for sound `index` of `bank` at the host's block.
    std::uint32_t play(std::uint32_t bank, std::int16_t index, std::uint8_t flags = 0,
                       std::uint32_t scale = 1024) {
        const std::uint32_t c = addresses::kHostCommandArea;
        // Clears what an earlier command left in the block, registers included.
        for (std::uint32_t i = 0; i < 64; ++i) engine.write_u8(c + i, 0);
        engine.write_u32(c, bank);
        engine.write_u16(c + 16, static_cast<std::uint16_t>(index));
        // 1024 stands for full volume, as the engine shifts the product right by ten.
        engine.write_u32(c + 8, scale);
        engine.write_u8(c + 40, static_cast<std::uint8_t>(flags | 3));
        return engine.play(c);
    }
};

}  // namespace tovik::snd743::bankfix
