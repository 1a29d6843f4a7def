/*
 * Drives one partner's life cycle through fake host callbacks: activation, loadout, state logging,
 * death, fade, respawn and the rejoin that follows a distant landing. A rig holds the state
 * objects that a step works on, and its callbacks append to one ordered call list, so a test
 * checks three things together: the log text, the sequence of host calls and the state left
 * behind. Some tests go through the per-frame entry, which returns a phase, while others call a
 * single stage directly and so keep the frame number fixed. Log text accumulates until it is
 * drained, so each check covers what was printed since the previous drain.
 */
#include "coop_partner_life.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "coop_fixture.h"
#include "error_text.h"
#include "partner_shield.h"
#include "weapon_records_fixture.h"

namespace coop_partner_life_test {
namespace {

using tovik::CoopLifePhase;
using tovik::CoopPoint;
using tovik::test::coop_graph;
using tovik::test::coop_nav;
using tovik::test::error_of;
namespace wf = tovik::weapon_field;

// The id is what the log prints, while routing calls use the node's index in the graph. A node
// with id 905 at index 0 is logged as "node 905" and routed to as 0.
tovik::test::CoopNodeSpec life_node(float x, float y, std::uint32_t id) {
    auto spec = coop_nav(x, y, 0, 0);
    spec.id = id;
    return spec;
}

// Items 1 pistol (hip), 2 smg (hip), 3 rifle (back).
tovik::test::WeaponRecords life_weapons() {
    // Four records give valid ids 0 to 3, so item 1 uses record 1 and record 0 stays unfilled.
    tovik::test::WeaponRecords records{4};
    // The three guns share kind, clip size, clip count and rate, and differ in class, damage and
    // name. Clip 15 with 3 clips matches the 15 loaded and 45 reserve rounds that the rig's give()
    // hands out.
    const auto gun = [&](std::int32_t id, std::uint8_t cls, std::int32_t damage, const char* name) {
        records.u8(id, wf::kClass, cls).u8(id, wf::kItemKind, 1).i32(id, wf::kDamageMid, damage);
        records.i32(id, wf::kClip, 15).i32(id, 96, 15).text(id, wf::kDisplayKey, name, 32);
        records.i32(id, wf::kClips, 3).f32(id, wf::kRate, 1.0f);
    };
    gun(1, 3, 40, "pistol");
    gun(2, 3, 50, "smg");
    gun(3, 2, 70, "rifle");
    return records;
}

// One partner with a recording actor and controller, the player at the
// origin facing +y and its checkpoint at (0, 100, 0).
struct LifeRig {
    // Both nodes lie far from the usual landing spots: from (3.5, 0) the nearer one is about 56
    // off, and from (3.5, 100) about 40. A test that wants a landing on a node has to swap the
    // graph.
    tovik::NpcNodeGraph graph = coop_graph({life_node(60, 0, 960), life_node(0, 140, 914)});
    tovik::test::WeaponRecords weapons = life_weapons();
    tovik::CoopPartnerLifeHost host;
    tovik::CoopLoadoutSource source;
    tovik::CoopPartnerLife life;
    tovik::CoopPartnerLoadout loadout;
    tovik::CoopPartnerOrders orders;
    tovik::CoopCombatState combat;
    tovik::CoopPartnerHold hold;
    tovik::CoopFollowState follow;
    std::optional<CoopPoint> follow_point;
    // This and the pending node start out set, so that a respawn which forgets to clear them is
    // noticed. The respawn test expects false and -1.
    bool point_route_pending = true;
    std::int32_t pending_move_node = 4;
    tovik::CoopBoxTrip box_trip;
    tovik::CoopCatchUpState catch_up;
    tovik::CoopRejoinState rejoin;
    std::optional<tovik::PartnerCommand> command;
    bool buddy_latch = false;
    std::ostringstream out;
    std::vector<std::string> calls;

    // The actor.
    CoopPoint position{20, 0, 0, 1};
    std::array<float, 4> rotation{0, 0, 0, 1};
    std::int32_t life_state = 0;
    std::uint32_t word1 = 0, word3 = 0, word5 = 0;
    std::int32_t mode = 0;
    // False imitates a parented root: the teleport reports failure and the position stays as it
    // was.
    bool writes = true;
    bool ready = true;
    tovik::WeaponInventory inventory;
    std::int32_t ai = 7;
    std::uint32_t frame = 1;
    // Half a second per frame lets a fade of 1.0 s finish within a few steps.
    float frame_time = 0.5f;

    // The callbacks capture this, so they read the rig's fields when called and a test may change
    // a field between steps. For the same reason a rig must not be copied or moved, since the
    // callbacks would still point at the old object.
    LifeRig() {
        source.database = &weapons.database;
        source.combat_session = true;
        host.activate_world_actor = [this] { calls.push_back("activate actor"); };
        host.root = [this] { return tovik::CoopRootTransform{rotation, position}; };
        host.position = [this] { return position; };
        host.life_state = [this] { return life_state; };
        host.status_word = [this](int w) { return w == 1 ? word1 : w == 3 ? word3 : word5; };
        host.physical_mode = [this] { return mode; };
        host.enabled = [] { return true; };
        host.present = [] { return true; };
        // The call is recorded before the write is tried, so a failed placement still shows up in
        // the call list.
        host.teleport = [this](const tovik::CoopRotationRows&, const CoopPoint& at) {
            calls.push_back("teleport");
            if (writes) position = at;
            return writes;
        };
        host.set_checkpoint = [this](const tovik::CoopRotationRows&, const CoopPoint& at,
                                     const std::string& name) {
            std::ostringstream call;
            call << "checkpoint " << name << " (" << at[0] << ", " << at[1] << ")";
            calls.push_back(call.str());
            checkpoint = at;
        };
        // The fake revive moves the partner to the last checkpoint stored, so the checkpoint has
        // to be set before the revive. In the other order the partner would come back at the old
        // spot. It also clears the death bit, which ends the dead state for later steps.
        host.revive_at_checkpoint = [this] {
            calls.push_back("revive");
            position = checkpoint;
            life_state = 0;
            word1 = 0;
        };
        host.deactivate = [this] { calls.push_back("deactivate"); };
        host.activate = [this] { calls.push_back("activate"); };
        host.restore_health = [this] { calls.push_back("restore health"); };
        host.health_and_armour = [] { return std::array<float, 2>{100, 50}; };
        host.player_root = [] { return tovik::CoopRootTransform{}; };
        // Four rows of four: the first three are identity axes and the last is the position (0,
        // 100, 0). A landing 3.5 to the side of it is therefore (3.5, 100, 0).
        host.player_checkpoint = [] {
            return std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 100, 0, 1};
        };
        host.earlier_partners = [] { return std::vector<CoopPoint>{}; };
        // A segment counts as blocked when both ends share x and y, that is, when it is vertical.
        // Ground probes then find a floor, while sideways checks pass unless a test replaces this
        // callback.
        host.segment_blocked = [](const CoopPoint& a, const CoopPoint& b) {
            return a[0] == b[0] && a[1] == b[1];  // floors, no walls
        };
        host.has_controller = [] { return true; };
        host.controller_ready = [this] { return ready; };
        host.link_code = [] { return 6; };
        host.set_hold_fire = [this](bool on) { calls.push_back(on ? "hold fire" : "may fire"); };
        host.stop_movement = [this] { calls.push_back("StopMovement"); };
        host.route_to_node = [this](std::int32_t n) { calls.push_back("route to " + std::to_string(n)); };
        host.reset_path_distance = [this] { calls.push_back("reset path distance"); };
        host.clear_path_event = [this] { calls.push_back("clear path event"); };
        host.resume_ai_targeting = [this] { calls.push_back("ResumeAITargeting"); };
        host.clear_pending_target = [this] { calls.push_back("clear pending target"); };
        host.ai_mode = [this] { return ai; };
        host.set_ai_mode = [this](std::int32_t m) { calls.push_back("AI mode " + std::to_string(m)); };
        host.forget_npcs = [] { return 2; };
        // Both add callbacks fill the inventory in the same way and differ in the text they
        // record. That text is how a test tells a loadout, which adds loaded weapons, from a
        // re-arm after a revive.
        host.add_weapon_loaded = [this](std::int32_t i) {
            calls.push_back("AddWeapon loaded " + std::to_string(i));
            give(i);
        };
        host.add_weapon = [this](std::int32_t i) {
            calls.push_back("AddWeapon " + std::to_string(i));
            give(i);
        };
        host.draw_weapon = [this](std::int32_t i) { calls.push_back("DrawWeapon " + std::to_string(i)); };
        // Only the id is reset. The round counts stay in the slot until give() overwrites them.
        host.remove_weapon = [this](std::int32_t i) {
            calls.push_back("RemoveWeapon " + std::to_string(i));
            for (auto& slot : inventory.slots) {
                if (slot.weapon_id == i) slot.weapon_id = -1;
            }
        };
        host.inventory = [this] { return &inventory; };
        // The roster names items 1 and 3 whatever the inventory holds, so the record items can be
        // told apart from the carried ones.
        host.roster_items = [] { return std::optional<std::array<std::uint32_t, 2>>({{0x1, 0x3}}); };
        host.clear_pending_crumbs = [this](const std::string& why) { calls.push_back("crumbs: " + why); };
        host.cancel_pickup_trip = [this] { calls.push_back("cancel pickup"); };
        host.clear_step_markers = [this] { calls.push_back("clear markers"); };
        // Marks every slot empty with -1, the value below zero that give() looks for. Without
        // this, a slot's default id would decide whether it is free.
        for (auto& slot : inventory.slots) slot.weapon_id = -1;
    }
    // Written by set_checkpoint and read by the fake revive. It is declared after the constructor,
    // which is fine because the callbacks touch it only when they run.
    CoopPoint checkpoint{0, 0, 0, 1};
    bool shield = false;
    static constexpr std::uint64_t kActor = 41;

    // Takes the first free slot and does nothing when all are taken. After item 1 is removed from
    // slot 0, adding 3 and then 2 fills slots 0 and 1.
    void give(std::int32_t item) {
        for (auto& slot : inventory.slots) {
            if (slot.weapon_id < 0) {
                slot.weapon_id = item;
                slot.loaded = 15;
                slot.reserve = 45;
                return;
            }
        }
    }
    // Bundles the rig's members by position, so the order must match the step type's fields. The
    // state objects have to be the rig's own rather than copies, because the tests read life,
    // orders and combat from the rig after the step has run.
    tovik::CoopPartnerLifeStep step() {
        return {host,     graph,  frame,  frame_time, 7,  kActor, 0,  3.0f,   shield,
                source,   life,   loadout, orders,    combat,
                {hold, follow, follow_point, point_route_pending, pending_move_node},
                box_trip, catch_up, rejoin, command, buddy_latch, 7, out};
    }
    // Runs one frame and then advances the counter, so the first call of a new rig is frame 1 and
    // the next is frame 2. Tests that call a stage directly through step() do not advance it.
    CoopLifePhase run(const tovik::CoopDropRequest& drop = {}) {
        const CoopLifePhase phase = tovik::coop_partner_life_step(step(), drop);
        ++frame;
        return phase;
    }
    // Returns the text printed so far and empties the stream, so that the next check sees new
    // lines only.
    std::string take() {
        const std::string text = out.str();
        out.str("");
        return text;
    }
};

// The first step activates the partner, applies the loadout and orders it to hold fire, all in
// frame 5. The second step must be live and silent, which shows that neither the activation nor
// the loadout is repeated.
TEST(CoopPartnerLife, ActivationIsTheWholeFirstFrame) {
    LifeRig rig;
    rig.frame = 5;
    EXPECT_EQ(rig.run(), CoopLifePhase::activated);
    EXPECT_EQ(rig.take(),
              "Coop partner (port-only): 7 activated in agent slot 1 at frame 5\n"
              "Coop partner (port-only) partner_loadout record at the level start: the record's "
              "items stay\n");
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"activate actor", "hold fire"}));
    EXPECT_TRUE(rig.life.active);
    EXPECT_EQ(rig.run(), CoopLifePhase::live);
    EXPECT_EQ(rig.take(), "");
}

TEST(CoopPartnerLife, StateLinesOnChangesAndEverySixtyFrames) {
    LifeRig rig;
    // Marking the partner active by hand skips the activation frame, so its lines and calls do not
    // mix with what is tested.
    rig.life.active = true;
    // Frame 60 is a multiple of sixty, so the periodic position line appears together with the
    // three change lines. At frame 61 the same values are neither due nor changed, and nothing is
    // printed.
    rig.frame = 60;
    rig.mode = 3;
    rig.word5 = 8;
    rig.word3 = 2;
    tovik::coop_partner_state_logs(rig.step());
    EXPECT_EQ(rig.take(),
              "Coop partner (port-only) at frame 60: partner (20, 0, 0), player (0, 0, 0)\n"
              "Coop partner (port-only) physical mode 3 (was 0) at frame 60: partner (20, 0, 0), 20 "
              "from the player\n"
              "Coop partner (port-only) action 8 (was 0) at frame 60: partner (20, 0, 0), +114 6\n"
              "Coop partner (port-only) crouch bit 1 at frame 60: partner (20, 0, 0), +114 6\n");
    rig.frame = 61;
    tovik::coop_partner_state_logs(rig.step());
    EXPECT_EQ(rig.take(), "");
}

TEST(CoopPartnerLife, TheDropRaisesThePartnerKeepingItsHeading) {
    LifeRig rig;
    rig.life.active = true;
    rig.frame = 9;
    // The request carries its own frame number and acts only when that equals the current one. At
    // frame 9 the partner rises from z 0 to 26. The run then moves on to frame 10, where the same
    // request is ignored.
    rig.run({9, true});
    EXPECT_EQ(rig.take(),
              "Coop partner drop (port-only diagnostic) at frame 9: partner placed 26 above (20, 0, "
              "26)\n");
    rig.run({9, true});  // another frame: no drop
    EXPECT_EQ(rig.take(), "");
    // With the root refusing writes, a drop that is due must end in an error instead of logging a
    // placement that did not happen.
    rig.writes = false;
    rig.frame = 20;
    EXPECT_EQ(error_of([&] { rig.run({20, true}); }),
              "--coop-partner-drop: the partner's root is parented (001bc4b0 writes nothing)");
}

// Runs the same starting inventory, item 1 in slot 0 and item 9 in slot 6, through each loadout
// mode. An Accept is pending in each case, and applying the loadout must use it up even when the
// mode changes nothing.
TEST(CoopPartnerLife, LoadoutByMode) {
    tovik::EquipmentLoadoutSelection accepted;
    // The -1 entries are empty places and must produce no calls. Items 3 and 2 are added in that
    // order, and then the hand item 3 is drawn.
    accepted.items = {-1, 3, 2, -1, -1};
    accepted.hand = 3;
    struct Case {
        const char* name;
        std::uint8_t mode;
        bool accepted;
        std::vector<std::string> calls;
        // Compared with the beginning of the output only, so a case can give the whole line or
        // stop where the details start.
        std::string line_start;
    };
    const Case cases[] = {
        {"record keeps the items", tovik::kCoopLoadoutRecord, true, {},
         "Coop partner (port-only) partner_loadout record at the level start: the record's items "
         "stay\n"},
        {"copy before the Accept waits", tovik::kCoopLoadoutCopy, false, {},
         "Coop partner (port-only) partner_loadout copy at the level start: no accepted player "
         "loadout yet; the record's items stay until the Accept\n"},
        {"copy takes the accepted selection", tovik::kCoopLoadoutCopy, true,
         {"RemoveWeapon 1", "AddWeapon loaded 3", "AddWeapon loaded 2", "DrawWeapon 3"},
         "Coop partner (port-only) partner_loadout copy at the level start (frame 1): RemoveWeapon "
         "1; "},
        {"auto chooses from the pool", tovik::kCoopLoadoutAuto, false,
         {"RemoveWeapon 1"},
         "Coop partner (port-only) partner_loadout auto at the level start (frame 1): RemoveWeapon "
         "1; "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LifeRig rig;
        rig.give(1);
        rig.inventory.slots[6].weapon_id = 9;  // never emptied, but listed
        rig.source.mode = c.mode;
        rig.source.mode_name = c.mode == 0 ? "auto" : c.mode == 1 ? "copy" : "record";
        if (c.accepted) rig.source.accepted = accepted;
        rig.source.pool = std::vector<std::int32_t>{1, 2, 3};
        rig.life.loadout_accept_pending = true;
        tovik::apply_partner_loadout(rig.step(), "the level start");
        EXPECT_FALSE(rig.life.loadout_accept_pending);
        const std::string line = rig.take();
        EXPECT_EQ(line.substr(0, c.line_start.size()), c.line_start);
        // The automatic choice is left open. The test asks only that the old weapon goes first and
        // that at least one more call follows.
        if (c.mode == tovik::kCoopLoadoutAuto) {
            ASSERT_GE(rig.calls.size(), 2u);
            EXPECT_EQ(rig.calls.front(), "RemoveWeapon 1");
        } else {
            EXPECT_EQ(rig.calls, c.calls);
        }
        // Only the copy case lists more than one call, so this checks its inventory text. Items 3
        // and 2 show the 15/45 rounds from give(), while slot 6 shows 0/0 because its id was set
        // by hand. The fake draw records a call without changing the active slot, so the current
        // slot is not that of item 3.
        if (c.calls.size() > 1) {
            EXPECT_NE(line.find("; inventory [slot 0 item 3 15/45] [slot 1 item 2 15/45] [slot 6 "
                                "item 9 0/0] current 6\n"),
                      std::string::npos)
                << line;
        }
    }
}

// The rig sets no pool by default. Automatic mode has nothing to choose from then and must fail
// with a message rather than leave the partner as it is.
TEST(CoopPartnerLife, AutoWithoutThePoolIsAnError) {
    LifeRig rig;
    rig.source.mode = tovik::kCoopLoadoutAuto;
    EXPECT_EQ(error_of([&] { tovik::apply_partner_loadout(rig.step(), "the level start"); }),
              "--coop-partner: partner_loadout auto without the loadout pool (00332ac0)");
}

TEST(CoopPartnerLife, APartnerNotReadyIsServedOnALaterAsk) {
    LifeRig rig;
    rig.source.mode = tovik::kCoopLoadoutCopy;
    rig.source.mode_name = "copy";
    rig.ready = false;
    rig.life.active = true;
    // An Accept is a one-time request. The step reports the loadout phase and consumes it even
    // though the partner is not ready, so the test has to raise it again before the second try.
    rig.life.loadout_accept_pending = true;
    // Not ready: skipped silently, and the Accept is spent.
    EXPECT_EQ(rig.run(), CoopLifePhase::loadout);
    EXPECT_EQ(rig.take(), "");
    EXPECT_TRUE(rig.calls.empty());
    // The player's next Accept finds it ready.
    rig.ready = true;
    rig.source.accepted = tovik::EquipmentLoadoutSelection{{-1, 3, -1, -1, -1}, 2, -1, false};
    rig.life.loadout_accept_pending = true;
    EXPECT_EQ(rig.run(), CoopLifePhase::loadout);
    const std::string served = rig.take();
    EXPECT_NE(served.find("partner_loadout copy at the player's loadout Accept (frame 2)"),
              std::string::npos)
        << served;
    // In auto or record the Accept changes nothing here.
    LifeRig record;
    record.life.active = true;
    record.life.loadout_accept_pending = true;
    // The default mode is record, where an Accept asks for no work. The step goes on to the live
    // phase instead of stopping at the loadout.
    EXPECT_EQ(record.run(), CoopLifePhase::live);
}

// The noted weapons come from the roster and the held item from the inventory. Item 3 is therefore
// remembered although the partner carries only item 1.
TEST(CoopPartnerLife, RecordItemsAreNotedAtTheSetUp) {
    LifeRig rig;
    rig.give(1);
    rig.inventory.active_slot = 0;
    tovik::coop_note_record_items(rig.step());
    EXPECT_EQ(rig.take(), "Coop partner (port-only): record items 1 3, held slot 0 item 1\n");
    EXPECT_TRUE(rig.loadout.record_present);
    EXPECT_EQ(rig.loadout.record_weapons, (std::array<std::int32_t, 2>{1, 3}));
    // A roster lookup without a result is an error, because a re-arm after a revive depends on
    // these items.
    rig.host.roster_items = [] { return std::optional<std::array<std::uint32_t, 2>>(); };
    EXPECT_EQ(error_of([&] { tovik::coop_note_record_items(rig.step()); }),
              "Combat: no roster entry for a population record");
}

// Follows one death from start to finish. Life state 2 gives the down line, the top bit of status
// word 1 marks the end of dying, the fade starts one frame later, and the respawn comes from the
// partner's own poll without a request from outside.
TEST(CoopPartnerLife, DownFadeAndItsOwnRespawnPoll) {
    LifeRig rig;
    rig.life.active = true;
    rig.frame = 100;
    rig.life_state = 2;
    EXPECT_EQ(rig.run(), CoopLifePhase::down);
    EXPECT_EQ(rig.take(),
              "Coop partner (port-only) down at frame 100 (life state 2) at (20, 0, 0): it respawns "
              "at its checkpoint after its own death fade, or beside the player at the player's "
              "revive\n");
    rig.run();  // dying, no death bit yet: nothing
    EXPECT_EQ(rig.take(), "");
    rig.life_state = 3;
    // Dying ends with this bit. The frame before, with the bit still clear, printed nothing.
    rig.word1 = 0x80000000u;
    rig.run();  // 102
    EXPECT_EQ(rig.take(), "Coop partner (port-only) dead state at frame 102: CAS code 16 sent to its component\n");
    rig.run();  // 103: the fade starts and is polled at once
    EXPECT_EQ(rig.take(),
              "Coop partner (port-only) fade-out at frame 103 (00176d30: its own 0025e6e0(fader, 2, "
              "1.0) and respawn poll 00177c60)\n");
    EXPECT_EQ(rig.life.death_state, 2);
    // The fade of 1.0 s ends after three steps of 0.5 s; the poll answers at
    // its next interval after that.
    int frames = 0;
    // The limit of 20 frames keeps a machine that never leaves state 2 from hanging the test. The
    // check after the loop then reports it.
    while (rig.life.death_state == 2 && frames < 20) {
        rig.run();
        ++frames;
    }
    EXPECT_EQ(rig.life.death_state, 3);
    EXPECT_EQ(rig.take(), "");
    // Drops the calls made during death and fade, so that front() and at(1) below are the first
    // calls of the respawn itself.
    rig.calls.clear();
    const std::uint32_t respawn_frame = rig.frame;
    rig.run();
    const std::string line = rig.take();
    // The landing spot (3.5, 100, 0) is the square root of 3.5² + 100², or 100.061, from the
    // player at the origin. That is over 30, so a pending rejoin is logged as well. The two freed
    // records are the fixed answer of the rig's forget_npcs.
    EXPECT_EQ(line,
              "Coop partner (port-only) respawn 1 at frame " + std::to_string(respawn_frame) +
                  " (its own respawn poll: MSGGAME_RESPAWN (00177c60)): revived (001898f0) beside "
                  "the player's checkpoint (3.5, 100, 0; the player's checkpoint 0, 100, 0) now at "
                  "(3.5, 100, 0), 100.061 from the player, health 100, armor 50, re-armed with its "
                  "record items, active, 2 "
                  "perception records freed, driver state cleared, fire held\n"
                  "Coop partner (port-only) rejoin pending at frame " +
                  std::to_string(respawn_frame) + ": respawned 100.061 from the player (over 30)\n");
    EXPECT_FALSE(rig.life.down);
    EXPECT_EQ(rig.life.death_state, 0);
    EXPECT_TRUE(rig.rejoin.due);
    EXPECT_TRUE(rig.hold.holding);
    EXPECT_EQ(rig.pending_move_node, -1);
    EXPECT_FALSE(rig.point_route_pending);
    EXPECT_EQ(rig.calls.front(), "checkpoint Checkpoint (3.5, 100)");
    EXPECT_EQ(rig.calls.at(1), "revive");
    // The nearest Nav node is 40 off: the path progress is reset instead.
    EXPECT_EQ(rig.calls.back(), "reset path distance");
}

// Only one request can wait. The second ask prints nothing but replaces both the reason and the
// landing choice, so the partner ends beside the player at (3.5, 0, 0) and not at the checkpoint
// asked for first.
TEST(CoopRespawnPartner, AskedTwiceWhileDyingWaitsOnceAndRunsWithTheSecondReason) {
    LifeRig rig;
    rig.life.active = true;
    rig.life.down = true;
    rig.life_state = 2;
    tovik::coop_respawn_partner(rig.step(), "first", false);
    tovik::coop_respawn_partner(rig.step(), "the player revived at its checkpoint", true);
    EXPECT_EQ(rig.take(),
              "Coop partner (port-only) respawn at frame 1 (first) waits until its death ends "
              "(action 0x1f)\n");
    EXPECT_TRUE(rig.life.request.pending);
    rig.run();  // the death bit still clear: the machine waits
    EXPECT_EQ(rig.take(), "");
    rig.word1 = 0x80000000u;
    // The first run has moved the counter from 1 to 2, so the delayed respawn is logged at frame
    // 2. At 3.5 from the player it needs no rejoin.
    rig.run();
    const std::string line = rig.take();
    EXPECT_EQ(line.rfind("Coop partner (port-only) respawn 1 at frame 2 (the player revived at its "
                         "checkpoint): revived (001898f0) beside the player (3.5, 0, 0; the player 0, "
                         "0, 0) now at (3.5, 0, 0), 3.5 from the player",
                         0),
              0u)
        << line;
    EXPECT_FALSE(rig.life.request.pending);
    EXPECT_FALSE(rig.rejoin.due);
}

// Covers the choice of place and the re-arm. A node close to the player is preferred, then a spot
// 3.5 to the side, and the player's own place is shared when each way is blocked. With beside
// false the same search starts from the checkpoint, 100 away, which makes a rejoin due.
TEST(CoopRespawnPartner, WhereItLandsAndWhatItGets) {
    struct Case {
        const char* name;
        std::function<void(LifeRig&)> set_up;
        bool beside;
        std::string where;
        std::string suffix;
        std::string last_call;
        bool rejoin;
    };
    const Case cases[] = {
        {"a node beside the player", [](LifeRig& r) { r.graph = coop_graph({life_node(0, 5, 905)}); },
         true, "at node 905 (0, 5, 0; the player 0, 0, 0)", "", "route to 0", false},
        {"walled in: the player's own spot",
         [](LifeRig& r) { r.host.segment_blocked = [](const CoopPoint&, const CoopPoint&) { return true; }; },
         true, "on the player's place (shared) (0, 0, 0;", "", "reset path distance", false},
        {"walled in at the checkpoint",
         [](LifeRig& r) { r.host.segment_blocked = [](const CoopPoint&, const CoopPoint&) { return true; }; },
         false, "on the player's checkpoint (shared) (0, 100, 0;", "", "reset path distance", true},
        {"revived empty-handed with record weapons",
         [](LifeRig& r) {
             r.life_state = 3;
             r.word1 = 0x80000000u;
             r.loadout.record_weapons = {3, -1};
         },
         true, "beside the player (3.5, 0, 0;", ", re-armed with its record items", "reset path distance",
         false},
        {"revived still armed: no re-arm",
         [](LifeRig& r) {
             r.life_state = 3;
             r.word1 = 0x80000000u;
             r.loadout.record_weapons = {3, -1};
             r.inventory.slots[7].weapon_id = 2;
         },
         true, "beside the player (3.5, 0, 0;", "", "reset path distance", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LifeRig rig;
        rig.life.active = true;
        c.set_up(rig);
        tovik::coop_respawn_partner(rig.step(), "test", c.beside);
        const std::string line = rig.take();
        EXPECT_NE(line.find(c.where), std::string::npos) << line;
        // Only whether the suffix is empty matters here. The first three cases place a living
        // partner, which gets no weapons although its inventory is empty; a re-arm needs a revive
        // with empty hands.
        EXPECT_EQ(line.find(", re-armed") != std::string::npos, !c.suffix.empty()) << line;
        // The last call shows how the route was left: a node near the landing is routed to by
        // index, otherwise the path progress is reset.
        EXPECT_EQ(rig.calls.back(), c.last_call);
        EXPECT_EQ(rig.rejoin.due, c.rejoin);
    }
    // The re-arm gives and draws the first record weapon.
    LifeRig rearm;
    rearm.life.active = true;
    rearm.life_state = 3;
    rearm.word1 = 0x80000000u;
    // The first entry is empty, so the re-arm has to skip it and take item 3 from the second. The
    // draw must come directly after the add.
    rearm.loadout.record_weapons = {-1, 3};
    tovik::coop_respawn_partner(rearm.step(), "test", true);
    const auto add = std::find(rearm.calls.begin(), rearm.calls.end(), "AddWeapon 3");
    ASSERT_NE(add, rearm.calls.end());
    EXPECT_EQ(*(add + 1), "DrawWeapon 3");
}

TEST(CoopRespawnPartner, ALivingPartnerIsPlacedAndItsStepStateCleared) {
    // The shield sets are shared by the whole process and keyed by actor, and every rig uses actor
    // 41. Clearing them before and after keeps this test independent of the others.
    tovik::clear_partner_shields();
    tovik::set_partner_shield(LifeRig::kActor, true);
    tovik::set_partner_shield_exclusion(LifeRig::kActor, true);
    LifeRig rig;
    // The values set from here on are deliberately not defaults. The respawn must clear what
    // belongs to the current action, such as target, move order, fighting and tracking, and keep
    // the role and the running counts 4 and 2.
    rig.life.active = true;
    rig.orders.role = tovik::kCoopRoleHold;
    rig.orders.attack_target = 0x99;
    rig.orders.move_order = 2;
    rig.buddy_latch = true;
    rig.combat.engagement_count = 4;
    rig.combat.fighting = true;
    rig.catch_up.count = 2;
    rig.catch_up.tracking = true;
    tovik::coop_respawn_partner(rig.step(), "test", true);
    EXPECT_NE(rig.take().find("placed (001bc4b0 mode 2) beside the player (3.5, 0, 0;"),
              std::string::npos);
    // The order is part of the check. The checkpoint is stored before the teleport, movement is
    // stopped before the path event is cleared, and the path distance is reset last, after the
    // fire hold.
    const std::vector<std::string> expected{
        "checkpoint Checkpoint (3.5, 0)", "teleport", "restore health", "StopMovement",
        "crumbs: the partner respawned", "clear path event", "cancel pickup", "ResumeAITargeting",
        "AI mode 7", "clear markers", "hold fire",
        "reset path distance"};
    EXPECT_EQ(rig.calls, expected);
    EXPECT_EQ(rig.orders.role, tovik::kCoopRoleHold);
    EXPECT_EQ(rig.orders.move_order, 0);
    EXPECT_EQ(rig.orders.attack_target, 0u);
    // The role survives the respawn, so a hold order is put in the command slot for the partner to
    // take up its role again.
    ASSERT_TRUE(rig.command.has_value());
    EXPECT_EQ(rig.command->order, tovik::kCoopOrderHold);
    EXPECT_FALSE(rig.buddy_latch);
    EXPECT_EQ(rig.combat.engagement_count, 4);
    EXPECT_FALSE(rig.combat.fighting);
    EXPECT_EQ(rig.catch_up.count, 2);
    EXPECT_FALSE(rig.catch_up.tracking);
    EXPECT_EQ(rig.life.respawns, 1);
    EXPECT_FALSE(tovik::is_partner_shield_member(LifeRig::kActor));

    // With --partner-stealth the respawn puts it back into the shield,
    // out of the exclusion set.
    LifeRig stealthy;
    stealthy.life.active = true;
    stealthy.shield = true;
    // The actor starts in the exclusion set, so being shielded afterwards needs both steps:
    // joining the shield and leaving the exclusion.
    tovik::set_partner_shield_exclusion(LifeRig::kActor, true);
    tovik::coop_respawn_partner(stealthy.step(), "test", true);
    EXPECT_TRUE(tovik::is_partner_shielded(LifeRig::kActor));
    tovik::clear_partner_shields();

    LifeRig parented;
    parented.life.active = true;
    parented.writes = false;
    EXPECT_EQ(error_of([&] { tovik::coop_respawn_partner(parented.step(), "test", true); }),
              "--coop-partner: the partner's root is parented at its respawn (001bc4b0 writes "
              "nothing)");
    // Not yet active: nothing at all.
    LifeRig fresh;
    tovik::coop_respawn_partner(fresh.step(), "test", true);
    EXPECT_TRUE(fresh.calls.empty());
}

// The limit itself does not count: at exactly 30 no rejoin is due, at 31 it is.
TEST(CoopRespawnPartner, TheRejoinIsPendingOnlyBeyondThirty) {
    for (const float y : {30.0f, 31.0f}) {
        SCOPED_TRACE(y);
        LifeRig rig;
        rig.life.active = true;
        rig.host.player_checkpoint = [y] {
            // Facing +y; the place beside lands at (3.5, y): put the player so
            // that the partner ends exactly y away.
            return std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        };
        // The checkpoint sits at the origin, so the partner lands at (3.5, 0, 0). With the player
        // at (3.5, -y, 0) the sideways parts cancel and the distance is exactly y, without
        // rounding near the limit.
        rig.host.player_root = [y] {
            tovik::CoopRootTransform root;
            root.position = {3.5f, -y, 0, 1};
            return root;
        };
        tovik::coop_respawn_partner(rig.step(), "test", false);
        EXPECT_EQ(rig.rejoin.due, y > 30.0f);
        EXPECT_EQ(rig.take().find("rejoin pending") != std::string::npos, y > 30.0f);
    }
}

}  // namespace
}  // namespace coop_partner_life_test
