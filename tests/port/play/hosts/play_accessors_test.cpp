#include "play_accessors.h"

#include "error_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <stdexcept>

#include "actor_fixtures.h"
#include "game_sound_fake_host.h"
#include "game_sound_manager.h"
#include "level_load_memory.h"
#include "sound_descriptors.h"

namespace play_accessors_test {
namespace {

using namespace tovik;

std::array<std::uint8_t, 18> pad_with(std::uint16_t buttons, std::size_t index, std::uint8_t value) {
    std::array<std::uint8_t, 18> pad{};
    pad[0] = static_cast<std::uint8_t>(buttons);
    pad[1] = static_cast<std::uint8_t>(buttons >> 8);
    pad[pad_pressure_offset + index] = value;
    return pad;
}

TEST(PlayAccessors, PressureFollowsItsButtonBit) {
    struct Case {
        std::uint16_t buttons;
        std::size_t index;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {0x2000, 0, 200}, {0x0000, 0, 0},   {0x8000, 1, 200}, {0x2000, 1, 0},
        {0x0002, 11, 200}, {0x0001, 10, 200}, {0xFFFF, 4, 200}, {0x0010, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.buttons) + " " + std::to_string(c.index));
        EXPECT_EQ(button_pressure(pad_with(c.buttons, c.index, 200), c.index), c.expected);
    }
    EXPECT_EQ(test::error_of(
                  [] { button_pressure(pad_with(0xFFFF, 0, 1), 12); }),
              "Pressure button 12 is out of range (0..11).");
    EXPECT_THROW(button_pressure(pad_with(0, 0, 0), 12), std::out_of_range);
    const std::array<std::uint8_t, 8> short_pad{0x02, 0x00};
    EXPECT_EQ(test::error_of([&] { button_pressure(short_pad, 11); }),
              "Pad record of 8 bytes is shorter than 18 bytes.");
    EXPECT_EQ(button_pressure(short_pad, 0), 0);
}

TEST(PlayAccessors, ButtonsStateWordAndVibration) {
    const auto pad = pad_with(0x8001, 0, 0);
    EXPECT_TRUE(pad_button_down(pad, 0x8000));
    EXPECT_TRUE(pad_button_down(pad, 0x0001));
    EXPECT_FALSE(pad_button_down(pad, 0x0100));

    EXPECT_EQ(pad_state_word(std::array<std::uint8_t, 4>{1, 1, 0, 1}), 6u);
    EXPECT_EQ(pad_state_word(std::array<std::uint8_t, 4>{0, 0, 1, 0}), 0u);

    const std::array<std::uint8_t, 6> both{0, 0, 0, 0, 0xFF, 0x01};
    EXPECT_TRUE(vibration_small_motor(both));
    EXPECT_EQ(vibration_large_motor(both), 0xFF);
    const std::array<std::uint8_t, 6> large_only{0, 0, 0, 0, 0x80, 0x00};
    EXPECT_FALSE(vibration_small_motor(large_only));
    EXPECT_EQ(vibration_large_motor(large_only), 0x40);
    EXPECT_EQ(test::error_of(
                  [] { vibration_large_motor(std::array<std::uint8_t, 5>{}); }),
              "Vibration record of 5 bytes is shorter than 6 bytes.");
}

TEST(PlayAccessors, KeysAndWords) {
    EXPECT_EQ(object_key_from_parts(5, 7), 0x00050007u);
    EXPECT_EQ(object_key_from_parts(0xFFFF, 0xFFFF), 0xFFFFFFFFu);
    EXPECT_EQ(field_15_11(0xFFFFFFFFu), 0x7FFu);
    EXPECT_EQ(field_15_11(0x00018000u), 3u);
    EXPECT_EQ(flag_key(0x2A), 0xF000002Au);
}

TEST(WeaponRecordAccessors, WordsAndNameOfOneRecordAndTheCountOfATable) {
    WeaponRecord record;
    const std::uint32_t model = 0x00A1B2C3, word = 0xDEADBEEF;
    std::memcpy(record.bytes.data() + 0x13C, &model, 4);
    std::memcpy(record.bytes.data() + 240, &word, 4);
    const char name[] = "SILENCED_PISTOL";
    std::memcpy(record.bytes.data() + 128, name, sizeof name);
    EXPECT_EQ(weapon_record_value(record), model);
    EXPECT_EQ(weapon_record_word_240(record), word);
    EXPECT_EQ(weapon_record_name(record), "SILENCED_PISTOL");
    // A name of 32 bytes without its NUL stops at 32.
    std::memset(record.bytes.data() + 128, 'A', 40);
    EXPECT_EQ(weapon_record_name(record), std::string(32, 'A'));

    const std::vector<std::uint8_t> table(3 * 320);
    EXPECT_EQ(weapon_record_count(table), 3u);
    EXPECT_EQ(weapon_record_count({}), 0u);
    EXPECT_EQ(tovik::test::error_of([&] {
                  weapon_record_count(std::span<const std::uint8_t>(table).first(321));
              }),
              "Weapon table of 321 bytes is not a whole number of records.");
}

TEST(PlayAccessors, VisionLightDistanceOnlyForAStoredModeUpToFour) {
    std::array<MissionScriptHost::FxLightDistance, 5> distances{};
    distances[2] = {1200, true};
    distances[4] = {0x80000001u, true};  // the script's word, signed
    EXPECT_EQ(vision_light_distance(distances, 2), std::optional<std::int32_t>(1200));
    EXPECT_EQ(vision_light_distance(distances, 4), std::optional<std::int32_t>(-2147483647));
    EXPECT_EQ(vision_light_distance(distances, 0), std::nullopt);
    EXPECT_EQ(vision_light_distance(distances, 5), std::nullopt);
}

TEST(PlayAccessors, HostFlagAndAnAudioTestThatStartsWithoutADevice) {
    LevelLoadMemory memory;
    EXPECT_FALSE(lan_host_flag(memory));
    memory.write(0x005721C0, 1, 1);
    EXPECT_TRUE(lan_host_flag(memory));
    memory.write(0x005721C0, 1, 0);
    memory.write(0x005721C1, 1, 1);  // the next byte is not the flag
    EXPECT_FALSE(lan_host_flag(memory));

    using Event = audio::TestAudioDeviceEvent;
    EXPECT_FALSE(audio_events_start_absent({}));
    EXPECT_TRUE(audio_events_start_absent({{0, Event::kAbsent}, {120, Event::kBack}}));
    EXPECT_FALSE(audio_events_start_absent({{0, Event::kLost}, {10, Event::kAbsent}}));
}

// A backpack object whose signature word and list head are set.
BackpackRecord backpack_with(std::uint32_t signature, std::uint32_t list_head) {
    BackpackRecord record;
    record.object.assign(0x318, 0);
    std::memcpy(record.object.data() + 4, &signature, 4);
    std::memcpy(record.object.data() + 40, &list_head, 4);
    record.transform.assign(0x60, 0);
    return record;
}

TEST(BackpackAccessors, LiveNeedsAnObjectNotRemovedWithItsSignature) {
    constexpr std::uint32_t kObject = 0xB0000003;
    struct Case {
        std::uint32_t address;
        std::uint8_t removed;
        std::uint32_t signature;
        bool live;
    };
    const Case cases[] = {
        {kObject, 0, 0xBEBAAFDE, true},   // live
        {0, 0, 0xBEBAAFDE, false},        // no object
        {kObject, 1, 0xBEBAAFDE, false},  // removed
        {kObject, 0, 0, false},           // released: the signature is cleared
        {kObject, 0, 0xDEAFBABE, false},  // the bytes reversed are no signature
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.address) + " " + std::to_string(c.removed));
        EXPECT_EQ(backpack_is_live(c.address, c.removed, backpack_with(c.signature, 0)), c.live);
    }
    BackpackRecord cut = backpack_with(0xBEBAAFDE, 0);
    cut.object.resize(6);
    EXPECT_EQ(tovik::test::error_of([&] { backpack_is_live(kObject, 0, cut); }),
              "field access outside the 0x318-byte object");
}

TEST(BackpackAccessors, TheLinkIsSetOnceTheListHeadLeavesTheObjectsOwnPlusThirtySix) {
    constexpr std::uint32_t kObject = 0xB0000010;
    EXPECT_FALSE(backpack_link_set(kObject, backpack_with(0xBEBAAFDE, kObject + 36)));
    EXPECT_TRUE(backpack_link_set(kObject, backpack_with(0xBEBAAFDE, 0xC0000001)));
    EXPECT_TRUE(backpack_link_set(kObject, backpack_with(0xBEBAAFDE, kObject + 40)));
    // An empty head of another backpack is a link for this one.
    EXPECT_TRUE(backpack_link_set(kObject + 1, backpack_with(0xBEBAAFDE, kObject + 36)));
}

TEST(AnchorPosition, ThePredictedPositionOnceValidElseTheWorkingOnePlusTheProbeOffset) {
    SoloActorConfig config = tovik::test::npc_config();
    config.position = {10.0f, 20.0f, 30.0f, 1.0f};
    SoloActorWorldLink link;
    link.collision_world = std::make_shared<SoloCollisionWorld>();
    auto actor = SoloActorSimulation::make_alone(link, config, nullptr, std::nullopt, {},
                                                 SoloActorController{}, true);
    ActorPhysicalFrameState& state = actor->physical_state();
    state.prediction.position = {-4.0f, 5.5f, 0.25f, 1.0f};
    state.response.probe_offset = {0.0f, 0.0f, 0.5f, 0.0f};
    struct Case {
        std::uint8_t valid;
        std::array<float, 4> expected;
    };
    const Case cases[] = {
        {0, {10.0f, 20.0f, 30.5f, 1.0f}},  // a new actor: its working position
        {1, {-4.0f, 5.5f, 0.75f, 1.0f}},
        {7, {-4.0f, 5.5f, 0.75f, 1.0f}},  // any set byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.valid));
        state.position_valid = c.valid;
        EXPECT_EQ(anchor_position(*actor), c.expected);
    }
    // The offset's fourth component is added too.
    state.response.probe_offset = {1.0f, -1.0f, 2.0f, 1.0f};
    state.position_valid = 0;
    EXPECT_EQ(anchor_position(*actor), (std::array<float, 4>{11.0f, 19.0f, 32.0f, 2.0f}));
}

struct StaticSoundEvents {
    gsm_test::FakeGameSoundHost host;
    GameSoundManager manager{&host};
};

TEST(StaticSoundEvent, OnlyKindTwoPostsItsStaticSoundAtTheEventsPosition) {
    const StaticSoundDescriptor& descriptor = static_sound_descriptors()[1];
    const std::array<float, 4> at{1.5f, -2.0f, 30.25f, 1.0f};
    struct Case {
        std::int32_t kind;
        std::size_t posted;
    };
    const Case cases[] = {{2, 1}, {0, 0}, {1, 0}, {3, 0}, {15, 0}, {-2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        StaticSoundEvents sounds;
        play_static_sound_event(sounds.manager, c.kind, descriptor.identifier, at);
        ASSERT_EQ(sounds.manager.queue().size(), c.posted);
        if (c.posted == 0) continue;
        const GameSoundMessage& message = sounds.manager.queue().front();
        EXPECT_EQ(message.kind, GameSoundMessage::kPlay);
        EXPECT_EQ(message.request.kind, static_cast<std::int32_t>(descriptor.kind));
        EXPECT_EQ(std::string(message.request.name.data()), descriptor.name);
        EXPECT_EQ(message.request.owner, 0u);
        EXPECT_EQ(message.request.position, at);
    }
}

TEST(StaticSoundEvent, AnIdOfNoStaticSoundIsRefusedOnlyForKindTwo) {
    StaticSoundEvents sounds;
    play_static_sound_event(sounds.manager, 15, 0x12345678, {});
    EXPECT_TRUE(sounds.manager.queue().empty());
    EXPECT_EQ(
        tovik::test::error_of([&] { play_static_sound_event(sounds.manager, 2, 0x12345678, {}); }),
        "Game sound: 12345678 is not a static sound descriptor");
    EXPECT_TRUE(sounds.manager.queue().empty());
}

}  // namespace
}  // namespace play_accessors_test
