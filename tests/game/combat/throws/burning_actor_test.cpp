/*
 * Tests one step of a burning actor, the flash timers, and a frame that runs the burning and stun
 * hooks. step_burning_actor reaches the game through host callbacks, which Burning answers from
 * plain fields and logs as strings, so comparing the log checks calls, arguments and order
 * together. The step examines the flame slots, then handles the fire zone's rate and damage, then
 * exposure, and last the burn-out timer, which it changes through a reference.
 */
#include "burning_actor.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "error_text.h"
#include "flash_timers.h"
#include "real_combat_level.h"

namespace burning_actor_test {

using namespace tovik;
using tovik::test::error_of;

// The damage strings below print handles in decimal: 0x100001 is 1048577 and 0x100000 is 1048576.
constexpr std::uint64_t kSelf = 0x100001;

// A burning actor whose host records every call in order.
struct Burning {
    // An empty optional is a slot without a flame, which differs from 0.0, a flame that has burned
    // down.
    std::array<std::optional<float>, 3> intensity{};
    bool fire_zone = true;
    bool controlled = true;
    bool burning = true;
    std::uint8_t life = 0;
    std::uint64_t setter = 0;
    bool player = false;
    float hit_points = 42.9f;
    std::vector<std::string> calls;

    // The callbacks read these fields when called, so a test may change them after host(), but the
    // Burning must outlive the host.
    BurningActorHost host() {
        BurningActorHost h;
        h.handle = kSelf;
        h.slot_intensity = [this](std::uint32_t slot) { return intensity.at(slot); };
        h.extinguish = [this] { calls.push_back("extinguish"); };
        h.release_slot = [this](std::uint32_t slot) {
            calls.push_back("release " + std::to_string(slot));
        };
        h.has_fire_zone = [this] { return fire_zone; };
        h.set_zone_rate = [this](float v) { calls.push_back("rate " + std::to_string(v)); };
        h.controlled = [this] { return controlled; };
        h.burning_flag = [this] { return burning; };
        h.life_state = [this] { return life; };
        h.fire_setter = [this] { return setter; };
        h.damage = [this](std::uint64_t source, std::uint8_t kind, std::uint8_t flags, float a) {
            calls.push_back("damage " + std::to_string(source) + " " + std::to_string(kind) + " " +
                            std::to_string(flags) + " " + std::to_string(a));
        };
        h.player_driven = [this] { return player; };
        h.controller_notice = [this](float v) { calls.push_back("notice " + std::to_string(v)); };
        h.exposure_up = [this] { calls.push_back("up"); };
        h.exposure_down = [this] { calls.push_back("down"); };
        h.hit_points = [this] { return hit_points; };
        return h;
    }
};

TEST(BurningActor, ABurnedDownFlamePutsTheActorOutAndTheOtherSlotsAreStillExamined) {
    Burning b;
    b.intensity = {0.0f, 0.0f, 0.5f};
    float timer = -1.0f;
    step_burning_actor(timer, 0.1f, b.host());
    // Slot 0 at zero extinguishes the actor, slot 1 at zero is just released, and slot 2 still
    // burns. With slot 0 out there is no rate or damage call, though exposure still rises.
    EXPECT_EQ(b.calls, (std::vector<std::string>{"extinguish", "release 1", "up"}));
    EXPECT_EQ(timer, -1.0f);  // -1 never runs out
}

TEST(BurningActor, FireDamageGoesToTheLivingControlledActorFromItsSetterOrItself) {
    struct Case {
        const char* name;
        std::uint8_t life;
        std::uint64_t setter;
        bool zone;
        bool player;
        std::vector<std::string> calls;
    };
    // Life states 2 and 3 keep the rate and exposure calls and drop the damage. Without a fire
    // zone exposure falls instead, except in the state 3 case, where nothing is called.
    const Case cases[] = {
        {"no setter: the actor itself", 0, 0, true, false,
         {"rate 5.000000", "damage 1048577 1 4 2.000000", "up"}},
        {"a setter", 0, 0x100000, true, false,
         {"rate 5.000000", "damage 1048576 1 4 2.000000", "up"}},
        {"dying", 2, 0, true, false, {"rate 5.000000", "up"}},
        {"dead", 3, 0, true, false, {"rate 5.000000", "up"}},
        {"a player is told", 0, 0, true, true,
         {"rate 5.000000", "damage 1048577 1 4 2.000000", "notice 0.750000", "up"}},
        {"no fire zone: no damage, no notice", 0, 0, false, true, {"down"}},
        {"no fire zone while dead: nothing", 3, 0, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Burning b;
        b.intensity[0] = 0.5f;
        b.life = c.life;
        b.setter = c.setter;
        b.fire_zone = c.zone;
        b.player = c.player;
        float timer = -1.0f;
        step_burning_actor(timer, 0.1f, b.host());
        EXPECT_EQ(b.calls, c.calls);
    }
}

TEST(BurningActor, TheBurnOutTimerDealsTheRemainingHitPoints) {
    Burning b;
    b.fire_zone = false;
    float timer = 0.0f;  // runs out on the first step
    step_burning_actor(timer, 0.05f, b.host());
    // The 42.9 hit points are dealt as 42, cut to a whole number, with the actor itself as the
    // source. This comes after the exposure call.
    EXPECT_EQ(b.calls, (std::vector<std::string>{"down", "damage 1048577 2 0 42.000000"}));
    EXPECT_EQ(timer, -0.05f);

    Burning quiet;
    quiet.fire_zone = false;
    float later = 1.0f;
    step_burning_actor(later, 0.25f, quiet.host());
    EXPECT_EQ(later, 0.75f);
    EXPECT_EQ(quiet.calls, (std::vector<std::string>{"down"}));

    Burning missing;
    BurningActorHost host = missing.host();
    host.exposure_down = nullptr;
    // With no fire zone and the actor alive, the step has to lower exposure and so reaches the
    // null callback.
    missing.fire_zone = false;
    float t = -1.0f;
    EXPECT_EQ(error_of([&] { step_burning_actor(t, 0.1f, host); }),
              "Actor burning: 00383680 is not hosted");
}

TEST(BurningActor, FlashTimersRunDownToZero) {
    float blindness = 0.3f;
    float exposure = -1.0f;
    step_flash_timers(blindness, exposure, 0.5f);
    // 0.3 - 0.5 would be -0.2; the timer stops at 0 instead.
    EXPECT_EQ(blindness, 0.0f);
    EXPECT_EQ(exposure, -1.0f);  // only running timers fall
}

// The burning and stun hooks as the actor's own frame runs them.
TEST(BurningActor, TheActorsFrameRunsItsBurningAndStunHooks) {
    test::RealLevel level;
    auto throws = level.make();
    // Handle 0x100001 is actor 1. Actor 0 is neither lit nor stunned, so its values below serve as
    // the comparison.
    throws->area_world().ignite_actor(0x100001, 0x100000);
    throws->stun(1, false, false, 5.0f, 0.0f);
    throws->take_frame();
    level.step_world();
    EXPECT_EQ(throws->fire_exposure(1), 1);  // the fire zone raises it
    EXPECT_EQ(throws->fire_exposure(0), 0);  // not burning, nothing to lower
    EXPECT_GT(throws->stun_entry(1).timer, 0.0f);
    EXPECT_EQ(throws->stun_entry(0).timer, -1.0f);
}

}  // namespace burning_actor_test
