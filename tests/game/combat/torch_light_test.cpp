/*
 * Tests the light and flicker of a held torch, which update_torch_light switches on, keeps up or
 * switches off once per step. The Torch fixture supplies the light pool, the random draws, the
 * hand and the actor state, and writes each flicker or emitter command down as text, so a test can
 * compare both which calls were made and their order. State carried from step to step lives in the
 * WeaponInventory and in the claimed pool entry. An on step must therefore come before an off step
 * has anything to release.
 */
#include "torch_light.h"

#include <gtest/gtest.h>

#include <bit>
#include <deque>
#include <string>
#include <vector>

#include "error_text.h"
#include "point_light_slots.h"

namespace torch_light_test {

using namespace tovik;
using tovik::test::error_of;

// A torch host whose flicker commands are written down as text.
struct Torch {
    LevelLights lights;
    // Handed out from the front by the random callback, which returns 0 once the queue is empty.
    std::deque<std::uint32_t> draws;
    CombatPoint hand{1, 2, 3, 1};
    bool enabled = true;
    std::int32_t effect = 44;
    // What flicker_create returns; 0 stands for a null flicker object and is refused.
    std::uint32_t next_handle = 5;
    std::vector<std::string> commands;
    // The callbacks and light_manager point back into this Torch, so it has to stay where it was
    // built.
    TorchLightHost host;
    WeaponInventory inventory;

    explicit Torch(std::size_t pool_size = 2) {
        lights.point_pool.resize(pool_size);
        host.light_manager = &lights;
        host.effect_id = [this](std::int32_t number) {
            commands.push_back("effect " + std::to_string(number));
            return effect;
        };
        host.random = [this] {
            const std::uint32_t v = draws.empty() ? 0 : draws.front();
            if (!draws.empty()) draws.pop_front();
            return v;
        };
        host.hand_position = [this] { return hand; };
        host.actor_enabled = [this] { return enabled; };
        host.flicker_create = [this](std::int32_t e) {
            commands.push_back("create " + std::to_string(e));
            return next_handle;
        };
        host.flicker_start = [this](std::uint32_t h) {
            commands.push_back("start " + std::to_string(h));
        };
        host.emitter_attach = [this](std::uint32_t h, std::int32_t e) {
            commands.push_back("attach " + std::to_string(h) + " " + std::to_string(e));
        };
        host.emitter_release = [this](std::uint32_t h) {
            commands.push_back("release emitter " + std::to_string(h));
        };
        // The text leaves the handle out; std::to_string prints a float with six decimals, hence
        // "1.300000" in the expected lists.
        host.flicker_intensity = [this](std::uint32_t, float v) {
            commands.push_back("intensity " + std::to_string(v));
        };
        host.flicker_position = [this](std::uint32_t, const CombatPoint& p) {
            commands.push_back("position " + std::to_string(p[2]));
        };
        host.flicker_stop = [this](std::uint32_t h) {
            commands.push_back("stop " + std::to_string(h));
        };
        host.flicker_release = [this](std::uint32_t h, float delay) {
            commands.push_back("release " + std::to_string(h) + " " + std::to_string(delay));
        };
    }
    // The result tells whether the light itself changed: true when it is claimed, moved or given
    // back, false when only the flicker went on.
    bool step(bool on, float dt = 0.1f) { return update_torch_light(inventory, on, dt, host); }
};

TEST(TorchLight, WantedForAHeldTorchOfAnActorNotDead) {
    struct Case {
        std::int32_t hold_class;
        std::uint8_t life;
        bool wanted;
    };
    // Life 3 turns the torch off while 0 and 2 keep it. For the hold class the low byte counts:
    // 0x10A ends in 0x0A, which is 10.
    for (const Case c : {Case{10, 3, false}, Case{10, 0, true}, Case{10, 2, true},
                         Case{11, 0, false}, Case{0x10A, 0, true}})
        EXPECT_EQ(torch_wanted(c.hold_class, c.life), c.wanted)
            << c.hold_class << " " << int{c.life};
}

TEST(TorchLight, TheFirstStepClaimsLightsAndStartsTheFlicker) {
    Torch t;
    t.lights.point_pool[0].id = 1;       // someone else's
    // 0x40000000 is half of 2^31, so each draw reads as 0.5: the first becomes the target, the
    // second gives a rate of 2 + 8 * 0.5 = 6.
    t.draws = {0x40000000, 0x40000000};  // target 0.5, rate lerp(2, 10, 0.5)
    EXPECT_TRUE(t.step(true));
    EXPECT_EQ(t.commands,
              (std::vector<std::string>{"effect 7", "create 44", "start 5", "attach 5 44",
                                        "intensity 1.300000", "position 3.000000"}));
    // Pool entry 0 is taken, so the torch gets index 1.
    EXPECT_EQ(t.inventory.torch_light, 1u);
    EXPECT_EQ(t.inventory.torch_light_claimed, 1);
    EXPECT_EQ(t.inventory.torch_flicker, 5u);
    const LevelLight& r = t.lights.point_pool[1];
    EXPECT_EQ(r.class_code, kPointLightType);
    EXPECT_EQ(r.id, 2u);
    EXPECT_EQ(r.enabled, 1);
    EXPECT_EQ(r.flags, 3);
    EXPECT_EQ(r.type, 4);
    EXPECT_EQ(r.colour, (std::array<float, 4>{0.7f, 0.6f, 0.2f, 0.0f}));
    // One over the squared length of the colour, 1 / 0.89 or about 1.12. The terms are added in
    // this order because the float result is compared exactly.
    EXPECT_EQ(r.inverse_intensity, 1.0f / (0.2f * 0.2f + (0.6f * 0.6f + 0.7f * 0.7f)));
    EXPECT_EQ(r.position, t.hand);
    EXPECT_EQ(light_outer_radius(r), 20.0f);
    EXPECT_EQ(light_inner_radius(r), 0.0f);
    EXPECT_TRUE(t.lights.lights_changed);
    // The level passed the claimed target of 1.0 at once: back to 1.0, a new
    // target below it and a falling rate.
    EXPECT_EQ(t.inventory.flicker_level, 1.0f);
    EXPECT_EQ(t.inventory.flicker_target, 0.5f);
    EXPECT_EQ(t.inventory.flicker_rate, -6.0f);

    t.commands.clear();
    t.lights.lights_changed = false;
    EXPECT_FALSE(t.step(true, 0.05f));  // the hand did not move
    // 1 - 0.05 * 6 gives 0.7. The intensity is 0.8 plus half the level, so 0.7 becomes 1.15, as
    // the level of 1 became 1.3 before.
    EXPECT_EQ(t.inventory.flicker_level, 1.0f + 0.05f * -6.0f);
    // The intensity follows the level as advanced in this step.
    EXPECT_EQ(t.commands, (std::vector<std::string>{"intensity 1.150000", "position 3.000000"}));
    t.hand[2] = 4.0f;
    // With a time step of 0 the flicker stands still, so the result of true comes from the moved
    // hand alone.
    EXPECT_TRUE(t.step(true, 0.0f));
    EXPECT_EQ(t.lights.point_pool[1].position[2], 4.0f);
}

TEST(TorchLight, AFullPoolLeavesTheTorchFlickeringWithoutALight) {
    Torch t(1);
    t.lights.point_pool[0].id = 1;
    // No entry is free, so no light changes and the step returns false, yet the flicker object is
    // created and started all the same.
    EXPECT_FALSE(t.step(true));
    // The untouched fill pattern (about -2.9e-16) gives the lowest intensity.
    EXPECT_EQ(t.commands,
              (std::vector<std::string>{"effect 7", "create 44", "start 5", "attach 5 44",
                                        "intensity 0.800000", "position 3.000000"}));
    EXPECT_EQ(t.inventory.torch_light_claimed, 0);
    // Without a claimed light the level is not advanced at all, so its bits must still be the fill
    // pattern.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(t.inventory.flicker_level), 0xA5A5A5A5u);
    EXPECT_FALSE(t.lights.lights_changed);
    t.lights.point_pool[0].id = kFreeLightOwner;  // retried on every on step
    EXPECT_TRUE(t.step(true));
    EXPECT_EQ(t.inventory.torch_light_claimed, 1);
}

TEST(TorchLight, TheEmitterFollowsTheActorBeingEnabled) {
    Torch t;
    t.enabled = false;
    // The actor is disabled, so the flicker is created but no emitter is attached yet.
    t.step(true);
    t.enabled = true;
    t.step(true);
    t.enabled = false;
    t.step(true);
    // A second step with the actor disabled must not release the emitter again.
    t.step(true);
    std::vector<std::string> emitter;
    for (const std::string& c : t.commands)
        if (c.starts_with("attach") || c.starts_with("release emitter")) emitter.push_back(c);
    EXPECT_EQ(emitter, (std::vector<std::string>{"attach 5 44", "release emitter 5"}));

    Torch none;
    // An effect of -1 is still passed to flicker_create, and the start and position commands
    // follow as usual.
    none.effect = -1;  // effects are optional: no emitter and no intensity
    none.step(true);
    EXPECT_EQ(none.commands,
              (std::vector<std::string>{"effect 7", "create -1", "start 5", "position 3.000000"}));
}

TEST(TorchLight, SwitchingOffStopsAndReleasesEverything) {
    Torch t;
    // Both pool entries are free here, so the torch claims entry 0.
    t.step(true);
    const float level = t.inventory.flicker_level;
    t.commands.clear();
    t.lights.lights_changed = false;
    EXPECT_TRUE(t.step(false));
    // The flicker is stopped before its handle is released.
    EXPECT_EQ(t.commands, (std::vector<std::string>{"stop 5", "release 5 0.100000"}));
    EXPECT_EQ(t.inventory.torch_flicker, 0u);
    EXPECT_EQ(t.inventory.torch_emitter_wanted, 0);
    EXPECT_EQ(t.inventory.torch_emitter_attached, 0);
    EXPECT_EQ(t.inventory.torch_effect, -1);
    EXPECT_EQ(t.inventory.torch_light_claimed, 0);
    // The level is kept when the torch goes out, while the handle, effect and light claim are
    // reset.
    EXPECT_EQ(t.inventory.flicker_level, level);
    const LevelLight& r = t.lights.point_pool[0];
    EXPECT_EQ(r.id, kFreeLightOwner);
    EXPECT_EQ(r.enabled, 0);
    EXPECT_EQ(r.class_code, kReleasedLightType);
    EXPECT_TRUE(t.lights.lights_changed);
    t.commands.clear();
    // Switching off a torch that is already off does nothing and reports no change.
    EXPECT_FALSE(t.step(false));
    EXPECT_TRUE(t.commands.empty());
}

TEST(TorchLight, MissingMembersAreNamed) {
    struct Case {
        std::function<void(Torch&)> change;
        bool on;
        const char* message;
    };
    // An on row runs the torch's very first step, which claims the light, creates the flicker and
    // attaches the emitter, and so reaches each of the callbacks these rows remove.
    const std::vector<Case> cases = {
        {[](Torch& t) { t.host.light_manager = nullptr; }, true,
         "Torch light: the light manager 00535d20 (00373e70 / 00373d70) is not hosted"},
        {[](Torch& t) { t.host.effect_id = nullptr; }, true,
         "Torch light: *00236f20 is not hosted"},
        {[](Torch& t) { t.host.flicker_create = nullptr; }, true,
         "Torch light: the flicker object (0036b180 / 003cf0e0) is not hosted"},
        {[](Torch& t) { t.next_handle = 0; }, true,
         "Torch light: a null flicker object (00144530 calls its vcall +90)"},
        {[](Torch& t) { t.host.flicker_start = nullptr; }, true,
         "Torch light: 0040c9d0 is not hosted"},
        {[](Torch& t) { t.host.hand_position = nullptr; }, true,
         "Torch light: 00385330 is not hosted"},
        {[](Torch& t) { t.host.random = nullptr; }, true, "Torch light: 00127dd0 is not hosted"},
        {[](Torch& t) { t.host.actor_enabled = nullptr; }, true,
         "Torch light: the actor's +2d / +2c / +2e is not hosted"},
        {[](Torch& t) { t.host.emitter_attach = nullptr; }, true,
         "Torch light: 00394270's emitter (003a2dd0) is not hosted"},
        {[](Torch& t) { t.host.flicker_intensity = nullptr; }, true,
         "Torch light: 003a2680 is not hosted"},
        {[](Torch& t) { t.host.flicker_position = nullptr; }, true,
         "Torch light: vcall +9c (003cdd80) is not hosted"},
        {[](Torch& t) { t.host.flicker_stop = nullptr; }, false,
         "Torch light: 0040c9a0 is not hosted"},
        {[](Torch& t) { t.host.flicker_release = nullptr; }, false,
         "Torch light: 003cb230 is not hosted"},
        {[](Torch& t) {
             // An infinite coordinate must be refused before it can get into the light pool.
             t.hand = {1, 2, std::numeric_limits<float>::infinity(), 1};
         },
         true, "Torch light: light position not finite"},
        {[](Torch& t) { t.inventory.torch_light = 9; }, false,
         "Torch light: light index outside the point pool"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        Torch t;
        // An off row needs a torch that is burning, since switching off an idle one makes no
        // calls. The change is applied after this step, so the error comes from the switching off.
        if (!cases[i].on) t.step(true);
        cases[i].change(t);
        EXPECT_EQ(error_of([&] { t.step(cases[i].on); }), cases[i].message);
    }
}

}  // namespace torch_light_test
