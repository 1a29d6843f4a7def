/*
 * Drives the air taser through firing, flight, attachment, release and retraction against a
 * simulated host, and checks its state and the order of its outside calls. Rig supplies the world:
 * its host lambdas answer from a few fields and write strings to one shared log, and frames()
 * steps update_air_taser with a fixed dt. Hold builds on Rig to strike an actor, keep the shock on
 * for a given time and release. Many checks take a mark in the log and compare what was added
 * after it. Some tests call the retraction, smoothing and spring functions directly on hand-made
 * wires.
 */
#include "air_taser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "error_text.h"

namespace air_taser_test {

using namespace tovik;
using tovik::test::error_of;

// Log lines print handles in decimal, so kActor, 0x100001, shows up as 1048577 in the expected
// strings.
constexpr std::uint64_t kOwner = 0x100000;
constexpr std::uint64_t kActor = 0x100001;
constexpr std::uint64_t kCrate = 0xB0000004;

// What the host knows of one object. Life 0 is the state in which the dart can attach, and player
// stays empty for the crate, which is neither true nor false.
struct Thing {
    CombatPoint position{0, 0, 0, 1};
    AirTaserObjectFacts facts;
    std::uint8_t life = 0;
    std::optional<bool> player;
};

// std::to_string writes six decimals, which is why a radius of 20 is expected as 20.000000.
std::string taser_text(float v) {
    return std::to_string(v);
}

// A gun at (0, 0, 1) looking along +y over a flat level; objects stand where
// the case puts them and the bullet scan strikes the first one the dart's
// step reaches along y. Every call that changes the world is logged.
struct Rig {
    std::map<std::uint64_t, Thing> things;
    CombatMatrix weapon{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 1, 1}}};
    // Zero makes every scan a miss; otherwise the handle must be a key of things, as the scan
    // looks it up with at().
    std::uint64_t struck = 0;  // what the scan strikes
    std::int32_t struck_bone = 4;
    std::int32_t struck_code = 1;
    bool wall = false;  // the level cuts every wire
    std::vector<std::uint32_t> draws{0x40000000u, 0x20000000u, 3u, 4u};
    std::size_t next_draw = 0;
    // Starts above zero, so a created effect's handle differs from the 0 that dart_object holds
    // after release.
    std::uint64_t next_effect = 0xE00001;
    std::vector<std::string> log;
    std::vector<bool> frame_asks;  // the free-aim flag of each weapon frame asked
    int scans = 0;
    LevelLights pool;
    AirTaserOwner owner;
    AirTaserHost host;

    // The lambdas capture this, so a test may change fields such as struck, wall or draws after
    // construction and the next call sees it. For the same reason a copy of a Rig would still act
    // on the first one's fields.
    Rig() {
        pool.point_pool.resize(2);
        owner.handle = kOwner;
        owner.noise_id = 7;
        // Simulated by default, which turns on scans, wire cuts, the range limit and sends; tests
        // clear it to play a remote machine.
        owner.simulated = 1;
        owner.max_range = 300;
        owner.noise_radius = 20.0f;
        Thing actor;
        actor.position = {0, 10, 1, 1};
        actor.facts.identity = 41;
        actor.facts.is_actor = 1;
        actor.player = false;
        things[kActor] = actor;
        Thing crate;
        crate.position = {0, 10, 1, 1};
        things[kCrate] = crate;

        // Logged as kind, object, flag and value. The point is left out, so the log checks do not
        // cover the position sent.
        host.send = [this](std::uint8_t kind, std::uint64_t object, bool flag, std::int32_t value,
                           const CombatPoint&) {
            log.push_back("send " + std::to_string(kind) + " " + std::to_string(object) + " " +
                          std::to_string(flag) + " " + std::to_string(value));
        };
        host.weapon_frame = [this](bool free_aim) {
            frame_asks.push_back(free_aim);
            return weapon;
        };
        host.aim_range = [] { return 40.0f; };
        host.target_node = [this](std::uint64_t o, std::uint32_t) { return things.at(o).position; };
        host.object_facts = [this](std::uint64_t o) { return things.at(o).facts; };
        host.life_state = [this](std::uint64_t o) { return things.at(o).life; };
        // The owner's answer comes from owner_player and other objects' from their Thing, so a
        // test can make the shooter an AI.
        host.is_player = [this](std::uint64_t o) {
            return o == kOwner ? std::optional<bool>(owner_player) : things.at(o).player;
        };
        host.sound_at = [this](std::uint32_t id, const CombatPoint&) {
            log.push_back("sound at " + std::to_string(id));
        };
        host.sound_on = [this](std::uint32_t id, std::uint64_t) {
            log.push_back("sound on " + std::to_string(id));
        };
        host.sound_stop = [this](std::uint32_t id, std::uint64_t) {
            log.push_back("sound stop " + std::to_string(id));
        };
        host.effect = [this](std::uint64_t, std::int32_t kind, std::int32_t on, float) {
            log.push_back("effect " + std::to_string(kind) + " " + std::to_string(on));
        };
        host.stun_action = [this](std::uint64_t, std::int32_t code) {
            log.push_back("stun " + std::to_string(code));
        };
        host.damage = [this](std::uint64_t, std::uint64_t attacker, std::int32_t a, std::int32_t b,
                             float amount) {
            EXPECT_EQ(attacker, kOwner);
            log.push_back("damage " + std::to_string(a) + " " + std::to_string(b) + " " +
                          taser_text(amount));
        };
        host.count_knockout = [this] { log.push_back("knockout"); };
        host.takedown_camera = [this](std::uint64_t, std::uint64_t attacker) {
            EXPECT_EQ(attacker, kOwner);
            log.push_back("camera");
        };
        host.release_camera = [this] { log.push_back("camera release"); };
        // The request is both input and output: fields are filled in on a hit and left untouched
        // on a miss. With the scan at y 0 and a step of 10, an object at y 10 is struck, since 10
        // is not beyond the step, and one at y 100 is not.
        host.scan = [this](BulletHitRequest& request) {
            ++scans;
            EXPECT_EQ(request.no_damage, 1);
            EXPECT_EQ(request.target_node, -1);
            if (struck == 0) return;
            const float ahead = things.at(struck).position[1] - request.frame[3][1];
            if (ahead > request.step) return;
            request.hit_code = struck_code;
            request.hit_distance = ahead;
            request.victim = struck;
            request.hit_node = struck_bone;
        };
        host.los_blocked = [this](const CombatPoint&, const CombatPoint&, std::uint64_t excluded) {
            EXPECT_EQ(excluded, kOwner);
            return wall;
        };
        host.identity_matches = [this](std::uint64_t o, std::int32_t identity) {
            return things.count(o) != 0 && things.at(o).facts.identity == identity;
        };
        // Handle 0 gives a frame at the origin. Other nodes stand unrotated at their object's
        // position, so local offsets equal world differences.
        host.node_matrix = [this](std::uint64_t o, std::uint32_t) {
            const CombatPoint p = o == 0 ? CombatPoint{0, 0, 0, 1} : things.at(o).position;
            return CombatMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, p}};
        };
        host.node_world_position = [this](std::uint64_t o, std::uint32_t) {
            return things.at(o).position;
        };
        host.root_position = [this](std::uint64_t o) { return things.at(o).position; };
        host.random = [this] { return draws[next_draw++ % draws.size()]; };
        host.create_effect = [this](std::int32_t effect, const CombatMatrix&) {
            log.push_back("create " + std::to_string(effect));
            return next_effect++;
        };
        // Moves add no log line, so expected logs hold no matter how often a frame moves its
        // effects.
        host.move_effect = [](std::uint64_t, const CombatMatrix&, float) {};
        host.destroy_effect = [this](std::uint64_t, std::int32_t code) {
            log.push_back("destroy " + std::to_string(code));
        };
        host.burn = [this](const CombatMatrix&) { log.push_back("burn"); };
        host.flak = [this](std::uint64_t) { log.push_back("flak"); };
        host.noise = [this](std::int32_t id, const CombatPoint&, float radius) {
            log.push_back("noise " + std::to_string(id) + " " + taser_text(radius));
        };
        // A borrowed pointer to this Rig's pool. Null is an error when firing, while an empty pool
        // just means no glow.
        host.pool = &pool;
    }
    bool owner_player = true;

    // The dart covers 10 units in a default frame of 0.1 s, a figure the range and strike cases
    // count on.
    void frames(AirTaserState& state, int count, float dt = 0.1f) {
        for (int n = 0; n < count; ++n) update_air_taser(state, dt, owner, host);
    }
    // The log from `mark` on.
    std::vector<std::string> since(std::size_t mark) const {
        return {log.begin() + static_cast<std::ptrdiff_t>(mark), log.end()};
    }
};

// How far the dart's first frame aims above its target point.
float raise_of(const AirTaserState& state, float distance) {
    // Slope times distance, so the length of the forward row does not matter: 0.16 x 40 = 6.4.
    const CombatPoint& forward = state.dart_frame[1];
    return forward[2] / forward[1] * distance;
}

TEST(AirTaserFire, AimsHigherByDistanceAndRefusesWhileBusy) {
    // 40 units ahead: 0.004 x 1600 = 6.4, below a quarter of 40; at 300 the
    // quarter, 75, is the smaller.
    struct Case {
        bool free_aim;
        float distance;
        float raise;
    };
    // Free aim takes its distance from aim_range, 40; without it and without a target the dart is
    // aimed at the owner's max_range, 300.
    for (const Case c : {Case{true, 40.0f, 6.4f}, Case{false, 300.0f, 75.0f}}) {
        Rig rig;
        AirTaserState state;
        EXPECT_TRUE(fire_air_taser(state, 0, c.free_aim, 0, rig.owner, rig.host));
        EXPECT_NEAR(raise_of(state, c.distance), c.raise, 1e-3f) << c.distance;
        EXPECT_FLOAT_EQ(state.target_point[1], c.distance);
        for (std::size_t k = 0; k < 4; ++k)  // level across
            EXPECT_NEAR(state.dart_frame[0][k], k == 0 ? 1.0f : 0.0f, 1e-6f) << c.distance;
        EXPECT_EQ(state.dart_frame[3], rig.weapon[3]);
        // The gun frame is asked for twice: first with the caller's free-aim flag, then with
        // false.
        EXPECT_EQ(rig.frame_asks, (std::vector<bool>{c.free_aim, false}));
    }

    Rig rig;
    AirTaserState state;
    ASSERT_TRUE(fire_air_taser(state, kActor, false, 14, rig.owner, rig.host));
    // The order counts here: the sound, the dart's effect, then the send with the target handle
    // and the 14 passed to the call.
    EXPECT_EQ(rig.log, (std::vector<std::string>{"sound at " + std::to_string(kTaserFireSound),
                                                 "create 198", "send 0 1048577 0 14"}));
    EXPECT_EQ(state.state, kTaserFlying);
    EXPECT_EQ(state.target, kActor);
    EXPECT_EQ(state.target_identity, 41);
    EXPECT_EQ(state.no_homing, 0);
    ASSERT_EQ(state.wire.size(), 1u);
    EXPECT_EQ(state.wire[0].colour, (CombatPoint{0.65f, 0.65f, 1.0f, 1.0f}));
    const LevelLight& glow = rig.pool.point_pool[0];
    EXPECT_EQ(glow.enabled, 1);
    EXPECT_EQ(glow.range, 5.0f);
    EXPECT_EQ(glow.colour, (CombatPoint{0.5f, 0.5f, 1.0f, 0.0f}));
    EXPECT_EQ(glow.inverse_intensity, 1.0f / 1.5f);

    // A second trigger while the dart flies changes nothing.
    const AirTaserState before = state;
    const std::size_t logged = rig.log.size();
    EXPECT_FALSE(fire_air_taser(state, 0, true, 0, rig.owner, rig.host));
    EXPECT_EQ(rig.log.size(), logged);
    EXPECT_EQ(state.wire, before.wire);
    EXPECT_EQ(state.dart_frame, before.dart_frame);
    EXPECT_EQ(state.target_point, before.target_point);
    EXPECT_EQ(state.dart_object, before.dart_object);
    EXPECT_EQ(state.light.index, before.light.index);
}

TEST(AirTaserFire, ANonActorTargetIsFlownAtWithoutHoming) {
    Rig rig;
    rig.pool.point_pool.clear();  // and no light is free: no glow, no failure
    AirTaserState state;
    ASSERT_TRUE(fire_air_taser(state, kCrate, false, 0, rig.owner, rig.host));
    // A non-actor's handle is not kept; the dart flies at a point taken at launch, so the target
    // fields hold their empty values 0 and -1.
    EXPECT_EQ(state.target, 0u);
    EXPECT_EQ(state.target_identity, -1);
    EXPECT_EQ(state.no_homing, 1);
    EXPECT_EQ(state.target_point, rig.things[kCrate].position);
    EXPECT_FALSE(state.light.claimed);
    rig.things[kCrate].position = {0, 20, 1, 1};  // it moves; the dart does not follow
    rig.frames(state, 1);
    EXPECT_EQ(state.target_point, (CombatPoint{0, 10, 1, 1}));

    Rig unlit;
    unlit.host.pool = nullptr;
    AirTaserState other;
    EXPECT_EQ(error_of([&] { fire_air_taser(other, 0, true, 0, unlit.owner, unlit.host); }),
              "Air taser: the light manager 00535d20 is not hosted");
}

TEST(AirTaserFlight, SteersOnlyTowardPointsWithinHalfARadian) {
    struct Case {
        float degrees;
        float yaw_step;
    };
    // Half a radian is about 28.6 degrees: 30 is outside and gets no turn, 20 is inside and gets
    // 0.03 for the 0.1 s frame, signed by the side the point lies on.
    for (const Case c : {Case{30.0f, 0.0f}, Case{20.0f, 0.03f}, Case{-20.0f, -0.03f}}) {
        Rig rig;
        AirTaserState state;
        const float a = c.degrees * 3.14159265f / 180.0f;
        // Level with the dart's first heading, so only the yaw matters.
        const CombatPoint point{-40.0f * std::sin(a), 40.0f * std::cos(a), 1.0f, 1.0f};
        launch_air_taser(state, 0, true, 0, point, rig.owner, rig.host);
        // Puts the dart back on the gun's level heading, so any raise from the launch is gone and
        // the pitch step can be exactly 0.
        state.dart_frame = rig.weapon;
        rig.frames(state, 1);
        EXPECT_EQ(state.steering[2], c.yaw_step) << c.degrees;
        EXPECT_EQ(state.steering[0], 0.0f) << c.degrees;
    }
}

TEST(AirTaserFlight, EachFrameLaysTwoNodesAndOnlyTheSimulatingMachineHits) {
    Rig rig;
    rig.struck = kActor;
    // At y 100 the actor stays beyond the step in all three frames, so the scans run without a
    // strike.
    rig.things[kActor].position = {0, 100, 1, 1};
    AirTaserState state;
    ASSERT_TRUE(fire_air_taser(state, 0, true, 0, rig.owner, rig.host));
    for (std::size_t n = 1; n <= 3; ++n) {
        rig.frames(state, 1);
        // One node from firing and two per frame: 3, 5, 7.
        EXPECT_EQ(state.wire.size(), 1 + 2 * n);
    }
    EXPECT_FLOAT_EQ(state.distance_flown, 30.0f);
    EXPECT_EQ(state.dart_frame[3], state.wire.back().world);

    // Away from its owner's machine the dart never scans, is never cut and
    // never runs out of range.
    Rig remote;
    // The range of 5, the wall and the struck actor would each end this flight on a simulating
    // machine. Twenty frames still leave it flying with 1 + 2 x 20 = 41 nodes.
    remote.owner.simulated = 0;
    remote.owner.max_range = 5;
    remote.wall = true;
    remote.struck = kActor;
    AirTaserState follower;
    ASSERT_TRUE(fire_air_taser(follower, 0, true, 0, remote.owner, remote.host));
    remote.frames(follower, 20);
    EXPECT_EQ(follower.state, kTaserFlying);
    EXPECT_EQ(follower.wire.size(), 41u);
    EXPECT_EQ(remote.scans, 0);

    Rig cut;
    cut.wall = true;
    AirTaserState severed;
    ASSERT_TRUE(fire_air_taser(severed, 0, true, 0, cut.owner, cut.host));
    cut.frames(severed, 2);  // the first frame lays the wire, the second finds it cut
    EXPECT_EQ(severed.state, kTaserRetracting);

    Rig ranged;
    ranged.owner.max_range = 25;
    AirTaserState spent;
    ASSERT_TRUE(fire_air_taser(spent, 0, true, 0, ranged.owner, ranged.host));
    ranged.frames(spent, 2);
    EXPECT_EQ(spent.state, kTaserFlying);  // 20 flown
    ranged.frames(spent, 1);
    EXPECT_EQ(spent.state, kTaserRetracting);  // 30 flown, beyond 25
}

TEST(AirTaserFlight, WhatTheDartStrikes) {
    struct Case {
        const char* name;
        std::uint64_t struck;
        std::uint8_t life;
        std::optional<bool> player;
        std::int32_t action;
        std::uint8_t flak;
        std::int32_t code;
        std::uint8_t state;
        bool flak_logged;
    };
    // Attaching needs an actor with life 0 that is not a player and not in action 26. The flak
    // flag matters with hit code 3, which calls flak and retracts; with code 1 the same actor is
    // attached to.
    const Case cases[] = {
        {"an actor", kActor, 0, false, 0, 0, 1, kTaserAttached, false},
        {"a dying actor", kActor, 2, false, 0, 0, 1, kTaserRetracting, false},
        {"a player", kActor, 0, true, 0, 0, 1, kTaserRetracting, false},
        {"an actor in action 26", kActor, 0, false, 26, 0, 1, kTaserRetracting, false},
        {"flak, hit code 3", kActor, 0, false, 0, 1, 3, kTaserRetracting, true},
        {"flak, hit code 1", kActor, 0, false, 0, 1, 1, kTaserAttached, false},
        {"a crate", kCrate, 0, std::nullopt, 0, 0, 1, kTaserRetracting, false},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.struck = c.struck;
        rig.struck_code = c.code;
        Thing& thing = rig.things[c.struck];
        thing.life = c.life;
        thing.player = c.player;
        thing.facts.action_state = c.action;
        thing.facts.flak = c.flak;
        AirTaserState state;
        ASSERT_TRUE(fire_air_taser(state, 0, true, 0, rig.owner, rig.host));
        rig.frames(state, 1);
        EXPECT_EQ(state.state, c.state) << c.name;
        EXPECT_EQ(std::count(rig.log.begin(), rig.log.end(), "flak"), c.flak_logged ? 1 : 0)
            << c.name;
    }
}

// Fired at the actor ten units ahead, struck on the first frame and held for
// `seconds` before the owner lets go.
struct Hold {
    Rig rig;
    AirTaserState state;
    std::size_t attached_mark = 0;
    std::size_t release_mark = 0;

    // Uses EXPECT because a fatal ASSERT returns from the function and cannot be used in a
    // constructor. The marks split the log in three: firing, then attachment and holding, then
    // release.
    explicit Hold(float seconds, bool owner_player = true) {
        rig.owner_player = owner_player;
        rig.struck = kActor;
        EXPECT_TRUE(fire_air_taser(state, kActor, false, 14, rig.owner, rig.host));
        attached_mark = rig.log.size();
        rig.frames(state, 1);
        EXPECT_EQ(state.state, kTaserAttached);
        // Rounded, because the quotient of two floats may fall just under a whole number and a
        // plain cast would then drop a frame; 2.5 s gives 25 frames.
        rig.frames(state, static_cast<int>(std::lround(seconds / 0.1f)));
        release_mark = rig.log.size();
        release_air_taser(state, rig.owner, rig.host);
    }
    std::vector<std::string> released() const { return rig.since(release_mark); }
};

TEST(AirTaserAttachment, StrikingAHomingTargetStunsItAndCutsToIt) {
    // With 0 s no frame runs after the strike, so the log between the two marks holds the
    // attachment alone.
    Hold hold(0.0f);
    const std::vector<std::string> attached(
        hold.rig.log.begin() + static_cast<std::ptrdiff_t>(hold.attached_mark),
        hold.rig.log.begin() + static_cast<std::ptrdiff_t>(hold.release_mark));
    EXPECT_EQ(attached, (std::vector<std::string>{
                            "camera", "stun 1", "send 1 1048577 0 4", "effect 2 1",
                            "sound on " + std::to_string(kTaserHumSound), "noise 7 20.000000"}));
    EXPECT_EQ(hold.state.attach_bone, 4);
    // The dart struck next to (0, 10, 1), the node's own place: the offset
    // is where it struck in the node's frame.
    const CombatPoint dart = hold.state.wire.back().world;
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(hold.state.attach_offset[k], dart[k] - hold.rig.things[kActor].position[k],
                    1e-5f);
    EXPECT_EQ(hold.state.attach_offset[3], 1.0f);
    Rig rig;
    rig.struck = kActor;
    AirTaserState state;
    ASSERT_TRUE(fire_air_taser(state, 0, true, 0, rig.owner, rig.host));
    rig.frames(state, 1);
    EXPECT_EQ(std::count(rig.log.begin(), rig.log.end(), "camera"), 0);  // it was not homing

    Rig far;
    far.struck = kActor;
    // The struck bone is checked when the dart attaches, not when it is fired: 21 fails in the
    // first flight frame.
    far.struck_bone = 21;
    AirTaserState stray;
    ASSERT_TRUE(fire_air_taser(stray, 0, true, 0, far.owner, far.host));
    EXPECT_EQ(error_of([&] { far.frames(stray, 1); }),
              "Air taser: bone outside the node table 0049d020");
}

TEST(AirTaserAttachment, ReleaseDamagesByHowLongTheShockLasted) {
    struct Case {
        const char* name;
        float seconds;
        bool owner_player;
        std::vector<std::string> tail;  // after the camera release
    };
    // The outcome steps up with time: 1.5 s brings no damage, 2.5 s damage of amount 0 with a
    // knockout counted for a player owner, and 3.5 s, past the shock, damage of 10000 with no
    // knockout line.
    const Case cases[] = {
        {"1.5 s", 1.5f, true, {}},
        {"2.5 s", 2.5f, true, {"knockout", "damage 1 7 0.000000"}},
        {"2.5 s by an AI", 2.5f, false, {"damage 1 7 0.000000"}},
        {"3.5 s", 3.5f, true, {"damage 1 4 10000.000000"}},
    };
    for (const Case& c : cases) {
        Hold hold(c.seconds, c.owner_player);
        std::vector<std::string> released = hold.released();
        const auto camera = std::find(released.begin(), released.end(), "camera release");
        ASSERT_NE(camera, released.end()) << c.name;
        // Six fixed lines and the dart's destroy must come before the camera. This bound also
        // protects the iterators below: with fewer lines, begin() + 6 could lie past camera - 1
        // and the loop would run on.
        ASSERT_GE(camera - released.begin(), 7) << c.name;
        EXPECT_EQ(std::vector<std::string>(released.begin(), released.begin() + 6),
                  (std::vector<std::string>{"send 2 0 0 0", "effect 2 0", "effect 1 0", "stun 0",
                                            "sound stop " + std::to_string(kTaserHumSound),
                                            "sound stop " + std::to_string(kTaserShockSound)}))
            << c.name;
        // The sparks still on the wire, then the dart.
        EXPECT_EQ(*(camera - 1), "destroy 667") << c.name;
        // Accepts any number of sparks, including none, since how many are left depends on the
        // time held.
        for (auto it = released.begin() + 6; it != camera - 1; ++it)
            EXPECT_EQ(*it, "destroy 661") << c.name;
        std::vector<std::string> tail(camera + 1, released.end());
        // back() and pop_back() on an empty vector are undefined, hence the fatal check first. The
        // noise ends each case, so it is removed before the tail is compared.
        ASSERT_FALSE(tail.empty()) << c.name;
        EXPECT_EQ(tail.back(), "noise 7 20.000000") << c.name;
        tail.pop_back();
        EXPECT_EQ(tail, c.tail) << c.name;
        EXPECT_EQ(hold.state.state, kTaserRetracting) << c.name;
        EXPECT_TRUE(hold.state.sparks.empty()) << c.name;
        EXPECT_EQ(hold.state.dart_object, 0u) << c.name;
        EXPECT_FALSE(hold.state.light.claimed) << c.name;
        // The glow goes back to the pool, which is told so.
        EXPECT_EQ(hold.rig.pool.point_pool[0].id, kFreeLightOwner) << c.name;
        EXPECT_EQ(hold.rig.pool.point_pool[0].class_code, kReleasedLightType) << c.name;
        EXPECT_TRUE(hold.rig.pool.lights_changed) << c.name;
        const auto shocks = std::count(hold.rig.log.begin(), hold.rig.log.end(), "burn");
        // The whole log is counted, so this covers holding as well as release: one burn at 3.5 s
        // and none at 2.5 s or less.
        EXPECT_EQ(shocks, c.seconds > 3.0f ? 1 : 0) << c.name;
    }
}

TEST(AirTaserAttachment, AMachineThatDoesNotSimulateTheOwnerFollowsTheCommands) {
    // Fired, attached and released by network commands: nothing is sent
    // back and no knockout is counted here, but the damage is reported.
    Rig rig;
    rig.owner.simulated = 0;
    AirTaserState state;
    // launch_air_taser is handed its target point, where fire_air_taser works one out from the gun
    // or the target.
    launch_air_taser(state, kActor, false, 14, rig.things[kActor].position, rig.owner, rig.host);
    rig.frames(state, 1);
    // This machine does not scan, so the strike has to be handed in. The zero offset puts the
    // wire's end exactly on the node, which the equality below relies on.
    begin_taser_attachment(state, kActor, 4, {0, 0, 0, 1}, rig.owner, rig.host);
    EXPECT_EQ(state.state, kTaserAttached);
    EXPECT_EQ(state.target_identity, 41);
    rig.frames(state, 25);
    EXPECT_EQ(state.warned, 1);
    // The wire's end sits on the struck node.
    EXPECT_EQ(state.wire.back().world, rig.things[kActor].position);
    const std::size_t mark = rig.log.size();
    release_air_taser(state, rig.owner, rig.host);
    const std::vector<std::string> released = rig.since(mark);
    // rfind with position 0 tests whether a line starts with send. The owner is a player here and
    // 2.5 s would count a knockout on a simulating machine, so its absence comes from simulated
    // being 0.
    EXPECT_EQ(std::count_if(released.begin(), released.end(),
                            [](const std::string& line) { return line.rfind("send", 0) == 0; }),
              0);
    EXPECT_EQ(std::count(released.begin(), released.end(), "knockout"), 0);
    EXPECT_EQ(std::count(released.begin(), released.end(), "damage 1 7 0.000000"), 1);
    EXPECT_EQ(std::count_if(rig.log.begin(), rig.log.end(),
                            [](const std::string& line) { return line.rfind("send", 0) == 0; }),
              0);
}

TEST(AirTaserAttachment, SparksLeaveAtOnceThenEveryFrameThatPassesSixTenths) {
    Rig rig;
    rig.struck = kActor;
    AirTaserState state;
    ASSERT_TRUE(fire_air_taser(state, kActor, false, 14, rig.owner, rig.host));
    // The strike uses up one frame of 0.1 s, so frame 1 in the loop is the first one spent
    // attached.
    rig.frames(state, 1);
    ASSERT_EQ(state.state, kTaserAttached);
    std::vector<int> created;
    for (int frame = 1; frame <= 16; ++frame) {
        const std::size_t mark = rig.log.size();
        // 0.25 is exact in binary, so the timers add up without rounding. Sixteen frames make 4 s,
        // enough to pass the shock.
        rig.frames(state, 1, 0.25f);
        const std::vector<std::string> now = rig.since(mark);
        if (std::count(now.begin(), now.end(), "create 571") != 0) created.push_back(frame);
    }
    // Timer 0.25, 0.5, 0.75 > 0.6 on the fourth frame after the first spark,
    // and so on; the shock comes once, on the first frame past 3.0 s.
    EXPECT_EQ(created, (std::vector<int>{1, 4, 7, 10, 13, 16}));
    EXPECT_EQ(std::count(rig.log.begin(), rig.log.end(), "burn"), 1);
    EXPECT_EQ(state.shocked, 1);
    EXPECT_EQ(state.warned, 1);
}

TEST(AirTaserRetraction, ALongWireRetractsThreeNodesAFrameAndSwaysOnceShort) {
    Rig rig;
    AirTaserState state;
    // Sets the retracting state by hand, skipping release, so the sway values below are the test's
    // own.
    state.state = kTaserRetracting;
    for (int n = 0; n < 120; ++n) {
        WireNode node;
        // The wire lies on the line x = 0, so a nonzero x later shows the sway.
        node.world = {0.0f, static_cast<float>(n) * 0.5f, 1.0f, 1.0f};
        state.wire.push_back(node);
    }
    state.sway_step = 7.5f;
    state.sway_x = 2.0f;
    state.sway_z = 4.0f;
    int frames = 0;
    bool swayed_long = false;
    bool swayed_short = false;
    // The bound of 100 ends the loop if the wire does not reach idle; 120 nodes at three a frame
    // need 40.
    while (state.state != kTaserIdle && frames < 100) {
        const std::size_t before = state.wire.size();
        retract_air_taser(state, 0.1f, rig.owner, rig.host);
        ++frames;
        EXPECT_EQ(state.wire.size(), before >= 3 ? before - 3 : 0);
        bool off_line = false;
        for (const WireNode& node : state.wire) off_line = off_line || node.world[0] != 0.0f;
        // Sizes go down by three, so 51 is the last length held to the line and 48 the first
        // allowed to sway. At least one of the shorter frames has to sway, not each one.
        if (state.wire.size() >= 50)
            swayed_long = swayed_long || off_line;
        else
            swayed_short = swayed_short || off_line;
    }
    EXPECT_EQ(frames, 40);
    EXPECT_FALSE(swayed_long);
    EXPECT_TRUE(swayed_short);
}

TEST(AirTaserRelease, TheSwayComesFromTheGameRandomNumbers) {
    struct Case {
        std::vector<std::uint32_t> draws;
        float step, x, z;
    };
    // r1 = 0.5, r2 = 0.25, then the two sign draws.
    const Case cases[] = {
        {{0x40000000u, 0x20000000u, 2u, 2u}, 7.5f, 1.5f, 4.5f},
        {{0x40000000u, 0x20000000u, 3u, 2u}, 7.5f, -1.5f, 4.5f},
        {{0x40000000u, 0x20000000u, 2u, 5u}, 7.5f, 1.5f, -4.5f},
    };
    for (const Case& c : cases) {
        Rig rig;
        // Release is the first to draw here, so the four values are used from the start. Divided
        // by 2^31, 0x40000000 is 0.5 and 0x20000000 is 0.25. An odd third draw negates x and an
        // odd fourth negates z, as 3 and 5 show.
        rig.draws = c.draws;
        AirTaserState state;
        state.state = kTaserFlying;
        release_air_taser(state, rig.owner, rig.host);
        EXPECT_EQ(state.sway_step, c.step);
        EXPECT_EQ(state.sway_x, c.x);
        EXPECT_EQ(state.sway_z, c.z);
    }
    // Idle: nothing to let go.
    Rig rig;
    AirTaserState idle;
    release_air_taser(idle, rig.owner, rig.host);
    EXPECT_TRUE(rig.log.empty());
    EXPECT_EQ(idle.state, kTaserIdle);
}

TEST(AirTaserWire, SmoothingSpringsAndMissingMembers) {
    // A kinked wire: the tapered smoothing moves only the first half, and
    // less toward the end.
    AirTaserState state;
    for (int n = 0; n < 9; ++n) {
        WireNode node;
        // Alternating x between 0 and 1 sets each interior node apart from both neighbours, so
        // smoothing must show up as a change in x.
        node.world = {n % 2 == 0 ? 0.0f : 1.0f, static_cast<float>(n), 0.0f, 1.0f};
        state.wire.push_back(node);
    }
    AirTaserState tapered = state;
    smooth_taser_wire(tapered, 1.0f, true);  // n = 4: nodes 1 to 3
    EXPECT_NE(tapered.wire[1].world[0], 1.0f);
    // Nodes 1 and 3 both start at x 1 between nodes at 0, so the one pulled harder ends nearer 0.
    EXPECT_LT(std::fabs(tapered.wire[1].world[0] - 0.0f),
              std::fabs(tapered.wire[3].world[0] - 0.0f));
    for (std::size_t i = 4; i < 9; ++i) EXPECT_EQ(tapered.wire[i].world, state.wire[i].world) << i;
    AirTaserState even = state;
    smooth_taser_wire(even, 1.0f, false);  // the weight 0.99 throughout, nodes 1 to 7
    // A strength of 1 still gives a weight of 0.99, so node 1 goes from 1 to about 0.01 and not
    // fully to its neighbours' 0.
    EXPECT_EQ(even.wire[1].world[0], 1.0f - 0.99f);
    EXPECT_EQ(even.wire[8].world, state.wire[8].world);

    // Springs pull the interior nodes back to the line, twice as hard
    // against the motion, seven times when small and boosted.
    AirTaserState sprung;
    sprung.wire.resize(4);
    sprung.wire[1].local = {0.001f, 0, -0.001f, 1};
    sprung.wire[2].local = {1.0f, 0, 0, 1};
    sprung.wire[2].velocity = {-1.0f, 0, 0, 0};
    taser_wire_springs(sprung, true, 0.1f);  // k = 30
    // x: pull and motion both at most 0; z: they differ, so it doubles.
    EXPECT_FLOAT_EQ(sprung.wire[1].velocity[0], -0.001f * 30.0f * 7.0f);
    EXPECT_FLOAT_EQ(sprung.wire[1].velocity[2], 0.001f * 30.0f * 2.0f * 7.0f);
    EXPECT_FLOAT_EQ(sprung.wire[1].colour[0], 0.84f);
    EXPECT_FLOAT_EQ(sprung.wire[1].colour[1], 0.84f);
    // The pull of -30 adds to the existing -1 to give -31. Both point the same way, so nothing
    // doubles, and a displacement of 1 is too large for the factor of 7.
    EXPECT_FLOAT_EQ(sprung.wire[2].velocity[0], -1.0f - 30.0f);
    EXPECT_EQ(sprung.wire[2].colour[0], 1.0f);
    EXPECT_EQ(sprung.wire[3].velocity, (CombatPoint{}));  // the ends stay

    Rig rig;
    // Host members are checked when they are used: firing works without scan and the error comes
    // in the first flight frame, while a missing weapon_frame fails at once in fire_air_taser.
    rig.host.scan = nullptr;
    AirTaserState flying;
    ASSERT_TRUE(fire_air_taser(flying, 0, true, 0, rig.owner, rig.host));
    EXPECT_EQ(error_of([&] { rig.frames(flying, 1); }), "Air taser: 0022ba30 is not hosted");
    rig.host.weapon_frame = nullptr;
    AirTaserState idle;
    EXPECT_EQ(error_of([&] { fire_air_taser(idle, 0, true, 0, rig.owner, rig.host); }),
              "Air taser: the controller's vcall +64 is not hosted");
}

}  // namespace air_taser_test
