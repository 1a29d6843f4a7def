/*
 * Tests small accessors that read single facts out of raw records, level memory and live actors:
 * keys, weapon names, light distances, the host flag, backpack liveness, an actor's anchor
 * position and the posting of static sounds. Most of the tests write bytes at fixed offsets or set
 * state fields directly and then check the value read back. Nearby decoy values and cut-off
 * records make sure that the right field is read and that its bounds are respected.
 */
#include "play_accessors.h"

#include "error_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <stdexcept>

#include "actor_fixtures.h"
#include "game_sound_fake_host.h"
#include "frame_event_drains.h"
#include "game_sound_manager.h"
#include "level_load_memory.h"
#include "sound_descriptors.h"

namespace play_accessors_test {
namespace {

using namespace tovik;

TEST(PlayAccessors, FlagKeys) {
    // The flag number 0x2A sits in the low bits beneath 0xF0000000.
    EXPECT_EQ(flag_key(0x2A), 0xF000002Au);
}

TEST(WeaponRecordAccessors, ModelWordAndNameOfOneRecord) {
    WeaponRecord record;
    const std::uint32_t model = 0x00A1B2C3, word = 0xDEADBEEF;
    std::memcpy(record.bytes.data() + 0x13C, &model, 4);
    // The word at byte 240 is a decoy. The record's value has to come from offset 0x13C, so
    // reading this one instead would give 0xDEADBEEF.
    std::memcpy(record.bytes.data() + 240, &word, 4);
    const char name[] = "SILENCED_PISTOL";
    // The size of the array includes the closing NUL, so 16 bytes are copied and the name ends
    // there.
    std::memcpy(record.bytes.data() + 128, name, sizeof name);
    EXPECT_EQ(weapon_record_value(record), model);
    EXPECT_EQ(weapon_record_name(record), "SILENCED_PISTOL");
    // A name of 32 bytes without its NUL stops at 32.
    std::memset(record.bytes.data() + 128, 'A', 40);
    // The fill covers 40 bytes from offset 128, so byte 160 holds another A; the 32-byte limit,
    // not a terminator, is what ends the name.
    EXPECT_EQ(weapon_record_name(record), std::string(32, 'A'));
}

TEST(PlayAccessors, VisionLightDistanceOnlyForAStoredModeUpToFour) {
    std::array<MissionScriptHost::FxLightDistance, 5> distances{};
    // The mode is the index, and the second member marks the entry as stored. Mode 0 below is in
    // range but was never stored, while mode 5 lies past the end of the five entries; both give
    // nullopt.
    distances[2] = {1200, true};
    distances[4] = {0x80000001u, true};  // the script's word, signed
    EXPECT_EQ(vision_light_distance(distances, 2), std::optional<std::int32_t>(1200));
    // Read as a signed 32-bit number, 0x80000001 is 1 - 2147483648 = -2147483647.
    EXPECT_EQ(vision_light_distance(distances, 4), std::optional<std::int32_t>(-2147483647));
    EXPECT_EQ(vision_light_distance(distances, 0), std::nullopt);
    EXPECT_EQ(vision_light_distance(distances, 5), std::nullopt);
}

TEST(PlayAccessors, HostFlagAndAnAudioTestThatStartsWithoutADevice) {
    LevelLoadMemory memory;
    // Memory that has not been written must read as flag off.
    EXPECT_FALSE(lan_host_flag(memory));
    memory.write(0x005721C0, 1, 1);
    EXPECT_TRUE(lan_host_flag(memory));
    memory.write(0x005721C0, 1, 0);
    memory.write(0x005721C1, 1, 1);  // the next byte is not the flag
    EXPECT_FALSE(lan_host_flag(memory));

    using Event = audio::TestAudioDeviceEvent;
    EXPECT_FALSE(audio_events_start_absent({}));
    EXPECT_TRUE(audio_events_start_absent({{0, Event::kAbsent}, {120, Event::kBack}}));
    // The first event decides: the device is absent later, at 10, but the list starts with a loss,
    // so the answer is false.
    EXPECT_FALSE(audio_events_start_absent({{0, Event::kLost}, {10, Event::kAbsent}}));
}

// A backpack object whose signature word and list head are set.
BackpackRecord backpack_with(std::uint32_t signature, std::uint32_t list_head) {
    BackpackRecord record;
    // The object is exactly 0x318 bytes, with the signature at offset 4 and the list head at
    // offset 40.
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
    // The address, the removed byte and the signature are each spoiled alone in turn, so no single
    // check can be dropped without a case failing.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.address) + " " + std::to_string(c.removed));
        EXPECT_EQ(backpack_is_live(c.address, c.removed, backpack_with(c.signature, 0)), c.live);
    }
    BackpackRecord cut = backpack_with(0xBEBAAFDE, 0);
    // Six bytes cut the signature in half, since it occupies bytes 4 to 7. The read must be
    // refused rather than give a partial word.
    cut.object.resize(6);
    EXPECT_EQ(tovik::test::error_of([&] { backpack_is_live(kObject, 0, cut); }),
              "field access outside the 0x318-byte object");
}

TEST(AnchorPosition, ThePredictedPositionOnceValidElseTheWorkingOnePlusTheProbeOffset) {
    SoloActorConfig config = tovik::test::npc_config();
    config.position = {10.0f, 20.0f, 30.0f, 1.0f};
    SoloActorWorldLink link;
    link.collision_world = std::make_shared<SoloCollisionWorld>();
    auto actor = SoloActorSimulation::make_alone(link, config, nullptr, std::nullopt, {},
                                                 SoloActorController{}, true);
    ActorPhysicalFrameState& state = actor->physical_state();
    // The predicted position differs from the working one in x, y and z, so the result shows which
    // of the two was used.
    state.prediction.position = {-4.0f, 5.5f, 0.25f, 1.0f};
    state.response.probe_offset = {0.0f, 0.0f, 0.5f, 0.0f};
    struct Case {
        std::uint8_t valid;
        std::array<float, 4> expected;
    };
    // The probe offset is added in either case: 30 + 0.5 = 30.5 from the working position, 0.25 +
    // 0.5 = 0.75 from the predicted one. These values are exact in binary, so plain equality
    // works.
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
    // The sum runs over four components: 10 + 1, 20 - 1, 30 + 2 and 1 + 1, so the last one becomes
    // 2 and is not held at 1.
    EXPECT_EQ(anchor_position(*actor), (std::array<float, 4>{11.0f, 19.0f, 32.0f, 2.0f}));
}

// The host is declared before the manager because members are initialised in declaration order and
// the manager is given the host's address. They are destroyed in reverse, so the host outlives the
// manager.
struct StaticSoundEvents {
    gsm_test::FakeGameSoundHost host;
    GameSoundManager manager{&host};
};

TEST(StaticSoundEvent, TheStaticSoundIsPostedAtTheEventsPositionAndAnUnknownIdRefused) {
    const StaticSoundDescriptor& descriptor = static_sound_descriptors()[1];
    const std::array<float, 4> at{1.5f, -2.0f, 30.25f, 1.0f};
    StaticSoundEvents sounds;
    play::post_static_sound(sounds.manager, descriptor.identifier, at);
    // Posting just queues a message. The test reads it from the queue and compares it with the
    // descriptor, whose identifier was the sole thing passed to name the sound.
    ASSERT_EQ(sounds.manager.queue().size(), 1u);
    const GameSoundMessage& message = sounds.manager.queue().front();
    EXPECT_EQ(message.kind, GameSoundMessage::kPlay);
    EXPECT_EQ(message.request.kind, static_cast<std::int32_t>(descriptor.kind));
    EXPECT_EQ(std::string(message.request.name.data()), descriptor.name);
    EXPECT_EQ(message.request.owner, 0u);
    EXPECT_EQ(message.request.position, at);

    StaticSoundEvents refused;
    EXPECT_EQ(tovik::test::error_of([&] { play::post_static_sound(refused.manager, 0x12345678, {}); }),
              "Game sound: 12345678 is not a static sound descriptor");
    // The refusal must come before anything is queued, so a bad identifier leaves no partial
    // message behind.
    EXPECT_TRUE(refused.manager.queue().empty());
}

}  // namespace
}  // namespace play_accessors_test
