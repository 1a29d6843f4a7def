/*
 * Checks the callback that ni_event_sound returns: given a record, it plays or stops a sound on
 * the record's object straight through the manager, without the message queue. The last field of
 * the record selects the stop. The callback refers to the manager pointer variable and not to its
 * value, so the variable must outlive it and may be set later; while it is null, a call throws and
 * names the routine.
 */
#include "ni_event_sound.h"

#include <gtest/gtest.h>

#include "error_text.h"
#include "game_sound_fake_host.h"

namespace ni_event_sound_test {

using tovik::GameSoundManager;
using tovik::NiSoundRecord;
using tovik::gsm_test::kActorOwner;
using tovik::gsm_test::LoadedLevel;
using tovik::test::error_of;

TEST(NiEventSound, PlaysAndStopsOnTheObjectAtOnce) {
    LoadedLevel level;
    GameSoundManager& m = level.manager;
    GameSoundManager* manager = &m;
    const auto sound = tovik::play::ni_event_sound(manager);
    sound(NiSoundRecord{kActorOwner, "O_HUM", true, 2, false});
    EXPECT_TRUE(m.queue().empty()) << "delivered, not posted";
    EXPECT_FALSE(level.host.take_calls().empty()) << "the play reached the library";
    // A reference and not a copy, so the check after the stop reads the slot's new state.
    const tovik::GameSoundSlot& played = m.slot(0);
    EXPECT_EQ(tovik::game_sound_name(played.sound.name), "O_HUM");
    EXPECT_EQ(played.sound.kind, 2);
    EXPECT_EQ(played.sound.owner, kActorOwner);
    EXPECT_NE(played.sound.state, tovik::kSlotIdle);

    // Another object plays the sound too; the stop record stops the one of
    // its own object.
    constexpr std::uint32_t kOther = 88;
    level.host.serials[kOther] = 2;
    const std::int32_t other =
        m.allocate_slot(m.make_request(2, "O_HUM", kOther, 0), tovik::kSlotStarted);
    // Slot 0 is still held by the first object's O_HUM, so the second must land in another one.
    ASSERT_NE(other, 0);
    sound(NiSoundRecord{kActorOwner, "O_HUM", true, 2, true});
    EXPECT_TRUE(m.queue().empty());
    EXPECT_EQ(played.sound.state, tovik::kSlotIdle);
    EXPECT_EQ(m.slot(static_cast<std::size_t>(other)).sound.state, tovik::kSlotStarted);
}

TEST(NiEventSound, WithoutTheManagerTheRoutineIsNamed) {
    GameSoundManager* slot = nullptr;
    const auto sound = tovik::play::ni_event_sound(slot);
    EXPECT_EQ(error_of([&] { sound(NiSoundRecord{1, "A", true, 0, false}); }),
              "00239780: the sound manager 004ffb50 is not hosted");
    EXPECT_EQ(error_of([&] { sound(NiSoundRecord{1, "A", true, 0, true}); }),
              "002395a0: the sound manager 004ffb50 is not hosted");
    // The slot is read at each call: a manager set later is used.
    LoadedLevel level;
    slot = &level.manager;
    sound(NiSoundRecord{kActorOwner, "O_HUM", true, 2, false});
    EXPECT_FALSE(level.host.take_calls().empty());
}

}  // namespace ni_event_sound_test
