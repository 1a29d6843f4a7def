/*
 * Drives ScriptTankList and ScriptTank through a fake host and checks both the tank's state and
 * the calls it made. World::host() builds a ScriptTankHost from lambdas that point back at the
 * World: they answer from its fields and record into its log, shots and search count. A test fills
 * the World, takes a host, creates a tank and then steps list.update with chosen time steps. Most
 * World fields may change between updates, but the two network flags are copied when the host is
 * made and must be set before that.
 */
#include "script_tanks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "error_text.h"

namespace script_tanks_test {

using tovik::CombatMatrix;
using tovik::ScriptTank;
using tovik::ScriptTankHost;
using tovik::ScriptTankList;
using tovik::TankCandidate;
using tovik::TankObjectRef;
using tovik::TankVector;
using tovik::TankWeapon;
using tovik::test::error_of;

// Distinct numbers, so a log line tells which node was meant: "speed 10" is the body and "stop 11"
// the yaw node.
constexpr std::uint32_t kBody = 10, kYaw = 11, kPitch = 12, kFlash = 13, kParent = 14;
constexpr CombatMatrix kIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// A small world: every turret part sits at the origin facing +y; targets
// stand where the test puts them.
struct World {
    // Presence here is what makes an enemy valid. Asking for the position of an object that is
    // absent throws from at().
    std::map<std::uint64_t, TankVector> positions;
    // Kept apart from the positions: an explicitly set enemy needs only a position, while the
    // automatic search sees only this list.
    std::vector<TankCandidate> candidates;
    int searches = 0;
    // The 200 comes back as the range of a shot, and the 3 is the tracer interval.
    TankWeapon weapon{200, 3, 0.5f};
    std::vector<tovik::ShotRequest> shots;
    std::vector<std::string> log;
    std::vector<std::array<float, 2>> scroll_speeds;
    // One angle shared by every node; tread tests change it between calls to make the wheels turn.
    float wheel = 0.0f;
    bool networked = false, is_host = false;

    // The lambdas hold this World's address, so it must outlive the returned host and must not be
    // moved.
    ScriptTankHost host() {
        ScriptTankHost h;
        h.nie_world = [](std::uint32_t) { return kIdentity; };
        h.nie_parent = [](std::uint32_t) { return kParent; };
        h.set_nie_rotation = [](std::uint32_t, const tovik::TankRows&) {};
        h.nie_rotation_angle = [this](std::uint32_t) { return wheel; };
        h.set_nie_speed = [this](std::uint32_t n, float s) {
            log.push_back("speed " + std::to_string(n) + " " + std::to_string(s));
        };
        h.play_nie = [this](std::uint32_t n) { log.push_back("play " + std::to_string(n)); };
        h.stop_nie = [this](std::uint32_t n) { log.push_back("stop " + std::to_string(n)); };
        h.reset_nie = [this](std::uint32_t n) { log.push_back("reset " + std::to_string(n)); };
        // The low 16 bits serve as the ID, so 0x100002 has ID 2. resolve_object below goes the
        // other way, from 2 to 0x100002.
        h.object_id = [](std::uint64_t object) {
            return static_cast<std::int32_t>(object & 0xFFFF);
        };
        h.enemy_valid = [this](const TankObjectRef& e) { return positions.count(e.ref) != 0; };
        h.object_position = [this](std::uint64_t object) { return positions.at(object); };
        // Counts the calls, which lets a test see when a search took place even if its result is
        // unchanged.
        h.candidates = [this] {
            ++searches;
            return candidates;
        };
        h.register_body = [this](std::uint32_t n) { log.push_back("body " + std::to_string(n)); };
        h.fire_shot = [this](const tovik::ShotRequest& s) { shots.push_back(s); };
        h.weapon = [this](std::int32_t) { return weapon; };
        h.turret_sound = [this](std::uint32_t, bool on) {
            log.push_back(on ? "sound on" : "sound off");
        };
        h.tread_model_loaded = [](std::uint32_t) { return true; };
        h.tread_scroll_speeds = [this](std::uint32_t) { return scroll_speeds; };
        h.set_tread_scroll = [this](std::uint32_t, std::uint64_t i, float u, float v) {
            log.push_back("scroll " + std::to_string(i) + " " + std::to_string(u) + " " +
                          std::to_string(v));
        };
        h.send_create = [this](std::uint32_t b, std::uint32_t t) {
            log.push_back("create " + std::to_string(b) + " " + std::to_string(t));
        };
        // Copied by value, unlike the fields read through the lambdas; changing World::networked
        // later has no effect on this host.
        h.networked = networked;
        h.is_host = is_host;
        h.send_update = [this](std::uint32_t t, std::uint8_t sub, std::int32_t v, float f) {
            log.push_back("update " + std::to_string(t) + " " + std::to_string(sub) + " " +
                          std::to_string(v) + " " + std::to_string(f));
        };
        h.resolve_object = [](std::int32_t id) {
            return TankObjectRef{0x100000u + static_cast<std::uint32_t>(id),
                                 static_cast<std::uint32_t>(id)};
        };
        return h;
    }
    void add_target(std::uint64_t object, TankVector at) {
        positions[object] = at;
        // The third flag is clear, which keeps the candidate eligible;
        // NoCandidateLeavesTheEnemyNull uses the same flags with it set.
        candidates.push_back({object, {1, 1, 0, 1, 1}});
    }
};

// Creating the tank registers its body, so "body 10" is the first log line of every test that uses
// this helper. The tank belongs to the list, which must outlive the reference.
ScriptTank& turret_tank(ScriptTankList& list, const ScriptTankHost& host) {
    ScriptTank& tank = list.create(7, kBody, 0x9C000007, host);
    tank.set_turret(kYaw, kPitch, kFlash);
    return tank;
}

TEST(ScriptTanks, SearchesAtTheFirstUpdateThenEveryThreeSeconds) {
    World world;
    world.add_target(0x100002, {0, 100, 0, 1});
    const ScriptTankHost host = world.host();
    ScriptTankList list;
    ScriptTank& tank = turret_tank(list, host);
    tank.set_weapon(1);
    EXPECT_EQ(world.log, std::vector<std::string>{"body 10"});
    list.update(0.5f, host);
    EXPECT_EQ(world.searches, 1);
    EXPECT_EQ(tank.turret->enemy, (TankObjectRef{0x100002, 2}));
    EXPECT_TRUE(tank.auto_target);
    for (int i = 0; i < 5; ++i) list.update(0.5f, host);  // 2.5 s of the 3
    EXPECT_EQ(world.searches, 1);
    // These two steps bring the time since the first search to 3.5 s. Going past 3 s keeps the
    // test independent of whether exactly 3 s already counts.
    list.update(0.5f, host);
    list.update(0.5f, host);
    EXPECT_EQ(world.searches, 2);
}

TEST(ScriptTanks, NoCandidateLeavesTheEnemyNull) {
    World world;
    world.positions[0x100003] = {0, 50, 0, 1};
    world.candidates.push_back({0x100003, {1, 1, 1, 1, 1}});  // third flag set: never a target
    const ScriptTankHost host = world.host();
    ScriptTankList list;
    ScriptTank& tank = turret_tank(list, host);
    tank.set_weapon(4);
    list.update(0.1f, host);
    EXPECT_EQ(tank.turret->enemy, tovik::kNoTankTarget);
    EXPECT_TRUE(tank.auto_target);
    // Another 4 s covers a further search period, so a repeated search must refuse the candidate
    // too.
    for (int i = 0; i < 40; ++i) list.update(0.1f, host);
    EXPECT_TRUE(world.shots.empty());
}

TEST(ScriptTanks, CandidatesBelowThePitchMinimum) {
    for (const auto& [below, accepted] : {std::pair{0.31f, false}, std::pair{0.29f, true}}) {
        World world;
        // At 100 units ahead, a height of -100 * tan(below) puts the target exactly `below`
        // radians under the horizontal. For 0.31 that is about -32 and for 0.29 about -29.8, so
        // the cut-off for a minimum of 0 lies between the two angles.
        world.add_target(0x100004, {0, 100, -100 * std::tan(below), 1});
        const ScriptTankHost host = world.host();
        ScriptTankList list;
        ScriptTank& tank = turret_tank(list, host);
        tank.set_pitch_limit(0, 10);
        // find_target answers the object's reference, or 0 when no candidate qualifies.
        EXPECT_EQ(tank.find_target(host), accepted ? 0x100004u : 0u) << below;
    }
}

TEST(ScriptTanks, RotationLimitsBoundTheHeadingAndSilenceTheSound) {
    World world;
    world.positions[0x100005] = {-100, 1, 0, 1};  // far to the left: heading target near +pi/2
    const ScriptTankHost host = world.host();
    ScriptTankList list;
    ScriptTank& free_tank = turret_tank(list, host);
    free_tank.set_enemy({0x100005, 5}, host);
    EXPECT_FALSE(free_tank.auto_target);
    // 300 steps of 1/30 s give the turret 10 s to turn. The wanted heading is atan(100 / 1), about
    // 1.56 rad.
    for (int i = 0; i < 300; ++i) list.update(1.0f / 30, host);
    EXPECT_GT(free_tank.turret->heading, 1.4f);  // default limits do not clamp
    // Entry 0 is the body registration. The sound starts with the turn and goes off once the
    // turret has settled.
    EXPECT_EQ(world.log[1], "sound on");
    EXPECT_EQ(world.log.back(), "sound off");

    // A second world keeps the two logs apart, so the exact comparison at the end sees only the
    // limited tank.
    World limited;
    limited.positions[0x100005] = {-100, 1, 0, 1};
    const ScriptTankHost host2 = limited.host();
    ScriptTankList list2;
    ScriptTank& tank = turret_tank(list2, host2);
    tank.set_rot_limit(-30, 30);
    tank.set_enemy({0x100005, 5}, host2);
    float largest = 0;
    for (int i = 0; i < 300; ++i) {
        list2.update(1.0f / 30, host2);
        // The peak is tracked rather than the final heading, so a turret that overshot its limit
        // and came back would still fail.
        largest = std::max(largest, tank.turret->heading);
    }
    // The limits are given in degrees and kept in radians: 30 * pi / 180 = 0.5235988. The heading
    // must stop exactly on that value.
    EXPECT_EQ(tank.turret->rotation_max, 0.5235988f);
    EXPECT_EQ(largest, 0.5235988f);
    EXPECT_EQ(limited.log, std::vector<std::string>{"body 10"});  // no sound switching
}

TEST(ScriptTanks, FiringRatesAndReplication) {
    struct Case {
        bool networked, is_host;
        float rate;
        std::size_t shots;
        bool replicated;
    };
    // At rate 0.5 in a network game the host fires and sends the shot, while a non-host fires
    // nothing by itself. At rate 2 each side fires on its own and nothing is sent. Without a
    // network the slow weapon fires locally, also unsent.
    const Case cases[] = {
        {true, true, 0.5f, 1, true},    {true, true, 2.0f, 1, false},
        {true, false, 0.5f, 0, false},  {true, false, 2.0f, 1, false},
        {false, false, 0.5f, 1, false},
    };
    for (const auto& c : cases) {
        World world;
        // Must come before world.host(), which copies both flags.
        world.networked = c.networked;
        world.is_host = c.is_host;
        world.weapon.rate = c.rate;
        world.positions[0x100006] = {0, 100, 0, 1};
        const ScriptTankHost host = world.host();
        ScriptTankList list;
        ScriptTank& tank = turret_tank(list, host);
        tank.set_weapon(9);
        tank.set_enemy({0x100006, 6}, host);
        world.log.clear();
        // One short step is enough: the target lies straight ahead on +y, so the turret needs no
        // turning before its first shot.
        list.update(0.01f, host);
        ASSERT_EQ(world.shots.size(), c.shots) << c.rate << c.is_host;
        bool replicated = false;
        // rfind with position 0 matches only at the start of the line. Subtype 3 announces a shot,
        // so updates of other subtypes don't count.
        for (const auto& line : world.log) replicated |= line.rfind("update 7 3 ", 0) == 0;
        EXPECT_EQ(replicated, c.replicated) << c.rate << c.is_host;
        if (c.shots == 0) continue;
        const tovik::ShotRequest& shot = world.shots[0];
        EXPECT_EQ(shot.shooter, 0x9C000007u);
        EXPECT_EQ(shot.speed, 500.0f);
        EXPECT_EQ(shot.range, 200.0f);
        EXPECT_EQ(shot.weapon_id, 9);
        EXPECT_EQ(shot.target_node, -1);
        EXPECT_EQ(shot.tracer, 0);  // shot 1 of a tracer interval of 3
        // The full interval, 2 s at rate 0.5 and 0.5 s at rate 2; the 0.01 s of the firing step is
        // not taken off.
        EXPECT_EQ(tank.turret->refire_timer, 1.0f / c.rate);
    }
}

TEST(ScriptTanks, TurretResetsAndOrigins) {
    World world;
    const ScriptTankHost host = world.host();
    ScriptTankList list;
    ScriptTank& tank = turret_tank(list, host);
    tank.set_weapon(9);
    // Setting the turret again starts it afresh and drops the weapon, which is why firing then
    // fails. An origin of 0 selects the pitch node.
    tank.set_turret(kYaw, kPitch, kFlash, 0);
    EXPECT_EQ(tank.turret->origin, kPitch);
    EXPECT_EQ(error_of([&] { tank.fire(host); }),
              "Tank: 00286690 fires without a weapon record (+68 null: SetWeapon was not called)");
    tank.set_turret(kYaw, kPitch, kFlash, 40);
    EXPECT_EQ(tank.turret->origin, 40u);
    tank.set_weapon(9);
    // Takes effect although the weapon is already set, because the host reads the record when
    // asked. The refire time 1 / rate would then divide by zero.
    world.weapon.rate = 0;
    EXPECT_EQ(error_of([&] { tank.fire(host); }), "Tank: division by zero");

    EXPECT_EQ(error_of([&] { list.create(7, 1, 0, host); }), "Tank: a second tank with the ID 7");
    // tank() throws for an unknown ID, while find() answers null.
    EXPECT_EQ(error_of([&] { list.tank(8); }), "Tank: no tank with the ID 8");
    EXPECT_EQ(list.find(8), nullptr);
    ScriptTankHost bare;
    EXPECT_EQ(error_of([&] { list.create(9, 1, 0, bare); }),
              "Tank: not hosted: 0022c650 (002841d8)");
}

TEST(ScriptTanks, ReceivedUpdates) {
    World world;
    world.networked = true;
    world.is_host = true;
    const ScriptTankHost host = world.host();
    ScriptTankList list;
    ScriptTank& tank = turret_tank(list, host);
    world.log.clear();
    tank.apply_update(0x100, 12, 0, host);  // only the low byte counts: subtype 0
    EXPECT_EQ(tank.turret->enemy, (TankObjectRef{0x10000C, 12}));
    // Subtype 1 sets the body's speed, plays it and stops the yaw node; these are the three calls
    // between the first two updates in the log.
    tank.apply_update(1, -1, 2.5f, host);
    tank.apply_update(4, -1, 0, host);
    EXPECT_TRUE(tank.turret->hold_fire);
    // Subtype 2 undoes the hold of subtype 4 and also returns the tank to automatic targeting,
    // which the enemy set by subtype 0 had ended.
    tank.apply_update(2, -1, 0, host);
    EXPECT_FALSE(tank.turret->hold_fire);
    EXPECT_TRUE(tank.auto_target);
    tank.apply_update(9, -1, 0, host);
    // As host, the tank sends each applied update on, with the subtype already cut to its low
    // byte. Subtype 9 is unknown and leaves no line at all.
    EXPECT_EQ(world.log,
              (std::vector<std::string>{"update 7 0 12 0.000000", "speed 10 2.500000", "play 10",
                                        "stop 11", "update 7 1 -1 2.500000",
                                        "update 7 4 -1 0.000000", "update 7 2 -1 0.000000"}));
}

TEST(ScriptTanks, TreadScroll) {
    World world;
    world.scroll_speeds = {{0.5f, 0.05f}, {-0.2f, -0.3f}};
    const ScriptTankHost host = world.host();
    ScriptTankList list;
    ScriptTank& tank = list.create(3, kBody, 1, host);
    world.wheel = 1.0f;
    // The tread takes the current angle, 1.0, as its starting point, so the later 1.5 counts as a
    // turn of 0.5.
    tank.set_left_tread(20, 21, host);
    world.wheel = 1.5f;
    world.log.clear();
    list.update(0.1f, host);
    ASSERT_EQ(tank.left_tread->scrolls.size(), 2u);
    // Speeds become directions of -1, 0 or 1: u takes the opposite sign of its speed and v the
    // same sign. (-0.2, -0.3) gives (1, -1), and the turn of 0.5 makes that (0.5, -0.5). In the
    // first record 0.05 is small enough to count as 0.
    EXPECT_EQ(tank.left_tread->scrolls[1], (tovik::ScriptTankTread::Scroll{0.5f, -0.5f, 1, -1}));
    EXPECT_EQ(world.log, (std::vector<std::string>{"scroll 0 -0.500000 0.000000",
                                                   "scroll 1 0.500000 -0.500000"}));

    world.scroll_speeds = {{1, 1}, {1, 1}, {1, 1}};
    tank.set_right_tread(22, 23, host);
    EXPECT_EQ(error_of([&] { list.update(0.1f, host); }),
              "Tank: 00376ff0 answered more than the two records asked for");
    world.scroll_speeds.clear();
    tank.set_right_tread(22, 23, host);
    world.log.clear();
    world.wheel = 2.0f;
    list.update(0.1f, host);
    // The left tread still scrolls both records although the host now answers none, so it works
    // from those it read earlier.
    EXPECT_EQ(world.log.size(), 2u);  // the left tread only
    // An empty answer also counts as read.
    EXPECT_TRUE(tank.right_tread->scrolls_read);
}

TEST(ScriptTanks, CreateAndUpdateMessagesRoundTrip) {
    World world;
    const ScriptTankHost host = world.host();
    ScriptTankList sent;
    ScriptTank& tank = sent.create(0xF90003, kBody, 0x9CF90003, host);
    world.wheel = 0.25f;
    tank.set_left_tread(20, 21, host);
    tank.set_right_tread(22, 23, host);
    tank.set_turret(kYaw, kPitch, kFlash, 40);
    tank.set_rot_limit(-30, 30);
    tank.set_firing_cone(5);
    tank.set_weapon(6);
    // Naming an enemy switches automatic targeting off, and the message has to carry that state.
    tank.set_enemy({0x100002, 2}, host);
    const tovik::TankCreateMessage message = tovik::tank_create_message(tank);
    EXPECT_TRUE(message.both_treads);
    EXPECT_FALSE(message.auto_target);

    ScriptTankList received;
    // A received create builds the tank under its ID, then sets it up.
    ScriptTank& copy = received.create(message.tank, kBody, 0x9CF90003, host);
    tovik::apply_tank_create(copy, message, host);
    EXPECT_EQ(copy.id, 0xF90003u);
    EXPECT_EQ(copy.turret->origin, kPitch);  // the origin is not carried
    EXPECT_EQ(copy.turret->rotation_max, tank.turret->rotation_max);
    EXPECT_EQ(copy.turret->firing_cone, tank.turret->firing_cone);
    EXPECT_TRUE(copy.turret->weapon_set);
    EXPECT_EQ(copy.right_tread->model, 22u);
    EXPECT_FALSE(copy.auto_target);
    // Comparing whole messages also covers the fields not checked one by one above.
    EXPECT_EQ(tovik::tank_create_message(copy), message);

    EXPECT_EQ(received.find(0xF90004), nullptr);  // not in the list
    EXPECT_FALSE(copy.turret->hold_fire);
    // The address must match as well: find hands out the stored tank, not a copy.
    ASSERT_EQ(received.find(0xF90003), &copy);
    copy.apply_update(4, -1, 0.0f, host);  // stop firing
    EXPECT_TRUE(copy.turret->hold_fire);

    ScriptTankList plain;
    ScriptTank& bare = plain.create(5, kBody, 1, host);
    bare.set_left_tread(20, 21, host);  // one tread alone is not sent
    const tovik::TankCreateMessage lone = tovik::tank_create_message(bare);
    EXPECT_FALSE(lone.both_treads);
    EXPECT_FALSE(lone.turret);
    EXPECT_TRUE(lone.auto_target);
}

}  // namespace script_tanks_test
