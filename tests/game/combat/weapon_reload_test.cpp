/*
 * Checks how a held weapon's clip is refilled and how an actor's reload action starts. Reload
 * builds a five-record database and an inventory whose held slot has an empty clip and three
 * rounds in reserve; the tests alter it, call reload_held_weapon and compare slots and notes.
 * Start replaces the actor's services with callbacks that log what they are asked, so a test sees
 * where start_actor_reload stops as well as the word it returns. The two halves share no state.
 */
#include "weapon_reload.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "error_text.h"
#include "weapon_records_fixture.h"

namespace weapon_reload_test {

using namespace tovik;
using tovik::test::error_of;

// Weapons 1 and 2 share ammunition type 9 with a 10-round clip; weapon 3
// shares it but is a thrown kind (byte 240 set); weapon 4 uses type 5.
struct Reload {
    test::WeaponRecords w{5};
    WeaponInventory inventory;
    std::vector<ReloadNote> notes;

    Reload() {
        for (int id = 1; id <= 4; ++id)
            w.i32(id, weapon_field::kClip, 10).i32(id, weapon_field::kAmmoType, id == 4 ? 5 : 9);
        w.u8(3, weapon_field::kHoldClass, 1).text(1, weapon_field::kName, "SILENCED_PISTOL");
        // Weapon 1 starts with 0 rounds loaded and 3 in reserve, so its 10-round clip is 7 short,
        // the amount the other slots have to supply.
        inventory.slots[2] = {1, 1, 0, 3};
        inventory.active_slot = 2;
    }
    void run(bool transfer_notes = true) {
        reload_held_weapon(inventory, w.database, transfer_notes, notes);
    }
};

ReloadNote given(std::int32_t weapon, std::uint8_t slot) {
    return {0, weapon, slot, ""};
}
// Carries slot 0 although the weapon is held in slot 2, and it has the weapon's name, which the
// notes about giving slots leave empty.
const ReloadNote kReloaded{1, 1, 0, "SILENCED_PISTOL"};

TEST(WeaponReload, AShortReserveIsToppedUpFromSlotsSharingTheAmmunition) {
    Reload r;
    r.inventory.slots[0] = {1, 3, 0, 50};  // a thrown kind never gives
    r.inventory.slots[3] = {1, 4, 0, 50};  // another ammunition type
    r.inventory.slots[4] = {0, 2, 0, 20};
    r.run();
    EXPECT_EQ(r.inventory.slots[2].loaded, 10);
    EXPECT_EQ(r.inventory.slots[2].reserve, 0);
    // Of the 10 missing rounds 3 come from the held reserve and 7 from here, so 20 - 7 = 13. The
    // slot's first field is 0, which does not stop it from giving.
    EXPECT_EQ(r.inventory.slots[4].reserve, 13);
    EXPECT_EQ(r.inventory.slots[0].reserve, 50);
    EXPECT_EQ(r.inventory.slots[3].reserve, 50);
    EXPECT_EQ(r.notes, (std::vector<ReloadNote>{given(2, 4), kReloaded}));

    Reload quiet;
    quiet.inventory.slots[4] = {0, 2, 0, 20};
    // Turning transfer notes off drops the entry for the giving slot; the note for the finished
    // reload stays.
    quiet.run(false);
    EXPECT_EQ(quiet.notes, (std::vector<ReloadNote>{kReloaded}));
}

TEST(WeaponReload, AnExactlyCoveringSlotIsEmptiedAndTheNextIsNotedButKeepsItsReserve) {
    Reload r;
    r.inventory.slots[0] = {1, 2, 0, 7};
    r.inventory.slots[5] = {1, 2, 0, 4};
    r.run();
    EXPECT_EQ(r.inventory.slots[0].reserve, 0);
    EXPECT_EQ(r.inventory.slots[5].reserve, 4);
    EXPECT_EQ(r.inventory.slots[2].loaded, 10);
    // Slot 0 covers the 7 missing rounds exactly, yet the walk still notes slot 5 without taking
    // from it. A giving note is therefore no proof that the slot's reserve changed.
    EXPECT_EQ(r.notes, (std::vector<ReloadNote>{given(2, 0), given(2, 5), kReloaded}));
    // Asking for 6 rounds of type 9 finds just the 4 in slot 5, and the result is the amount
    // collected, not the amount wanted.
    EXPECT_EQ(take_ammo_from_other_slots(r.inventory, r.w.database, 6, 9, false, r.notes), 4);
}

TEST(WeaponReload, EndlessReservesAndTheSecondHand) {
    Reload endless;
    endless.inventory.unlimited_ammo = 1;
    endless.inventory.slots[1] = {1, 2, 0, 20};
    endless.run();
    EXPECT_EQ(endless.inventory.slots[2].reserve, 3);   // never drops
    // The shortage is still counted against the reserve of 3, so 7 rounds leave this slot even
    // though the held reserve stays as it was.
    EXPECT_EQ(endless.inventory.slots[1].reserve, 13);  // others still give

    Reload dual;
    dual.inventory.slots[0] = {1, 1, 4, 30};
    dual.inventory.slots[1] = {1, 1, 2, 30};
    // Slots 0 and 1 hold the same weapon, so a single call has to fill both clips.
    dual.inventory.active_slot = 0;
    dual.run();
    EXPECT_EQ(dual.inventory.slots[0].loaded, 10);
    EXPECT_EQ(dual.inventory.slots[0].reserve, 24);
    EXPECT_EQ(dual.inventory.slots[1].loaded, 10);
    EXPECT_EQ(dual.inventory.slots[1].reserve, 24);
}

TEST(WeaponReload, NothingHeldAFullClipAndABadSlot) {
    Reload none;
    none.inventory.active_slot = kNoSlot;
    const WeaponInventory before = none.inventory;
    none.run();
    EXPECT_TRUE(none.notes.empty());
    EXPECT_EQ(none.inventory.slots[2].reserve, before.slots[2].reserve);

    Reload full;
    full.inventory.slots[2].loaded = 10;
    full.run();
    // A full clip still ends in the reload note, so that note does not mean that rounds were
    // moved.
    EXPECT_EQ(full.notes, (std::vector<ReloadNote>{kReloaded}));
    EXPECT_EQ(full.inventory.slots[2].loaded, 10);
    EXPECT_EQ(full.inventory.slots[2].reserve, 3);

    Reload bad;
    bad.inventory.active_slot = 8;
    // Slot 8 is an error, unlike kNoSlot, which returns quietly, and it is raised before anything
    // is noted.
    EXPECT_EQ(error_of([&] { bad.run(); }), "Weapon reload: held slot out of range");
    EXPECT_TRUE(bad.notes.empty());
}

// The callbacks capture this, so an instance has to stay where it was constructed: a copy would
// still read from and log into the original.
struct Start {
    std::vector<std::string> asked;
    std::uint8_t hold_class = 1;
    bool can = true;
    bool plays = true;
    ActorReloadHost host;
    ActorReloadState state{0, 0, 1, 0xABC};
    Start() {
        host.can_reload = [this] {
            asked.push_back("can");
            return can;
        };
        host.hold_class = [this] {
            asked.push_back("class");
            return hold_class;
        };
        host.play_one_shot = [this](const SecondaryClipName& clip, std::uint8_t channel,
                                    const SecondaryOneShot& shot) {
            asked.push_back(std::string(clip.data()) + " " + std::to_string(channel) + " " +
                            std::to_string(shot.code) + " " + std::to_string(shot.owner));
            return plays;
        };
        host.perform_reload = [this] { asked.push_back("reload"); };
    }
    std::uint32_t run() { return start_actor_reload(state, host); }
};

// The word grows with each step passed: 1 is an early refusal, 0 a no from can_reload and 0x100 a
// yes. 0x10000 is added once a clip is chosen and 0x1000000 once it plays and the reload is
// performed, so the pistol gets 0x1010100.
TEST(ActorReload, TheOutcomeWordSaysHowFarTheStartGot) {
    Start refused;
    refused.host = ActorReloadHost{};  // nothing is asked of it
    refused.state.action_state = 26;
    EXPECT_EQ(refused.run(), 1u);
    refused.state.action_state = 25;
    refused.state.action_flags = 0x10;
    EXPECT_EQ(refused.run(), 1u);

    Start cannot;
    cannot.can = false;
    EXPECT_EQ(cannot.run(), 0u);
    EXPECT_EQ(cannot.asked, (std::vector<std::string>{"can"}));

    Start pistol;
    pistol.hold_class = 2;  // asked for 1, 3, then 2
    EXPECT_EQ(pistol.run(), 0x1010100u);
    EXPECT_EQ(pistol.asked,
              (std::vector<std::string>{"can", "class", "class", "class",
                                        "DATA_ID_RifleChangeMagazine_Right 1 1 2748", "reload"}));

    Start knife;
    knife.hold_class = 0;
    EXPECT_EQ(knife.run(), 0x100u);
    // Hold class 0 matches no clip: six more entries follow "can", and the word stops at 0x100.
    EXPECT_EQ(knife.asked.size(), 7u);

    Start busy;
    busy.state.may_animate = 0;
    EXPECT_EQ(busy.run(), 0x100u);

    Start blocked;
    blocked.plays = false;
    // The clip was chosen but did not play, so perform_reload is not reached and the clip's entry
    // stays last in the log.
    EXPECT_EQ(blocked.run(), 0x10100u);
    EXPECT_EQ(blocked.asked.back().substr(0, 4), "DATA");

    struct Case {
        std::function<void(ActorReloadHost&)> change;
        const char* message;
    };
    for (const Case& c : std::vector<Case>{{[](ActorReloadHost& h) { h.can_reload = nullptr; },
                                            "Actor reload: 00143560 is not hosted"},
                                           {[](ActorReloadHost& h) { h.hold_class = nullptr; },
                                            "Actor reload: 00143510 is not hosted"},
                                           {[](ActorReloadHost& h) { h.play_one_shot = nullptr; },
                                            "Actor reload: 001cae20 is not hosted"},
                                           {[](ActorReloadHost& h) { h.perform_reload = nullptr; },
                                            "Actor reload: 0013fb90 is not hosted"}}) {
        // The default answers pass each step, so even the last callback, perform_reload, is
        // reached and its absence reported.
        Start s;
        c.change(s.host);
        EXPECT_EQ(error_of([&] { s.run(); }), c.message);
    }
}

}  // namespace weapon_reload_test
