/*
 * Drives the air taser of a real CombatThrows from idle through flying and attached to retracting,
 * by local calls, received commands and the animation receiver host. TaserLevel equips actor 0 and
 * installs callbacks that record what is replicated and which particles are made or released. Each
 * test acts on the object make() returns, then compares the events from take_frame(), the state in
 * air_taser(0) and the recordings. take_frame() hands over the pending events and leaves none
 * behind, so tests call it between actions to look at one action alone. The callbacks have to be
 * in place before make().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "error_text.h"
#include "real_combat_level.h"

namespace throw_air_taser_test {

using namespace tovik;
using tovik::test::error_of;
using tovik::test::RealLevel;

// Index of the taser's entry in the weapon database; the fixture writes its range there and stores
// the same index as the inventory object's weapon_id.
constexpr std::int32_t kTaser = 4;
// Expected when inventory_object_exists is 0. kNoRecord is the other failure: the object exists
// but its present byte is 0. IdleCallsAndMissingObjects sets the two bytes separately to tell them
// apart.
constexpr const char* kNoObject =
    "Combat throws: the air taser 00266200 / 00262d90 / 00263080 of an inventory without its "
    "object +0 (roles 1 / 3 only)";
constexpr const char* kNoRecord =
    "Combat throws: the air taser object +0 names no record (no hold class 5 item was set)";

// The player carries the taser object, its weapon reaching `range` units.
struct TaserLevel : RealLevel {
    std::vector<std::string> replicated;
    std::vector<std::string> particles;
    // Object the fake particle system answers with. It is read at every creation, so a test may
    // still change it after construction; 0 stands for an effect that could not be made.
    std::uint64_t next_particle = 77;

    // The callbacks capture this, so the level must stay where it was built and outlive the
    // CombatThrows using it. Tests declare the level first for that reason, since locals are
    // destroyed in reverse order.
    explicit TaserLevel(std::uint32_t range = 30) {
        set_weapon_record_u32(database.records[kTaser], 60, range);
        // This field is a float stored as raw bits. The 5.0 comes back as the second value of the
        // "noise" event when the wire attaches.
        set_weapon_record_u32(database.records[kTaser], 252, std::bit_cast<std::uint32_t>(5.0f));
        WeaponInventory& inventory = combat->inventory(0);
        inventory.inventory_object_exists = 1;
        inventory.inventory_object.weapon_id = kTaser;
        inventory.inventory_object.present = 1;
        adjust_config = [this](CombatThrowConfig& c) {
            // Keeps three of the arguments as "actor kind object". Firing at nothing as actor 0
            // gives "0 0 0" and letting go gives "0 2 0"; the kinds match the mode numbers
            // receive_air_taser takes.
            c.taser_hook = [this](std::uint64_t a, std::uint8_t kind, std::uint64_t object, bool,
                                  std::int32_t, const CombatPoint&) {
                replicated.push_back(std::to_string(a) + " " + std::to_string(kind) + " " +
                                     std::to_string(object));
            };
            c.emitter_create = [this](std::string_view name, const CombatMatrix&, float scale) {
                particles.push_back("create " + std::string(name) + " " + std::to_string(scale));
                return next_particle;
            };
            c.emitter_release = [this](std::uint64_t particle) {
                particles.push_back("release " + std::to_string(particle));
            };
        };
    }
};

// Reduces events to their names so that a whole sequence, order included, is compared in one
// expectation.
std::vector<std::string> names(const std::vector<TaserEvent>& events) {
    std::vector<std::string> out;
    for (const TaserEvent& e : events) out.push_back(e.name);
    return out;
}

// A second shot must be refused without disturbing the first: it returns false, adds only a "fire
// busy" event, and leaves the state, the end point and the replication count as they were.
TEST(ThrowAirTaser, FiringWhileTheWireIsOutAnswersBusyAndChangesNothing) {
    TaserLevel level;
    auto throws = level.make();
    ASSERT_TRUE(throws->fire_air_taser(0, 0, 0, 7));
    CombatThrowFrame frame = throws->take_frame();
    EXPECT_EQ(names(frame.taser_events),
              (std::vector<std::string>{"sound", "create effect", "fire"}));
    // The "fire" event carries the state before the shot, hence idle although the wire is flying
    // by now. Its second value is the last argument of fire_air_taser, here 7.
    EXPECT_EQ(frame.taser_events.back().value, kTaserIdle);
    EXPECT_EQ(frame.taser_events.back().second, 7);
    EXPECT_EQ(frame.taser_events[1].handle, 1u);  // the level's first line-effect key
    EXPECT_EQ(throws->air_taser(0).state, kTaserFlying);
    // The state is held twice, in the throws and in the inventory object, and both copies have to
    // agree.
    EXPECT_EQ(level.combat->inventory(0).inventory_object.state, kTaserFlying);
    EXPECT_EQ(level.replicated, (std::vector<std::string>{"0 0 0"}));

    const CombatPoint end = throws->air_taser(0).target_point;
    EXPECT_FALSE(throws->fire_air_taser(0, 0, 0, 7));
    frame = throws->take_frame();
    ASSERT_EQ(names(frame.taser_events), (std::vector<std::string>{"fire busy"}));
    EXPECT_EQ(frame.taser_events[0].value, kTaserFlying);
    EXPECT_EQ(throws->air_taser(0).state, kTaserFlying);
    EXPECT_EQ(throws->air_taser(0).target_point, end);
    EXPECT_EQ(level.replicated.size(), 1u);
}

// Keys and particle objects are separate numbers: the first line effect gets key 1, which maps to
// particle 77. Events name the key, while the particle system is handed the object. After the
// release the key maps to 0 again.
TEST(ThrowAirTaser, LineEffectsAreKeptByKeyUntilTheyAreDestroyed) {
    TaserLevel level;
    auto throws = level.make();
    ASSERT_TRUE(throws->fire_air_taser(0, 0, 0, 0));
    EXPECT_EQ(throws->line_effect_object(1), 77u);
    EXPECT_EQ(throws->line_effect_object(2), 0u);
    EXPECT_EQ(level.particles, (std::vector<std::string>{"create Tazer_Line_glo1 0.800000"}));
    throws->take_frame();

    throws->release_air_taser(0);
    const CombatThrowFrame frame = throws->take_frame();
    EXPECT_EQ(names(frame.taser_events), (std::vector<std::string>{"destroy effect", "release"}));
    EXPECT_EQ(frame.taser_events[0].handle, 1u);
    // For a release, value is the new state and second the one it left, unlike "fire", whose value
    // is the old state.
    EXPECT_EQ(frame.taser_events[1].value, kTaserRetracting);
    EXPECT_EQ(frame.taser_events[1].second, kTaserFlying);
    EXPECT_EQ(throws->line_effect_object(1), 0u);
    EXPECT_EQ(level.particles.back(), "release 77");
    EXPECT_EQ(level.combat->inventory(0).inventory_object.state, kTaserRetracting);
    EXPECT_EQ(level.replicated, (std::vector<std::string>{"0 0 0", "0 2 0"}));
}

TEST(ThrowAirTaser, AnEffectTheParticlesDoNotMakeStillTakesItsKey) {
    TaserLevel level;
    level.next_particle = 0;
    auto throws = level.make();
    ASSERT_TRUE(throws->fire_air_taser(0, 0, 0, 0));
    EXPECT_EQ(throws->line_effect_object(1), 0u);
    throws->release_air_taser(0);
    const CombatThrowFrame frame = throws->take_frame();
    // The frame was not taken after the shot, so it holds the three events of firing followed by
    // "destroy effect" and "release"; index 3 is therefore the first event of the release.
    ASSERT_EQ(frame.taser_events.size(), 5u);
    EXPECT_EQ(frame.taser_events[3].name, "destroy effect");
    EXPECT_EQ(frame.taser_events[3].handle, 1u);
    // Nothing was made, so nothing is given back.
    EXPECT_EQ(level.particles, (std::vector<std::string>{"create Tazer_Line_glo1 0.800000"}));
}

// A target handle that is no actor must be listed by the combat world and also have a position
// service. Either one lacking is an error with its own text, and the third case supplies the
// service to show that it does not make up for an unlisted object.
TEST(ThrowAirTaser, ATargetThatIsNoActorIsAimedAtByTheCombatWorldsObjectPosition) {
    // Equals 2952790017 in decimal, the form in which the third case's error text prints it.
    constexpr std::uint64_t kCrate = 0xB0000001;
    struct Case {
        const char* name;
        bool listed;
        bool with_point;
        const char* error;  // "" for none
    };
    const Case cases[] = {
        {"a listed object", true, true, ""},
        {"a listed object without the position service", true, false,
         "Combat throws: the position of a listed object the air taser aims at (the combat "
         "world's object position, CombatTargetServices::listed_object_point) is not hosted"},
        {"an object the combat world does not list", false, true,
         "Combat throws: the air taser's target 2952790017 is neither an actor nor a listed "
         "object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaserLevel level;
        std::vector<std::uint64_t> asked;
        level.combat->target_services.is_listed_object = [&](std::uint64_t handle) {
            return c.listed && handle == kCrate;
        };
        // Without this assignment the service stays an empty callable, which is the condition the
        // second case needs.
        if (c.with_point)
            level.combat->target_services.listed_object_point = [&](std::uint64_t handle) {
                asked.push_back(handle);
                return CombatPoint{0.0f, 12.0f, 1.0f, 1.0f};
            };
        auto throws = level.make();
        const std::string error = error_of([&] { throws->fire_air_taser(0, kCrate, 0, 3); });
        EXPECT_EQ(error, c.error);
        // A case that expects an error ends here, as there is no shot to look at.
        if (c.error[0] != '\0') continue;
        // The position is asked for exactly once during the shot, and the answer becomes the
        // wire's end point unchanged.
        EXPECT_EQ(asked, (std::vector<std::uint64_t>{kCrate}));
        EXPECT_EQ(throws->air_taser(0).state, kTaserFlying);
        EXPECT_EQ(throws->air_taser(0).target_point, (CombatPoint{0.0f, 12.0f, 1.0f, 1.0f}));
    }
}

TEST(ThrowAirTaser, AWireOutOfRangeLetsGoOnItsStep) {
    // A reach of 1 unit instead of the default 30. The shot itself still succeeds; the range ends
    // it on the first step.
    TaserLevel level(1);
    auto throws = level.make();
    ASSERT_TRUE(throws->fire_air_taser(0, 0, 0, 0));
    throws->take_frame();
    throws->step_air_taser(0, 0.1f);
    const CombatThrowFrame frame = throws->take_frame();
    ASSERT_FALSE(frame.taser_events.empty());
    const TaserEvent& last = frame.taser_events.back();
    EXPECT_EQ(last.name, "state");
    EXPECT_EQ(last.value, kTaserRetracting);
    EXPECT_EQ(last.second, kTaserFlying);
    // The shock time so far, as its bits: never attached, none.
    EXPECT_EQ(last.first, 0);
    EXPECT_EQ(throws->air_taser(0).state, kTaserRetracting);
}

// Which calls need what while the taser is idle: a step needs the record, a release needs only the
// object, a fire needs both, and received mode 3 needs neither. Whether or not the call fails, it
// must leave no event and the state idle.
TEST(ThrowAirTaser, IdleCallsAndMissingObjects) {
    struct Case {
        const char* name;
        std::uint8_t exists;
        std::uint8_t present;
        std::function<void(CombatThrows&)> call;
        const char* error;  // "" for none
    };
    const Case cases[] = {
        {"an idle step", 1, 1, [](CombatThrows& t) { t.step_air_taser(0, 0.1f); }, ""},
        {"an idle release", 1, 1, [](CombatThrows& t) { t.release_air_taser(0); }, ""},
        {"an idle release without a record", 1, 0, [](CombatThrows& t) { t.release_air_taser(0); },
         ""},
        {"an idle step without a record", 1, 0, [](CombatThrows& t) { t.step_air_taser(0, 0.1f); },
         kNoRecord},
        {"a fire without a record", 1, 0, [](CombatThrows& t) { t.fire_air_taser(0, 0, 0, 0); },
         kNoRecord},
        {"a fire without the object", 0, 1, [](CombatThrows& t) { t.fire_air_taser(0, 0, 0, 0); },
         kNoObject},
        {"a release without the object", 0, 1, [](CombatThrows& t) { t.release_air_taser(0); },
         kNoObject},
        {"a received mode 3 without the object", 0, 1,
         [](CombatThrows& t) {
             t.receive_air_taser(0, 3, 0, 0, 0, {0, 0, 0, 1});
         },
         ""},
        {"a received release without the object", 0, 1,
         [](CombatThrows& t) {
             t.receive_air_taser(0, 2, 0, 0, 0, {0, 0, 0, 1});
         },
         kNoObject},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaserLevel level;
        auto throws = level.make();
        // The bytes are changed after make(), so the checks have to read the inventory at the time
        // of the call and not remember what they saw at construction.
        WeaponInventory& inventory = level.combat->inventory(0);
        inventory.inventory_object_exists = c.exists;
        inventory.inventory_object.present = c.present;
        EXPECT_EQ(error_of([&] { c.call(*throws); }), c.error);
        EXPECT_TRUE(throws->take_frame().taser_events.empty());
        EXPECT_EQ(throws->air_taser(0).state, kTaserIdle);
    }
}

// A command from the network changes the state as a local one would, but must not reach taser_hook
// again, or it would be sent back to where it came from. The end point is the received one, not
// one aimed here.
TEST(ThrowAirTaser, ReceivedCommandsReplayWithoutSendingBack) {
    TaserLevel level;
    auto throws = level.make();
    throws->receive_air_taser(0, 0, 0, 1, 3, {0.0f, 10.0f, 0.0f, 1.0f});
    EXPECT_EQ(throws->air_taser(0).state, kTaserFlying);
    EXPECT_EQ(throws->air_taser(0).target_point, (CombatPoint{0.0f, 10.0f, 0.0f, 1.0f}));
    EXPECT_TRUE(level.replicated.empty());
    // Nothing is reported of a replayed command.
    std::vector<std::string> events = names(throws->take_frame().taser_events);
    EXPECT_EQ(std::count(events.begin(), events.end(), "fire"), 0);

    // Mode 1 without a target lets go.
    throws->receive_air_taser(0, 1, 0, 0, 0, {0, 0, 0, 1});
    EXPECT_EQ(throws->air_taser(0).state, kTaserRetracting);
    events = names(throws->take_frame().taser_events);
    EXPECT_EQ(std::count(events.begin(), events.end(), "release"), 0);
}

// Handle 0x100001 is actor 1, the index used for effect_slots and stunned_actions below. Attaching
// fills that actor's slot 2, and letting go has to empty it, stop the sounds and report a stunned
// action of 0.
TEST(ThrowAirTaser, AReceivedAttachShocksTheActorUntilTheWireLetsGo) {
    TaserLevel level;
    auto throws = level.make();
    throws->receive_air_taser(0, 1, 0x100001, 0, 5, {0, 0, 0, 1});
    EXPECT_EQ(throws->air_taser(0).state, kTaserAttached);
    EXPECT_EQ(throws->air_taser(0).target, 0x100001u);
    EXPECT_NE(throws->effect_slots(1).slots[2].key, 0u);  // the shock sparks
    CombatThrowFrame frame = throws->take_frame();
    EXPECT_EQ(names(frame.taser_events), (std::vector<std::string>{"effect", "sound", "noise"}));
    EXPECT_EQ(frame.taser_events[0].handle, 0x100001u);
    EXPECT_EQ(frame.taser_events[1].first, static_cast<std::int32_t>(kTaserHumSound));
    EXPECT_EQ(frame.taser_events[2].first, 100);  // the shooter's object ID
    EXPECT_EQ(frame.taser_events[2].second, std::bit_cast<std::int32_t>(5.0f));

    throws->release_air_taser(0);
    EXPECT_EQ(throws->effect_slots(1).slots[2].key, 0u);
    frame = throws->take_frame();
    EXPECT_EQ(names(frame.taser_events),
              (std::vector<std::string>{"effect", "effect", "stop sound", "stop sound",
                                        "camera release", "release"}));
    // The release carries how long the wire shocked (none yet), not the
    // wire's node 5.
    EXPECT_EQ(frame.taser_events.back().first, std::bit_cast<std::int32_t>(0.0f));
    ASSERT_EQ(frame.stunned_actions.size(), 1u);
    EXPECT_EQ(frame.stunned_actions[0].actor, 1u);
    EXPECT_EQ(frame.stunned_actions[0].action, 0);
    // Let go before the shock: no damage.
    EXPECT_TRUE(level.adapter->take_damage_results().empty());
}

// The host wraps the release for the animation receivers and writes held_item_active from the
// resulting state: 0 for an idle taser, 1 while the wire is out or retracting.
TEST(ThrowAirTaser, TheReceiversLetGoOfTheWireAndShowTheTaserInUse) {
    TaserLevel level;
    auto throws = level.make();
    const ActorAnimationReceiverHost host = throws->receiver_host(0);
    ActorAnimationReceiverState state;
    state.inventory_view = 1;
    const MotionDeliveryView delivery{};

    host.release_taser(state, delivery);  // idle: nothing to let go
    EXPECT_EQ(state.held_item_active, 0);
    EXPECT_TRUE(throws->take_frame().taser_events.empty());

    ASSERT_TRUE(throws->fire_air_taser(0, 0, 0, 0));
    host.release_taser(state, delivery);
    EXPECT_EQ(throws->air_taser(0).state, kTaserRetracting);
    EXPECT_EQ(state.held_item_active, 1);  // still retracting

    // An actor without the taser object is left alone.
    TaserLevel other;
    auto other_throws = other.make();
    other.combat->inventory(0).inventory_object_exists = 0;
    ActorAnimationReceiverState untouched;
    untouched.inventory_view = 1;
    // Starts at 1 so that a stray write of 0 would show; with the object missing the host must
    // neither write the state nor raise the error a direct release gives.
    untouched.held_item_active = 1;
    other_throws->receiver_host(0).release_taser(untouched, delivery);
    EXPECT_EQ(untouched.held_item_active, 1);
    EXPECT_TRUE(other_throws->take_frame().taser_events.empty());
}

}  // namespace throw_air_taser_test
