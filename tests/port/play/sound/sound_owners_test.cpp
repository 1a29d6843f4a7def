// The owner lookups of game sounds over a small fake level: a player, two
// actors, population objects, a node, an event object, a sound object and a
// fire zone.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "error_text.h"
#include "sound_owners.h"

namespace tovik::play {
namespace {

using tovik::test::error_of;
using Pos = std::array<float, 4>;

constexpr std::uint32_t kPlayer = 0x01000010;
constexpr std::uint32_t kGuard = 0x03000020;    // actor index 4
constexpr std::uint32_t kRetired = 0x02000030;  // actor index 5, slot deleted
constexpr std::uint32_t kCrate = 500, kNoModel = 501, kPathed = 502, kLift = 503, kLate = 504;
constexpr std::uint32_t kNode = 600, kEvent = 700, kSnd = 800, kFire = 900;

// Stands in for a character's figure and turns each call into text, so a test can compare order
// and content at once. A start entry holds the number of keys in channel 2, the first key's value
// and the start, as in "start 2 16384 @17". at(0) throws if channel 2 is empty.
struct RecordingFigure final : SoundFigure {
    std::vector<std::string> calls;
    void start_speech(const SpeechChannels& channels, std::int32_t start) override {
        calls.push_back("start " + std::to_string(channels[2].size()) + " " +
                        std::to_string(channels[2].at(0).value) + " @" + std::to_string(start));
    }
    void stop_speech() override { calls.push_back("stop"); }
};

// The world holds pointers to this struct's own figures, so a copied level would still point at
// the first one's. Each test declares the level before its SoundOwners, which keeps it alive for
// as long as the owners read it.
struct FakeLevel {
    SoundOwnerWorld world;
    RecordingFigure player_figure, guard_figure, other_figure;

    FakeLevel() {
        world.player_key = kPlayer;
        // Index 9 would show if this entry were taken: the guard would then have life state 0 and
        // position 7, 8, 9 instead of 2 and 1, 2, 3.
        world.actor_table = {{false, kGuard, 9},  // a dead entry with the same key is skipped
                             {true, 0x05000040, 3},
                             {true, kGuard, 4},
                             {true, kRetired, 5}};
        // The retired actor's table entry is still live, so this callback is what turns its serial
        // into 0.
        world.actor_deleted = [](std::uint64_t index) { return index == 5; };
        world.actor = [](std::uint64_t index) {
            SoundOwnerActor a;
            a.root = {1, 1, index == 5 ? std::uint8_t{1} : std::uint8_t{0}};
            // Both positions are filled for every actor, so the views tell which was chosen: the
            // guard gets 1, 2, 3, while the retired actor, with nothing published, falls back to
            // 7, 8, 9.
            a.has_published_position = index == 4;
            a.position = {1, 2, 3, 1};
            a.current_position = {7, 8, 9, 1};
            a.life_state = index == 4 ? 2 : 0;
            return a;
        };
        // The door and the lift sit at the origin here, while their views expect 4, 5, 6 and 0,
        // 11, 0, which proves that the position comes from the callbacks below. The last entry
        // repeats the crate's key at 99, 99, 99 to expose a lookup that takes the later one.
        world.population = {{kCrate, "crate", 0, {10, 20, 30, 1}},
                            {kNoModel, "no_wxm", 1, {0, 0, 5, 1}},
                            {kPathed, "door", 2, {0, 0, 0, 1}},
                            {kLift, "lift", 3, {0, 0, 0, 1}},
                            {kCrate, "copy", 0, {99, 99, 99, 1}}};
        // Built from the population, so it must come after the list is filled.
        world.object_map = build_sound_object_map(world.population);
        // The door and the lift have no entry, and their views still carry 1 in the first field.
        world.object_enabled = {{kNoModel, false}, {kCrate, true}, {kNode, true}};
        world.path_receiver_position = [](std::uint32_t) { return Pos{4, 5, 6, 1}; };
        world.lift_position = [](std::uint32_t) { return std::optional<Pos>(Pos{0, 11, 0, 1}); };
        // The result appears as the second field of a view: 0 for the door and for node 601, 1 for
        // the crate.
        world.zone_active = [](std::uint32_t key) { return key != kPathed && key != 601; };
        world.node_keys = {kNode, 601};
        world.sound_object_keys = {kSnd};
        world.fire_zone_keys = {kFire};
        world.sound_objects_constructed = true;
        world.sound_object = [](std::uint32_t) { return SoundObjectOwner{1, 0, {3, 3, 3, 1}}; };
        world.fire_zone_of = [](std::uint32_t key) {
            return key == kFire ? std::optional<FireZoneOwner>({1, 1, 0}) : std::nullopt;
        };
        world.event_contains = [](std::uint32_t key) { return key == kEvent || key == 701; };
        // Object 701 exists but is not collidable, so its view has a zero position even though the
        // position callback below answers for any key.
        world.event_collidable = [](std::uint32_t key) { return key == kEvent; };
        world.event_present = [](std::uint32_t) { return std::uint8_t{1}; };
        world.event_node_position = [](std::uint32_t) { return Pos{-1, -2, -3, 1}; };
        // The three answers cover the state lookup: 0.9 truncates to 0 and counts as dead, 25
        // counts as alive, and no value at all counts as dead too.
        world.object_health = [](std::uint32_t key) {
            if (key == kCrate) return std::optional<float>(0.9f);
            if (key == kEvent) return std::optional<float>(25.0f);
            return std::optional<float>();
        };
        world.player_figure = &player_figure;
        // Both entries carry actor index 4, and the first is marked false. Lip sync for the guard
        // must pass over it, which the test checks by expecting no calls on other_figure.
        world.figures = {{false, 4, &other_figure}, {true, 4, &guard_figure}};
        world.lip_sync_start = 17;
    }
};

TEST(SoundOwners, RosterAndObjectMap) {
    FakeLevel level;
    SoundOwners owners(level.world);
    EXPECT_EQ(owners.sound_object_index(kCrate), 0u);  // the first of a repeated key
    EXPECT_EQ(owners.sound_object_index(kLift), 3u);
    EXPECT_EQ(owners.sound_object_index(kNode), std::nullopt);
}

TEST(SoundOwners, SerialsFollowTheOwnersLifetime) {
    FakeLevel level;
    SoundOwners owners(level.world);
    struct Case {
        std::uint32_t key, serial;
    };
    // The lookup of an actor compares the low 24 bits, so 0x7F000020 and 0x00000020 both lead to
    // the guard and give back its full key 0x03000020.
    for (const Case c :
         {Case{kPlayer, kPlayer},
          // another top byte finds the actor; the serial is its current key
          Case{0x7F000020, kGuard}, Case{kGuard & 0xFFFFFF, kGuard}, Case{kRetired, 0},
          Case{kCrate, kCrate}, Case{kLift, kLift}, Case{kNode, kNode}, Case{701, 701},
          Case{kSnd, kSnd}, Case{kFire, kFire}}) {
        EXPECT_EQ(owners.on_owner_serial(c.key), c.serial) << c.key;
    }
    EXPECT_EQ(error_of([&] { owners.on_owner_serial(0x00000099); }),
              "gameSound: 00150c60 of object 153, not a hosted actor");
}

TEST(SoundOwners, ViewsOfEveryOwnerKind) {
    FakeLevel level;
    SoundOwners owners(level.world);
    struct Case {
        std::uint32_t key;
        GameSoundOwnerView want;
    };
    // In the rows, the second field follows zone_active for population objects and nodes, and the
    // third is 1 just for the retired actor.
    const Case cases[] = {
        {kCrate, {1, 1, 0, 15, {10, 20, 30, 1}}},
        {kNoModel, {0, 1, 0, 14, {0, 0, 5, 1}}},
        {kPathed, {1, 0, 0, 15, {4, 5, 6, 1}}},
        {kLift, {1, 1, 0, 15, {0, 11, 0, 1}}},
        {601, {1, 0, 0, 10, {0, 0, 0, 0}}},  // an absent node
        {kEvent, {1, 1, 0, 16, {-1, -2, -3, 1}}},
        {701, {0, 1, 0, 16, {0, 0, 0, 0}}},  // not collidable: no position
        {kSnd, {1, 0, 0, 11, {3, 3, 3, 1}}},
        {kFire, {1, 1, 0, 18, {0, 0, 0, 1}}},
        {kGuard, {1, 1, 0, 2, {1, 2, 3, 1}}},    // published position
        {kRetired, {1, 1, 1, 2, {7, 8, 9, 1}}},  // retired: its sounds fall silent
    };
    for (const Case& c : cases) {
        EXPECT_EQ(owners.on_owner_view(c.key), c.want) << c.key;
    }
}

TEST(SoundOwners, ViewErrors) {
    // Each row makes one change to a fresh level, and a null change means that the plain level
    // already raises for that key. The changes are function pointers, so their lambdas cannot
    // capture.
    struct Case {
        std::uint32_t key;
        void (*change)(SoundOwnerWorld&);
        std::string error;
    };
    // The guard raises without event_contains although it is an actor, so the event objects are
    // consulted before the key is settled as an actor's.
    const Case cases[] = {
        {kNode, nullptr,
         "gameSound: present node 600's +50 root (001c7a48 on a null +50) is not hosted"},
        {kCrate, [](SoundOwnerWorld& w) { w.zone_active = nullptr; },
         "gameSound: GOB 500's +2d before the zone tracker exists"},
        {kNode, [](SoundOwnerWorld& w) { w.zone_active = nullptr; },
         "gameSound: node 600's +2d before the zone tracker exists"},
        {kSnd, [](SoundOwnerWorld& w) { w.sound_objects_constructed = false; },
         "gameSound: SND 800's view (001c75c0) during its constructor 00212ee0"},
        {kFire, [](SoundOwnerWorld& w) { w.fire_zone_of = nullptr; },
         "gameSound: FIR: owner 900's view (001c75c0) without the combat session's fire zone"},
        {kFire,
         [](SoundOwnerWorld& w) {
             // A callback that finds no zone must raise the same error as a callback that is not
             // set.
             w.fire_zone_of = [](std::uint32_t) { return std::optional<FireZoneOwner>(); };
         },
         "gameSound: FIR: owner 900's view (001c75c0) without the combat session's fire zone"},
        {12345, nullptr,
         "gameSound: the owner view (001c75c0) of object 12345, not a hosted actor"},
        {kGuard, [](SoundOwnerWorld& w) { w.actor = nullptr; },
         "Sound owners: the actor world is not set"},
        {kGuard, [](SoundOwnerWorld& w) { w.event_contains = nullptr; },
         "Sound owners: the event-object world is not set"},
        {kLift,
         [](SoundOwnerWorld& w) {
             w.lift_position = [](std::uint32_t) { return std::optional<Pos>(); };
         },
         "gameSound: GOB 503 has no lift"},
    };
    for (const Case& c : cases) {
        // Built anew for each row, so that a callback cleared by one case does not carry over into
        // the next.
        FakeLevel level;
        if (c.change != nullptr) c.change(level.world);
        SoundOwners owners(level.world);
        EXPECT_EQ(error_of([&] { owners.on_owner_view(c.key); }), c.error) << c.key;
    }
}

TEST(SoundOwners, StatesOfObjectsAndActors) {
    FakeLevel level;
    SoundOwners owners(level.world);
    struct Case {
        std::uint32_t key;
        std::uint8_t state;
    };
    // Health that truncates to zero, and no health at all, are dead (3).
    for (const Case c : {Case{kCrate, 3}, Case{kEvent, 0}, Case{kSnd, 3}, Case{kNode, 3},
                         Case{kGuard, 2}, Case{kPlayer, 0}}) {
        EXPECT_EQ(owners.on_owner_state(c.key), c.state) << c.key;
    }
    EXPECT_EQ(error_of([&] { owners.on_owner_state(77); }),
              "gameSound: virtual +108 (001c8e10) of object 77, not a hosted actor");
    // Changed after the owners were built: they read the level's world at each call and do not
    // work from a copy taken at construction.
    level.world.object_health = nullptr;
    EXPECT_EQ(error_of([&] { owners.on_owner_state(kCrate); }),
              "Sound owners: the combat world's object health is not set");
    // Truncation goes toward zero, so -0.99 becomes 0 and is dead (3), while -1.0 stays -1 and
    // gives 0. The test is for exactly zero, not for zero or less.
    EXPECT_EQ(object_damage_state(-0.99f), 3);
    EXPECT_EQ(object_damage_state(-1.0f), 0);
    EXPECT_EQ(object_damage_state(1.0f), 0);
}

// Builds the smallest lip-sync data the tests need: 88 bytes of header and two keys of four bytes.
// The key count of channel n lies at offset 4 + 4 * n, so channel 2's is at 12.
std::vector<std::uint8_t> lpd_with_channel_two() {
    std::vector<std::uint8_t> bytes(88 + 8, 0);
    bytes[0] = 22;
    bytes[4 + 4 * 2] = 2;  // two keys in channel 2
    // Little-endian 16-bit pairs: the first key is 0 with value 0x4000, the 16384 in the recorded
    // call, and the second is 5 with value 0x8000.
    const std::uint8_t keys[] = {0, 0, 0x00, 0x40, 5, 0, 0x00, 0x80};
    // The counts of channels 0 and 1 are zero, so channel 2's keys come first after the header.
    std::copy(std::begin(keys), std::end(keys), bytes.begin() + 88);
    return bytes;
}

TEST(SoundOwners, LipSyncReachesTheOwnersFigure) {
    FakeLevel level;
    SoundOwners owners(level.world);
    const auto lpd = lpd_with_channel_two();
    owners.on_quip_lip_sync(0x11000020, "QUIP", lpd);  // the guard by its low 24 bits
    owners.on_owner_value(kGuard);
    owners.on_quip_lip_sync(kPlayer, "QUIP", lpd);
    EXPECT_EQ(level.guard_figure.calls, (std::vector<std::string>{"start 2 16384 @17", "stop"}));
    EXPECT_EQ(level.player_figure.calls, (std::vector<std::string>{"start 2 16384 @17"}));
    EXPECT_TRUE(level.other_figure.calls.empty());
    // This actor is live in the table at index 3, but no figure has that index. Both calls must
    // raise instead of passing over it.
    EXPECT_EQ(error_of([&] { owners.on_quip_lip_sync(0x05000040, "Q", lpd); }),
              "gameSound: 00391810 of object 83886144, no figure");
    EXPECT_EQ(error_of([&] { owners.on_owner_value(0x05000040); }),
              "gameSound: +2dc8 (001c76c0) of object 83886144, no figure");
    // Ten bytes cannot hold the header, so parsing fails although the guard has a figure.
    EXPECT_EQ(
        error_of([&] { owners.on_quip_lip_sync(kGuard, "Q", std::vector<std::uint8_t>(10)); }),
        "Invalid raw LPD extent");
}

}  // namespace
}  // namespace tovik::play
