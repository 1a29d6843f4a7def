/*
 * Drives update_weapon one time step at a time and checks the events and inventory state it leaves
 * behind. Update supplies a small weapon database, an inventory holding a loaded rifle in slot 2
 * and a stub host; a test changes some of these, calls run and compares event kinds, clocks and
 * bullets. Events pile up in one list across runs, so a later count includes the earlier ones. A
 * rating of 128 keeps muzzle smoke out of that list where it would disturb other checks.
 */
#include "weapon_update.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "error_text.h"
#include "torch_light.h"
#include "weapon_records_fixture.h"

namespace weapon_update_test {

using namespace tovik;
using tovik::test::error_of;

constexpr std::int32_t kRifle = 0;
constexpr std::int32_t kMinigun = 1;  // hold class 8
constexpr std::int32_t kTorch = 2;    // hold class 10
constexpr std::int32_t kKit = 3;      // level 7

// The rifle's rate of 10 gives 1 / 10 = 0.1 s between shots, which the burst test relies on. Its
// level 3 lies below the kit's 7, so the inventory level test can tell which of the two was
// counted.
test::WeaponRecords weapons() {
    test::WeaponRecords w(4);
    w.text(kRifle, weapon_field::kFireSound, "G_RIFLE_LOOP")
        .i32(kRifle, weapon_field::kPower, 100)
        .i32(kRifle, weapon_field::kRangeFar, 500)
        .f32(kRifle, weapon_field::kRate, 10.0f)
        .i32(kRifle, weapon_field::kLevel, 3)
        .u8(kRifle, weapon_field::kClass, 2)
        .u8(kMinigun, weapon_field::kHoldClass, 8)
        .u8(kTorch, weapon_field::kHoldClass, 10)
        .i32(kKit, weapon_field::kLevel, 7);
    return w;
}

struct Update {
    test::WeaponRecords w = weapons();
    WeaponInventory inventory;
    WeaponUpdateInput input;
    WeaponDischargeHost host;
    std::vector<WeaponEvent> events;
    std::vector<std::uint64_t> bullets_at;

    Update() {
        inventory.slots[2] = {1, kRifle, 30, 90};
        inventory.active_slot = 2;
        input.rating = 5;
        input.frame_rate = 60.0f;
        host.random = [] { return 0u; };
        host.shot_frame = [](bool second, bool) {
            CombatMatrix m{};
            // The hands differ in the x of the last row, 1 for the first and 2 for the second, so
            // a test can tell whose frame an event carries.
            m[3] = {second ? 2.0f : 1.0f, 0, 0, 1};
            return m;
        };
        // Captures this, so an Update has to stay where it was built. The target handle is logged
        // because a burst that has lost its target fires at handle 0.
        host.add_bullet = [this](const ShotRequest& shot) {
            bullets_at.push_back(shot.target);
            return std::uint64_t{1};
        };
        host.effect_id = [](std::int32_t) { return 1; };
        host.effect_service = [] { return false; };
        host.target_notice = 1;
    }
    void run(float dt) { update_weapon(inventory, w.database, dt, input, host, events); }
    // Comparing the kinds with ASSERT_EQ first fixes the number and order of events, so indexing
    // into them afterwards stays in range.
    std::vector<std::int32_t> kinds() const {
        std::vector<std::int32_t> out;
        for (const WeaponEvent& e : events) out.push_back(e.kind);
        return out;
    }
};

// Smoke needs a time since the shot strictly between 0.5 and 1.5 s and a high enough frame rate:
// 35.0 gives none, 35.5 does. Each failing case departs from the passing one in a single
// condition, so a broken rule shows up under its own name.
TEST(WeaponUpdate, MuzzleSmokeOnlyInItsWindowAtHighFrameRates) {
    struct Case {
        const char* name;
        std::function<void(Update&)> change;
        bool smoke;
    };
    const std::vector<Case> cases = {
        {"one second after a shot at 60 fps", [](Update&) {}, true},
        {"35.0 frames a second", [](Update& u) { u.input.frame_rate = 35.0f; }, false},
        {"35.5 frames a second", [](Update& u) { u.input.frame_rate = 35.5f; }, true},
        {"exactly 0.5 s",
         [](Update& u) {
             u.inventory.since_shot = {0.5f, 0.5f};
         },
         false},
        {"exactly 1.5 s",
         [](Update& u) {
             u.inventory.since_shot = {1.5f, 1.5f};
         },
         false},
        {"rating 128", [](Update& u) { u.input.rating = 128; }, false},
        {"hold class 8", [](Update& u) { u.inventory.slots[2].weapon_id = kMinigun; }, false},
        {"after a shot through the scope", [](Update& u) { u.inventory.burst_aim_view = 1; },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Update u;
        u.inventory.since_shot = {1.0f, 1.0f};
        // Runs after the default clocks are set, so a case can put them on the edge of the window;
        // the step of 0 then keeps them exactly there.
        c.change(u);
        u.run(0.0f);
        if (!c.smoke) {
            EXPECT_TRUE(u.events.empty());
            continue;
        }
        // Smoke comes once per hand, with the hand's index in value.
        ASSERT_EQ(u.kinds(), (std::vector<std::int32_t>{15, 15}));
        EXPECT_EQ(u.events[0].value, 0);
        EXPECT_EQ(u.events[1].value, 1);
        EXPECT_EQ((*u.events[1].frame)[3][0], 2.0f);  // the second hand's frame
    }
    Update u;
    u.inventory.since_shot = {1.0f, 1.0f};
    // The clocks lie inside the window, so smoke is due and the missing callback is an error
    // instead of a skipped effect.
    u.host.shot_frame = nullptr;
    EXPECT_EQ(error_of([&] { u.run(0.0f); }), "Weapon update: no shot frame for the muzzle smoke");
}

TEST(WeaponUpdate, TheFireSoundStopsOnceTheHandHasRested) {
    Update u;
    u.input.rating = 128;  // no smoke
    u.inventory.fire_sound[1] = {kRifle, 1};
    // At exactly 0.5 s and with a step of 0 the sound goes on; the later step of 0.01 s takes the
    // clock to 0.51 and ends it.
    u.inventory.since_shot = {0.5f, 0.5f};
    u.run(0.0f);
    EXPECT_TRUE(u.events.empty());
    u.inventory.burst_left[1] = 0;
    u.run(0.01f);
    ASSERT_EQ(u.kinds(), (std::vector<std::int32_t>{16}));
    EXPECT_EQ(u.events[0].sound_name, "G_RIFLE_LOOP");
    EXPECT_EQ(u.events[0].value, 1);
    EXPECT_EQ(u.inventory.fire_sound[1].playing, 0);
    // The stop is announced once: with playing already 0, a further step adds no event.
    u.run(0.01f);
    EXPECT_EQ(u.events.size(), 1u);
    EXPECT_EQ(error_of([&] { stop_fire_sound(u.inventory, u.w.database, 2, u.events); }),
              "Weapon update: hand outside 0/1");
}

TEST(WeaponUpdate, TimersRunDownAndBurstsFollowUpFirst) {
    Update u;
    u.input.rating = 128;
    u.inventory.cooldown = {0.01f, 0.0f};
    u.inventory.spin_up = {0.01f, 0.0f};
    u.run(0.033f);
    // A positive cooldown may run below zero, here 0.01 - 0.033 = -0.023, while one at 0 is left
    // alone and spin_up is held at 0. The expected values repeat the same float arithmetic, which
    // is what makes an exact comparison possible.
    EXPECT_EQ(u.inventory.cooldown[0], 0.01f - 0.033f);
    EXPECT_EQ(u.inventory.cooldown[1], 0.0f);
    EXPECT_EQ(u.inventory.spin_up[0], 0.0f);
    EXPECT_EQ(u.inventory.since_shot[0], 10000.0f + 0.033f);

    // A burst whose target went away goes on at no target, keeping the
    // stored id and node; the follow-up runs before the timers.
    Update b;
    b.input.rating = 128;
    b.inventory.burst_left = {2, 0};
    b.inventory.burst_target = 0x100004;
    b.inventory.burst_target_id = 9;
    b.inventory.burst_target_node = 3;
    b.input.target_valid = [](std::uint64_t, std::int32_t) { return false; };
    b.run(0.02f);
    EXPECT_EQ(b.bullets_at, (std::vector<std::uint64_t>{0}));
    EXPECT_EQ(b.inventory.burst_left[0], 1);
    EXPECT_EQ(b.inventory.burst_target_id, 9);
    // The shot sets the clock to 0 and the cooldown to 0.1, then the timers apply the step,
    // leaving 0.02 s elapsed and 0.08 s to wait. With the timers first, these would read 0 and
    // 0.1.
    EXPECT_EQ(b.inventory.since_shot[0], 0.02f);
    EXPECT_EQ(b.inventory.cooldown[0], 0.1f - 0.02f);
    EXPECT_EQ(b.inventory.slots[2].loaded, 29);
    const WeaponEvent& notice = b.events[b.events.size() - 2];
    EXPECT_EQ(notice.kind, 10);
    EXPECT_EQ(notice.handle, 0u);
    EXPECT_EQ(notice.flag, 1);

    // One shot of the burst is left and the stored target was kept, so the next update needs the
    // check again.
    b.input.target_valid = nullptr;
    EXPECT_EQ(error_of([&] { b.run(0.1f); }),
              "Weapon update: no weak-handle check for the burst target");
}

TEST(WeaponUpdate, OnlyAPlayerAnnouncesItsInventoryLevel) {
    Update u;
    u.input.rating = 128;
    u.inventory.slots[4] = {0, kKit, 0, 0};  // not visible, not held
    u.inventory.inventory_level = -1;        // after an equip or holster
    u.run(0.0f);
    EXPECT_TRUE(u.events.empty());
    // The level stays at -1 while there is no player, so the announcement is still due when the
    // flag is set below.
    EXPECT_EQ(u.inventory.inventory_level, -1);

    u.host.player = 1;
    u.run(0.0f);
    ASSERT_EQ(u.kinds(), (std::vector<std::int32_t>{17}));
    // The hidden kit's level 7 is passed over, which leaves the rifle's 3. The next run finds the
    // level unchanged and stays silent.
    EXPECT_EQ(u.events[0].value, 3);
    u.run(0.0f);
    EXPECT_EQ(u.events.size(), 1u);

    u.inventory.active_slot = 4;  // the current slot counts while hidden
    u.run(0.0f);
    EXPECT_EQ(u.events.back().value, 7);

    u.input.player = 0;  // the input's flag wins over the host's
    // Leaving the kit would take the level from 7 back to 3, which a player would announce. The
    // host's flag is still 1, so the silence shows that the input's flag decides.
    u.inventory.active_slot = 6;
    u.run(0.0f);
    EXPECT_EQ(u.events.size(), 2u);

    Update empty;
    empty.inventory = WeaponInventory{};
    empty.inventory.inventory_level = -1;
    empty.input.player = 1;
    empty.run(0.0f);
    ASSERT_EQ(empty.kinds(), (std::vector<std::int32_t>{17}));
    // Without weapons the level is 0, which still differs from the reset value -1 and is therefore
    // announced.
    EXPECT_EQ(empty.events[0].value, 0);
}

TEST(WeaponUpdate, AHeldItemAndTheTorchNeedTheirHosts) {
    Update u;
    u.input.rating = 128;
    u.inventory.inventory_object_exists = 1;
    // An object in state 1 passes the time step on to update_notify; without that callback the
    // update fails instead of skipping the object.
    u.inventory.inventory_object.state = 1;
    std::vector<float> notified;
    u.input.update_notify = [&notified](float dt) { notified.push_back(dt); };
    u.run(0.25f);  // no torch held and none left over: a null torch is no error
    EXPECT_EQ(notified, (std::vector<float>{0.25f}));
    u.input.update_notify = nullptr;
    EXPECT_EQ(error_of([&] { u.run(0.25f); }),
              "Weapon update: the inventory object's states 1-3 (00264e10 / 00263890 / 00262e00) "
              "are not hosted");

    Update t;
    t.input.rating = 128;
    // The null torch host that did no harm above becomes an error as soon as the held weapon has
    // hold class 10.
    t.inventory.slots[2].weapon_id = kTorch;
    EXPECT_EQ(error_of([&] { t.run(0.1f); }),
              "Weapon update: the torch branch (00144330: the light 00373e70 and the flicker "
              "object) is not hosted");
}

TEST(WeaponUpdate, ATorchWithAFullPoolFlickersWithoutALight) {
    LevelLights lights;
    lights.point_pool.resize(1);
    // The pool's one entry already has an owner, so no light can be claimed; the flicker object is
    // created and positioned all the same.
    lights.point_pool[0].id = 1;
    std::vector<std::string> commands;
    TorchLightHost torch;
    torch.light_manager = &lights;
    torch.effect_id = [](std::int32_t) { return 3; };
    torch.random = [] { return 0u; };
    torch.hand_position = [] { return CombatPoint{0, 0, 1, 1}; };
    torch.actor_enabled = [] { return true; };
    torch.flicker_create = [&commands](std::int32_t) {
        commands.push_back("create");
        return 1u;
    };
    torch.flicker_start = [&commands](std::uint32_t) { commands.push_back("start"); };
    torch.emitter_attach = [&commands](std::uint32_t, std::int32_t) {
        commands.push_back("attach");
    };
    torch.flicker_intensity = [&commands](std::uint32_t, float) {
        commands.push_back("intensity");
    };
    torch.flicker_position = [&commands](std::uint32_t, const CombatPoint&) {
        commands.push_back("position");
    };
    torch.flicker_stop = [&commands](std::uint32_t) { commands.push_back("stop"); };
    torch.flicker_release = [&commands](std::uint32_t, float) { commands.push_back("release"); };

    Update u;
    u.input.rating = 128;
    u.input.torch = &torch;
    u.inventory.slots[2].weapon_id = kTorch;
    u.run(0.1f);
    EXPECT_EQ(commands,
              (std::vector<std::string>{"create", "start", "attach", "intensity", "position"}));
    EXPECT_FALSE(lights.lights_changed);

    // Once the entry is free, the next update claims it: a torch that is already burning keeps
    // trying for a light.
    lights.point_pool[0].id = kFreeLightOwner;
    u.run(0.1f);
    EXPECT_TRUE(lights.lights_changed);
    EXPECT_EQ(u.inventory.torch_light_claimed, 1);

    // Dead: the off step runs once, then nothing is asked any more.
    u.input.life_state = 3;
    // Both records are reset so that the checks below see the off step alone. The flag turns true
    // again because the torch held a claimed light.
    lights.lights_changed = false;
    commands.clear();
    u.run(0.1f);
    EXPECT_EQ(commands, (std::vector<std::string>{"stop", "release"}));
    EXPECT_TRUE(lights.lights_changed);
    // The torch is still in the held slot, but after the off step its host is not needed, so null
    // raises no error.
    u.input.torch = nullptr;
    u.run(0.1f);
    EXPECT_EQ(commands.size(), 2u);
}

}  // namespace weapon_update_test
