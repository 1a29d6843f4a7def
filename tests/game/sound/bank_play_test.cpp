/*
 * Plays small synthetic banks and checks what the engine writes in its own memory and sends to the
 * processor stub. The playing cases follow one path: load a bank, play a sound, turn the handle
 * into a handler record, then read that record, its voices and the pending key masks. Tick is what
 * carries pending masks to the switches and frees silent voices, so a case that waits for either
 * must call it. Other cases call voice allocation, pitch, priority and pan arithmetic, or the
 * random generator directly. Refusals show as a zero result or an error code, while states the
 * engine does not host throw.
 */
#include <gtest/gtest.h>

// Bank specs name only the fields a case cares about.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "bank_fixture.h"
#include "error_text.h"
#include "random_cases.h"

namespace tovik::snd743 {
namespace {

using tovik::test::error_of;
using namespace bankfix;
namespace map = addresses;
namespace hd = addresses::handler;
namespace vc = addresses::voice;

constexpr std::uint32_t kFirstHandler = map::kHandlerTable;

// Loads at kHead, where the helpers below look up record addresses. A failed load is reported but
// the case still runs on, since EXPECT does not stop it.
struct Played : StartedEngine {
    explicit Played(const BankSpec& spec) {
        EXPECT_EQ(engine.load_bank(make_bank(spec), kHead), kHead);
    }
    std::uint32_t sound(std::uint32_t n) const { return engine.read_u32(kHead + 28) + 12 * n; }
    std::uint32_t tone(std::uint32_t n) const { return engine.read_u32(kHead + 52) + 20 * n; }
};

BankSpec one_tone(std::uint16_t sound_pan = 90) {
    BankSpec spec;
    spec.tones = {ToneSpec{.priority = 64, .volume = 100, .center = 60, .pan = 10, .sample = 0x40}};
    spec.sounds = {SoundSpec{.volume = 120, .pan = sound_pan, .grains = {{0, kToneGrain}}}};
    return spec;
}

// Play does all the setup but leaves the key on as a pending bit; the tick flushes it to the
// processor.
TEST(BankPlay, ToneKeysAtTheNextTick) {
    Played e(one_tone());
    const std::uint32_t handle = e.play(kHead, 0);
    EXPECT_EQ(handle, 0x85000001u);  // active, type 5, slot 0, serial 1
    const std::uint32_t h = kFirstHandler;
    EXPECT_EQ(e.engine.find_handler(handle), h);
    EXPECT_EQ(e.engine.read_u32(h + hd::kSound), e.sound(0));
    // The one-grain script has already ended; the handler lives on because its voice bit is set.
    EXPECT_EQ(e.engine.read_u16(h + hd::kGrainIndex), 0xffff);
    EXPECT_EQ(e.engine.read_u32(h + hd::kVoiceMask), 1u);
    EXPECT_EQ(e.engine.read_u16(h + hd::kVolume), 120);  // 120 x 1024 >> 10
    EXPECT_EQ(e.engine.read_u16(h + hd::kPan), 90);
    EXPECT_EQ(e.engine.read_u32(map::kActiveHandlersHead), h);
    EXPECT_EQ(e.engine.read_u16(e.sound(0) + 6), 1u << 14);  // played

    const std::uint32_t v = voice_at(0);
    EXPECT_EQ(e.engine.read_u32(v + vc::kStatus), 1u);
    EXPECT_EQ(e.engine.read_u32(v + vc::kOwner), h);
    // The routine through which the voice reports its end to the handler; the field is cleared to
    // zero once that has happened.
    EXPECT_EQ(e.engine.read_u32(v + vc::kCallback), 0x6ad4u);
    EXPECT_EQ(e.engine.read_u32(v + vc::kTone), e.tone(0));
    EXPECT_EQ(e.engine.read_u8(v + vc::kNote), 60);
    EXPECT_EQ(e.engine.read_u8(v + vc::kPriority), 64);
    EXPECT_EQ(e.engine.read_u8(v + vc::kToneVolume), 100);
    EXPECT_EQ(e.engine.read_u16(v + vc::kPan), 10);
    EXPECT_EQ(e.engine.read_u32(map::kWatchListHead), v);
    PanLevels levels;
    // The expected levels come from the engine's own helper: sound volume 120 and pan 90, tone
    // volume 100 and pan 10. This checks the inputs that reach the registers, not the pan law.
    voice_pan_levels(e.volumes, 127, 0, 120, 90, 100, 10, levels);
    EXPECT_EQ(static_cast<std::int16_t>(e.engine.read_u16(v + vc::kLeftLevel)), levels.left);
    EXPECT_EQ(static_cast<std::int16_t>(e.engine.read_u16(v + vc::kRightLevel)), levels.right);
    // The cast to 16 bits comes before the shift, so a negative level moves its sign into bit 14
    // instead of filling bit 15.
    EXPECT_EQ(e.voices.voice(0, 0),
              static_cast<std::uint16_t>(scale_by_group(e.volumes, levels.left, 0)) >> 1);
    EXPECT_EQ(e.voices.voice(1, 0),
              static_cast<std::uint16_t>(scale_by_group(e.volumes, levels.right, 0)) >> 1);
    EXPECT_EQ(e.voices.voice(2, 0), 3763);  // a 44.1 kHz sample at its centre note
    EXPECT_EQ(e.voices.voice(3, 0), 0x000f);
    EXPECT_EQ(e.voices.voice(4, 0), 0x1fc0);
    // The bank's samples landed at 0x5040 and the tone's own offset 0x40 is added.
    EXPECT_EQ(e.voices.addresses_set[0x2040], 0x5040u + 0x40);
    EXPECT_EQ(e.voices.switches[24 * 256], 1u);  // dry left and right
    EXPECT_EQ(e.voices.switches[26 * 256], 1u);
    EXPECT_EQ(e.engine.read_u32(map::kPendingKeyOnMask), 1u);
    EXPECT_EQ(e.voices.switches.count(21 * 256), 0u);  // no key on yet

    e.voices.switch_writes.clear();
    EXPECT_EQ(e.engine.tick(), 0);
    // Entries ending in + 1 belong to core 1. Order counts: switches 25 and 27 are cleared on both
    // cores before key on goes out through switch 21.
    const std::vector<std::pair<std::uint16_t, std::uint32_t>> writes = {
        {25 * 256, 0},     {27 * 256, 0}, {25 * 256 + 1, 0},
        {27 * 256 + 1, 0}, {21 * 256, 1}, {21 * 256 + 1, 0}};
    EXPECT_EQ(e.voices.switch_writes, writes);
    EXPECT_EQ(e.engine.read_u32(map::kPendingKeyOnMask), 0u);
    EXPECT_EQ(e.engine.read_u32(map::kKeyedOnMask), 1u);
    EXPECT_TRUE(e.engine.error_codes().empty());
}

TEST(BankPlay, RearPansKeepTheirPhaseInFifteenBits) {
    Played e(one_tone(250));
    ASSERT_NE(e.play(kHead, 0), 0u);
    const auto left = static_cast<std::int16_t>(e.engine.read_u16(voice_at(0) + vc::kLeftLevel));
    const auto right = static_cast<std::int16_t>(e.engine.read_u16(voice_at(0) + vc::kRightLevel));
    // The case proves nothing unless at least one side is phase inverted, so it stops here
    // otherwise.
    ASSERT_TRUE(left < 0 || right < 0) << left << " " << right;
    for (std::uint32_t side = 0; side < 2; ++side) {
        const std::int16_t level = side == 0 ? left : right;
        const std::uint16_t written = e.voices.voice(side, 0);
        EXPECT_EQ(written & 0x8000, 0) << side;  // never sweep mode
        // A level of -0x2000 is 0xe000 as 16 bits and 0x7000 after the shift: bit 14 set, bit 15
        // clear.
        EXPECT_EQ((written & 0x4000) != 0, level < 0) << side;
        EXPECT_EQ(written, static_cast<std::uint16_t>(scale_by_group(e.volumes, level, 0)) >> 1)
            << side;
    }
}

TEST(BankPlay, SilentVoiceIsReleasedAndFreed) {
    Played e(one_tone());
    const std::uint32_t handle = e.play(kHead, 0);
    ASSERT_NE(handle, 0u);
    e.engine.tick();  // keys the voice on
    const std::uint32_t grace = map::kGraceCounters;
    // Silent for three ticks, then sounding: back to a grace of 4.
    for (int i = 0; i < 3; ++i) e.engine.tick();
    // Allocation sets the counter to 4 and the keying tick does not lower it, so three silent
    // ticks leave 1.
    EXPECT_EQ(e.engine.read_u8(grace), 1);
    e.voices.set_level(0, 0x100);
    e.engine.tick();
    EXPECT_EQ(e.engine.read_u8(grace), 4);
    e.voices.set_level(0, 0);
    for (int i = 0; i < 3; ++i) e.engine.tick();
    EXPECT_EQ(e.engine.find_handler(handle), kFirstHandler);
    // The fourth silent tick releases it: the owner hears of the end and is
    // freed, and the same tick's flush keys the voice off.
    e.voices.switch_writes.clear();
    e.engine.tick();
    EXPECT_EQ(e.engine.find_handler(handle), 0u);
    EXPECT_EQ(e.engine.read_u32(kFirstHandler + hd::kSound), 0u);
    EXPECT_EQ(e.engine.read_u32(map::kActiveHandlersHead), 0u);
    EXPECT_EQ(e.voices.switch_writes.front(),
              (std::pair<std::uint16_t, std::uint32_t>{22 * 256, 1}));
    EXPECT_EQ(e.engine.read_u32(map::kKeyedOffMask), 1u);
    // The voice has no owner now but stays taken until a later tick finds it silent and keyed off.
    EXPECT_EQ(e.engine.read_u32(voice_at(0) + vc::kStatus), 1u);
    EXPECT_EQ(e.engine.read_u32(voice_at(0) + vc::kCallback), 0u);
    e.engine.tick();  // silent and keyed off: freed
    EXPECT_EQ(e.engine.read_u32(voice_at(0) + vc::kStatus), 0u);
    EXPECT_EQ(e.engine.read_u32(map::kKeyedOffMask), 0u);
    EXPECT_EQ(e.engine.read_u32(map::kWatchListHead), 0u);
    // The slot's next use changes the serial.
    EXPECT_EQ(e.play(kHead, 0), 0x85000002u);
}

TEST(BankPlay, TickReturnsOneOnEveryFourth) {
    StartedEngine e;
    std::vector<int> got;
    for (int i = 0; i < 9; ++i) got.push_back(e.engine.tick());
    EXPECT_EQ(got, (std::vector<int>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(e.engine.read_u32(map::kTickCounter), 9u);
    // A nonzero guard turns the tick into a no-op that does not count; it is cleared again below
    // so that the watchdog check is reached.
    e.engine.write_u32(map::kTickGuard, 1);
    EXPECT_EQ(e.engine.tick(), 0);
    EXPECT_EQ(e.engine.read_u32(map::kTickCounter), 9u);
    e.engine.write_u32(map::kTickGuard, 0);
    e.engine.write_u32(map::kTickWatchdog, 1);
    EXPECT_EQ(error_of([&] { e.engine.tick(); }),
              "743snd 0000fba4 not hosted: the 743snd tick watchdog");
}

TEST(BankPlay, RefusalsWithoutACode) {
    BankSpec spec = one_tone();
    spec.sounds.push_back(SoundSpec{});  // no grains
    Played e(spec);
    EXPECT_EQ(e.play(kHead, 2), 0u);  // index equal to the count
    EXPECT_EQ(e.play(kHead, -1), 0u);
    // A sound without grains starts nothing, yet it is still marked as played.
    EXPECT_EQ(e.play(kHead, 1), 0u);
    EXPECT_EQ(e.engine.read_u16(e.sound(1) + 6), 1u << 14);
    // Every voice of range 0 is busy at priority 127: the tone gets nothing,
    // the script ends at once and the slot is free again.
    e.engine.write_u16(map::kVoiceRanges + 2, 1);
    // A range is two 16-bit numbers, first and last voice, so the write above cuts range 0 to
    // voices 0 and 1.
    for (std::int32_t v = 0; v < 2; ++v) {
        e.engine.write_u32(voice_at(v) + vc::kStatus, 1);
        e.engine.write_u8(voice_at(v) + vc::kPriority, 127);
    }
    EXPECT_EQ(e.play(kHead, 0), 0u);
    EXPECT_EQ(e.engine.read_u32(kFirstHandler + hd::kSound), 0u);
    EXPECT_EQ(e.engine.read_u32(map::kActiveHandlersHead), 0u);
    EXPECT_TRUE(e.engine.error_codes().empty());
}

// Each row marks voices 4 to 7 as busy and asks for one of them. A lower priority is taken first,
// ties go to the earliest start tick, and a request may not take a voice of higher priority.
TEST(BankPlay, VoiceStealing) {
    struct Case {
        const char* what;
        std::array<std::uint8_t, 4> priorities;
        std::array<std::uint32_t, 4> start_ticks;
        std::uint8_t locked;  // bit per voice
        std::int32_t priority;
        std::int32_t expected;
    };
    // First row: start ticks 5, 3, 1, 2 make position 2 the oldest, so voice 6 is stolen. Locking
    // it with 0b0100 leaves tick 2, position 3. Where the first voice is locked and has tick 1,
    // ticks 3, 4 and 2 do not replace it as the candidate, and the request fails.
    const Case cases[] = {
        {"equal priority: the oldest", {100, 100, 100, 100}, {5, 3, 1, 2}, 0, 100, 2},
        {"lower priority asks", {100, 100, 100, 100}, {5, 3, 1, 2}, 0, 99, -1},
        {"a lower priority voice first", {100, 90, 100, 100}, {5, 3, 1, 2}, 0, 100, 1},
        {"locked voices are passed", {100, 100, 100, 100}, {5, 3, 1, 2}, 0b0100, 100, 3},
        {"the locked first voice stays the candidate",
         {100, 100, 100, 100},
         {1, 3, 4, 2},
         0b0001,
         100,
         -1},
        {"a later voice beats the locked first",
         {100, 100, 100, 100},
         {2, 3, 1, 4},
         0b0001,
         100,
         2},
        {"priority 126 is never stolen", {126, 126, 126, 126}, {5, 3, 1, 2}, 0, 127, -1},
        {"priority 125 is", {125, 125, 125, 125}, {5, 3, 1, 2}, 0, 127, 2},
    };
    for (const Case& c : cases) {
        StartedEngine e;
        e.engine.write_u16(map::kVoiceRanges + 4 * 3, 4);
        e.engine.write_u16(map::kVoiceRanges + 4 * 3 + 2, 7);
        for (std::int32_t i = 0; i < 4; ++i) {
            const std::uint32_t r = voice_at(4 + i);
            e.engine.write_u32(r + vc::kStatus, 1);
            e.engine.write_u8(r + vc::kPriority, c.priorities[i]);
            e.engine.write_u32(r + vc::kStartTick, c.start_ticks[i]);
            e.engine.write_u8(r + vc::kLock, (c.locked >> i) & 1);
        }
        // A tick count unlike any row's start ticks shows that the stolen voice was stamped anew.
        e.engine.write_u32(map::kTickCounter, 77);
        const std::int32_t got = e.engine.allocate_voice(3, c.priority, false);
        EXPECT_EQ(got, c.expected < 0 ? -1 : 4 + c.expected) << c.what;
        if (got >= 0) {
            // Status 2 is taken but not yet set up; a played voice shows 1.
            EXPECT_EQ(e.engine.read_u32(voice_at(got) + vc::kStatus), 2u) << c.what;
            EXPECT_EQ(e.engine.read_u32(voice_at(got) + vc::kStartTick), 77u) << c.what;
            EXPECT_EQ(e.engine.read_u8(voice_at(got) + vc::kPriority), c.priority) << c.what;
            EXPECT_EQ(e.engine.read_u8(voice_at(got) + vc::kVolumeGroup), 3) << c.what;
            EXPECT_EQ(e.engine.read_u8(map::kGraceCounters + got), 4) << c.what;
        }
    }
    // A range number above 15 uses range 15.
    StartedEngine e;
    e.engine.write_u16(map::kVoiceRanges + 4 * 15, 40);
    // Voice 40 starts range 15 and is free, so nothing is stolen; the last argument becomes the
    // lock byte.
    EXPECT_EQ(e.engine.allocate_voice(20, 10, true), 40);
    EXPECT_EQ(e.engine.read_u8(voice_at(40) + vc::kLock), 1);
    EXPECT_EQ(e.engine.read_u8(voice_at(40) + vc::kVolumeGroup), 15);
}

TEST(BankPlay, TonePitch) {
    struct Case {
        std::uint8_t center, fine;
        std::int32_t semitones, f;
        std::uint16_t pitch;
    };
    // 4096 plays at 48 kHz, twelve semitones double it, and 128 fine steps make one semitone. So
    // fine -64 gives 4096 x 2^(-0.5 / 12) = 3979, and 64 + 64 lifts note 59 to the centre 60.
    const Case cases[] = {
        {196, 0, 60, 0, 4096},     // 48 kHz at the centre note
        {196, 0, 72, 0, 8192},     // an octave up
        {196, 0, 48, 0, 2048},     // an octave down
        {60, 0, 60, 0, 3763},      // 44.1 kHz at the centre note
        {196, 0, 84, 0, 16384},    // two octaves up
        {196, 0, 96, 0, 16384},    // three: no further doubling
        {196, 0, 95, 0, 30928},    // 61857 / 2, unshifted at two octaves and eleven semitones
        {196, 0, 84, 64, 16864},   // half a semitone in fine steps
        {196, 0, 60, -64, 3979},   // a negative fine borrows from the semitone below
        {196, 64, 59, 64, 4096},   // centre fine and fine add up to a semitone
        {196, 128, 60, 0, 24548},  // a centre fine of 128 lands 511 semitones up
        {196, 200, 60, 0, 25358},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BankEngine::tone_pitch(c.center, c.fine, c.semitones, c.f), c.pitch)
            << int(c.center) << " " << int(c.fine) << " " << c.semitones << " " << c.f;
    }
}

TEST(BankPlay, PriorityAndPanNarrowing) {
    StartedEngine e;
    // No bank is needed: voice_priority reads a tone record, and the loop writes the two fields
    // the cases vary, the priority byte and the flags at 14.
    const std::uint32_t tone = 0x31000;
    struct Case {
        std::int8_t priority;
        std::uint16_t flags;
        std::int32_t scale, expected;
    };
    // A scale of 950 or 951 keeps the priority. At 475, half of 950, flag 2 takes a tenth from
    // 100, flag 4 a quarter and both together half; a negative priority shrinks towards zero in
    // the same way.
    const Case cases[] = {{100, 0, 0, 100},   {100, 2, 950, 100}, {100, 2, 475, 90},
                          {100, 4, 475, 75},  {100, 6, 475, 50},  {100, 6, 0, 0},
                          {100, 6, 951, 100}, {4, 2, 0, 4},       {-100, 6, 475, -50}};
    for (const Case& c : cases) {
        e.engine.write_u8(tone, static_cast<std::uint8_t>(c.priority));
        e.engine.write_u16(tone + 14, c.flags);
        EXPECT_EQ(e.engine.voice_priority(c.scale, tone), c.expected)
            << int(c.priority) << " " << c.scale;
    }
    // At 854 the pan is unchanged and at 170 it is closed. In between, 180 falls to 90 at 512,
    // while 270 rises to 315, because it closes towards 360 instead of 0.
    const std::array<std::int32_t, 3> pans[] = {{90, 854, 90},   {90, 853, 89},   {90, 170, 0},
                                                {270, 512, 315}, {270, 171, 360}, {180, 512, 90}};
    for (const auto& p : pans)
        EXPECT_EQ(BankEngine::narrow_pan(p[0], p[1]), p[2]) << p[0] << " " << p[1];
}

TEST(BankPlay, ChoicesAndLoops) {
    // grain 0 a random choice of N = 1 (stride 1), then one tone.
    BankSpec spec;
    spec.tones = {ToneSpec{.sample = 0}, ToneSpec{.sample = 0x10}, ToneSpec{.sample = 0x20}};
    // A choice grain's data holds the number of blocks in its low byte and the grains per block in
    // the next; a tone grain's data steps by 20 from tone to tone.
    spec.sounds = {
        SoundSpec{.grains = {{1 | (1 << 8), kRandomChoiceGrain}, {0, kToneGrain}}},
        // A sequential choice of three one-grain blocks, then a tone of its own.
        SoundSpec{.grains = {{3 | (1 << 8), kSequentialGrain},
                             {0, kToneGrain},
                             {20, kToneGrain},
                             {40, kToneGrain},
                             {0, kToneGrain}}},
        SoundSpec{.grains = {{0, kToneGrain}, {0, kLoopBackGrain}}},
        SoundSpec{.grains = {{0, kUnhostedGrain}}},
        // A loop back to the type-21 grain after a delay.
        SoundSpec{.grains = {{0, kLoopTargetGrain}, {0, kToneGrain, 0}, {0, kLoopBackGrain, 5}}},
    };
    Played e(spec);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(e.play(kHead, 0), 0u);
        // The last choice is kept in the grain itself, in the byte above count and stride, reached
        // through the pointer in the sound record.
        EXPECT_EQ(e.engine.read_u8(e.engine.read_u32(e.sound(0) + 8) + 2), 0);  // always choice 0
    }
    // The position outlives each play, so four plays take blocks 0, 1, 2 and 0 again. The value is
    // the tone's sample offset, and dividing by 0x10 gives its number.
    for (std::uint32_t expected : {0u, 0x10u, 0x20u, 0u}) {
        const std::uint32_t handle = e.play(kHead, 1);
        const std::uint32_t h = e.engine.find_handler(handle);
        const std::int32_t v0 = e.engine.next_handler_voice(h, 0);
        ASSERT_GE(v0, 0);
        EXPECT_EQ(e.engine.read_u32(voice_at(v0) + vc::kTone), e.tone(expected / 0x10));
        // The block's tone and the grain after the blocks: two voices.
        EXPECT_GE(e.engine.next_handler_voice(h, v0 + 1), 0);
        EXPECT_EQ(e.engine.next_handler_voice(h, e.engine.next_handler_voice(h, v0 + 1) + 1), -1);
    }
    // A loop back with no type 21 grain in the script fails the play and leaves code 8.
    EXPECT_EQ(e.play(kHead, 2), 0u);
    EXPECT_EQ(e.engine.error_codes(), std::vector<std::int32_t>{0x08});
    EXPECT_EQ(error_of([&] { e.play(kHead, 3); }), "743snd 00005100 not hosted: grain type 10");

    // The loop: a tone every 5 ticks.
    StartedEngine f;
    // A second engine, because the first still holds voices from the plays above.
    f.engine.load_bank(make_bank(spec), kHead);
    // Four silent ticks would release a voice and spoil the count; three voices are in use by the
    // end, from ticks 0, 5 and 10.
    for (std::int32_t v = 0; v < 4; ++v) f.voices.set_level(v, 0x100);  // the voices keep sounding
    const std::uint32_t handle = f.play(kHead, 4);
    const std::uint32_t h = f.engine.find_handler(handle);
    ASSERT_NE(h, 0u);
    int voices = 1;
    for (int t = 1; t <= 10; ++t) {
        f.engine.tick();
        int owned = 0;
        for (std::int32_t v = f.engine.next_handler_voice(h, 0); v >= 0;
             v = f.engine.next_handler_voice(h, v + 1)) {
            ++owned;
        }
        if (t % 5 == 0) ++voices;
        EXPECT_EQ(owned, voices) << t;
    }
}

TEST(BankPlay, RegistersInPans) {
    BankSpec spec;
    spec.tones = {ToneSpec{.volume = -2, .pan = -1}};
    spec.children = {ChildSpec{.volume = -1, .pan = -1, .index = 1}};
    spec.sounds = {SoundSpec{.grains = {{0, kToneGrain}}},
                   SoundSpec{.grains = {{0, kToneGrain, 3}}},
                   SoundSpec{.grains = {{child_offset(spec, 0), kChildGrain}}}};
    Played e(spec);
    e.engine.write_u32(map::kHostCommandArea + 36, 0x00007f80);  // registers -128, 127, 0, 0
    for (std::uint32_t i = 0; i < 64; ++i) e.engine.write_u8(map::kHostCommandArea + i, 0);
    e.engine.write_u32(map::kHostCommandArea, kHead);
    // Little-endian, so byte 0 is 0x80 (-128) and byte 1 is 0x7f (127). It is written after the
    // block is cleared, and StartedEngine::play is not used because it would clear it again.
    e.engine.write_u32(map::kHostCommandArea + 36, 0x00007f80);
    e.engine.write_u8(map::kHostCommandArea + 40, 1 | 2 | 64);
    const std::uint32_t handle = e.engine.play(map::kHostCommandArea);
    ASSERT_NE(handle, 0u);
    // -362 + 720 = 358; the tone's pan keeps the sign of -128.
    EXPECT_EQ(e.engine.read_u16(voice_at(0) + vc::kPan), 358);  // -128 x 360 / 127 = -362
    EXPECT_EQ(e.engine.read_u8(voice_at(0) + vc::kToneVolume), 127);

    e.engine.write_u16(map::kHostCommandArea + 16, 2);
    const std::uint32_t parent = e.engine.find_handler(e.engine.play(map::kHostCommandArea));
    ASSERT_NE(parent, 0u);
    const std::uint32_t child = e.engine.read_u32(parent + hd::kFirstChild);
    ASSERT_NE(child, 0u);
    EXPECT_EQ(e.engine.read_u32(child + hd::kParent), parent);
    EXPECT_EQ(e.engine.read_u16(child + hd::kSoundPan), 360);   // -128 counts as 127
    EXPECT_EQ(e.engine.read_u16(child + hd::kRawVolume), 127);  // |-128| capped
    // The registers pass from the command to the parent and on to the child.
    EXPECT_EQ(e.engine.read_u32(child + hd::kRegisters), 0x00007f80u);
    EXPECT_EQ(e.engine.child_depth(), 0);
    // The parent's script ended; it stays for its child.
    EXPECT_EQ(e.engine.read_u16(parent + hd::kGrainIndex), 0xffff);
    EXPECT_TRUE(e.engine.read_u32(parent + hd::kHandle) & 0x80000000u);
    // Freeing the top-level handler with its child appends 0x78 and frees both.
    e.engine.free_handler(parent, false);
    EXPECT_EQ(e.engine.read_u32(child + hd::kSound), 0u);
    EXPECT_EQ(e.engine.error_codes(), std::vector<std::int32_t>{0x78});
}

TEST(BankPlay, InstanceLimitsAndStops) {
    BankSpec spec;
    spec.tones = {ToneSpec{}};
    spec.sounds = {SoundSpec{.limit = 1, .flags = 8, .grains = {{0, kToneGrain}}},
                   SoundSpec{.limit = 1, .flags = 8 | 32, .grains = {{0, kToneGrain}}},
                   // Release grains after the marker.
                   SoundSpec{.grains = {{0, kToneGrain}, {0, kReleaseGrain, 10}, {0, kToneGrain}}},
                   // The marker as the last grain: no release.
                   SoundSpec{.grains = {{0, kToneGrain}, {0, kReleaseGrain, 10}}}};
    Played e(spec);
    EXPECT_NE(e.play(kHead, 0), 0u);
    EXPECT_EQ(e.play(kHead, 0), 0u);  // over the limit
    const std::uint32_t first = e.play(kHead, 1);
    const std::uint32_t second = e.play(kHead, 1);  // replaces the oldest
    EXPECT_NE(second, 0u);
    EXPECT_EQ(e.engine.find_handler(first), 0u);
    EXPECT_NE(e.engine.find_handler(second), 0u);

    const std::uint32_t released = e.engine.find_handler(e.play(kHead, 2));
    const std::int32_t old_voice = e.engine.next_handler_voice(released, 0);
    // Stopping a sound that has grains after a release marker keys off its voice and runs those
    // grains, so the handler gets a new voice.
    e.engine.stop_handler(released, true, false, false);
    EXPECT_TRUE(e.engine.read_u32(released + hd::kHandle) &
                0x80000000u);  // lives on in its release
    // The old voice has left the handler's mask, so the search from 0 finds the release tone.
    const std::int32_t release_voice = e.engine.next_handler_voice(released, 0);
    EXPECT_NE(release_voice, old_voice);
    EXPECT_GE(release_voice, 0);
    // The shift works while the voice is in core 0, below 24; a core 1 voice would need the mask's
    // second word.
    EXPECT_TRUE(e.engine.read_u32(map::kPendingKeyOffMask) & (1u << old_voice));

    const std::uint32_t plain = e.engine.find_handler(e.play(kHead, 3));
    const std::int32_t plain_voice = e.engine.next_handler_voice(plain, 0);
    e.engine.stop_handler(plain, true, false, false);
    EXPECT_EQ(e.engine.read_u32(plain + hd::kSound), 0u);  // stopped at once
    EXPECT_TRUE(e.engine.read_u32(map::kPendingKeyOffMask) & (1u << plain_voice));

    // Unloading stops every instance at once.
    EXPECT_TRUE(e.engine.unload_bank(kHead));
    EXPECT_EQ(e.engine.read_u32(map::kActiveHandlersHead), 0u);
    EXPECT_TRUE(e.engine.error_codes().empty());
}

TEST(BankPlay, RandomAgreesWithThePythonModel) {
#ifdef TOVIK_HAVE_RANDOM_CASES
    // The expected draws and tables are built in when python3 is found at configure time. Every
    // draw is made even after a mismatch, and the table left at the end is compared as well as the
    // values drawn.
    for (std::size_t r = 0; r < tovik::test::kRandomRunCount; ++r) {
        const auto& run = tovik::test::kRandomRuns[r];
        StartedEngine e;
        for (std::uint32_t i = 0; i < 250; ++i)
            e.engine.write_u16(map::kRandomTable + 2 * i, run.table[i]);
        e.engine.write_u16(map::kRandomIndex, run.index);
        std::size_t mismatched = 0;
        for (std::size_t i = 0; i < run.count; ++i) {
            // Counts only mismatches and reports the first three of a run, without cutting the
            // draws short.
            if (e.engine.random() != run.drawn[i] && ++mismatched <= 3)
                ADD_FAILURE() << "run " << r << " draw " << i;
        }
        EXPECT_EQ(e.engine.read_u16(map::kRandomIndex), run.end_index);
        for (std::uint32_t i = 0; i < 250; ++i) {
            EXPECT_EQ(e.engine.read_u16(map::kRandomTable + 2 * i), run.end_table[i]) << i;
        }
    }
#else
    GTEST_SKIP() << "python3 was not found when the build was configured";
#endif
}

TEST(BankPlay, ChildSoundsNestUntilTheHandlersRunOut) {
    // A sound whose child is itself: every level holds a handler, so the
    // nesting stops silently when the 64 handlers are taken, long before
    // the command stack's depth of 123.
    BankSpec spec;
    spec.tones = {ToneSpec{}};
    spec.children = {ChildSpec{.volume = 100, .pan = 0, .index = 0}};
    // Type 0 with a delay of 100 keeps the script unfinished, so the deepest handler, which has no
    // child, is not freed.
    spec.sounds = {SoundSpec{.grains = {{child_offset(spec, 0), kChildGrain}, {0, 0, 100}}}};
    Played e(spec);
    const std::uint32_t top = e.engine.find_handler(e.play(kHead, 0));
    ASSERT_EQ(top, kFirstHandler);
    EXPECT_EQ(e.engine.child_depth(), 0);
    std::uint32_t depth = 0;
    for (std::uint32_t h = top; e.engine.read_u32(h + hd::kFirstChild) != 0;
         h = e.engine.read_u32(h + hd::kFirstChild)) {
        ++depth;
    }
    EXPECT_EQ(depth, map::kHandlerCount - 1);
    EXPECT_EQ(e.engine.allocate_handler(map::kHandlerTable, map::kHandlerCount, 5, hd::kSize), 0u);
    // The command blocks of each level lie at 0x2e000 + 64 x depth.
    EXPECT_EQ(e.engine.read_u8(map::kChildCommandBlocks + 64 * 63 + 44), 0x7c);
    EXPECT_EQ(e.engine.read_u8(map::kChildCommandBlocks + 64 * 63 + 47), 0x80);
    // Untouched memory here shows that the nesting went no further than block 63.
    EXPECT_EQ(e.engine.read_u32(map::kChildCommandBlocks + 64 * 64 + 44), 0u);
    // Stopping the top stops the whole tree.
    e.engine.stop_handler(top, true, true, false);
    EXPECT_EQ(e.engine.read_u32(map::kActiveHandlersHead), 0u);
    EXPECT_TRUE(e.engine.error_codes().empty());
}

TEST(BankPlay, LifecycleFaults) {
    Played e(one_tone());
    // The voice lock.
    EXPECT_TRUE(e.engine.take_voice_lock(true, 26));
    EXPECT_EQ(e.engine.read_u32(map::kVoiceLockOwner), 26u);
    // The first argument asks to wait. Without it a held lock just gives false; with it the call
    // throws and names the owner.
    EXPECT_FALSE(e.engine.take_voice_lock(false, 27));
    EXPECT_EQ(error_of([&] { e.engine.take_voice_lock(true, 27); }),
              "743snd 00018578 not hosted: a wait on the held voice semaphore (owner 26)");
    EXPECT_EQ(error_of([&] { e.engine.tick(); }),
              "743snd 0000f8e8 not hosted: a sound tick while the voice lock is held");
    e.engine.release_voice_lock();
    EXPECT_EQ(e.engine.voice_semaphore(), 1);
    EXPECT_EQ(e.engine.read_u32(map::kVoiceLockHeld), 0u);
    // A nonzero guard would make later ticks return at once, so it is cleared by hand after the
    // tick that threw.
    e.engine.write_u32(map::kTickGuard, 0);

    const std::uint32_t handle = e.play(kHead, 0);
    const std::uint32_t h = e.engine.find_handler(handle);
    ASSERT_NE(h, 0u);
    e.engine.watch_voice(0);          // already watched
    e.engine.adopt_child(h, handle);  // itself
    EXPECT_EQ(e.engine.error_codes(), (std::vector<std::int32_t>{0x52, 0x75}));
    EXPECT_EQ(error_of([&] { e.engine.activate_handler(h); }),
              "743snd 0000da3c not hosted: a handler activated twice");
    e.engine.write_u32(voice_at(0) + vc::kCallback, 0x1234);
    EXPECT_EQ(error_of([&] { e.engine.voice_callback(0, 3); }),
              "743snd voice callback not hosted: a voice callback other than 00006ad4");

    // A child its parent does not list: 0x74, and it stays.
    Played f(one_tone());
    const std::uint32_t a = f.engine.find_handler(f.play(kHead, 0));
    const std::uint32_t b = f.engine.find_handler(f.play(kHead, 0));
    // Only one side of the link is written: b names a as parent, but a has no child list that
    // holds b.
    f.engine.write_u32(b + hd::kParent, a);
    f.engine.free_handler(b, false);
    EXPECT_EQ(f.engine.error_codes(), std::vector<std::int32_t>{0x74});
    EXPECT_NE(f.engine.read_u32(b + hd::kSound), 0u);
    // It was already out of the active list.
    EXPECT_EQ(f.engine.read_u32(map::kActiveHandlersTail), a);

    // Stopping a handler that is already stopping ends its release at once.
    BankSpec spec = one_tone();
    spec.sounds[0].grains = {{0, kToneGrain}, {0, kReleaseGrain, 10}, {0, kToneGrain}};
    Played g(spec);
    const std::uint32_t c = g.engine.find_handler(g.play(kHead, 0));
    // State 4 marks a handler as stopping; writing it by hand skips the first stop.
    g.engine.write_u8(c + hd::kState, 4);
    g.engine.stop_handler(c, false, false, false);
    EXPECT_EQ(g.engine.read_u32(c + hd::kSound), 0u);
    // The voice was never keyed on, so its pending key on is taken back and a key off is left for
    // voice 0.
    EXPECT_EQ(g.engine.read_u32(map::kPendingKeyOnMask), 0u);
    EXPECT_EQ(g.engine.read_u32(map::kPendingKeyOffMask), 1u);
}

}  // namespace
}  // namespace tovik::snd743
