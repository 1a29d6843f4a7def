/*
 * Checks the three stages of a melee attack against recording hosts: picking a target, applying a
 * hit, and performing a takedown or swing. Arena models actors as plain Body records and answers
 * the picker's and the hit code's questions from them, while Attack does the same for the paired
 * motions and one-shot clips. Callbacks with an effect append a line of text to calls, so
 * comparing the whole list checks arguments, order and the absence of extra effects. A last test
 * covers the float helpers used for takedowns.
 */
#include "melee.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "error_text.h"

namespace melee_test {

using namespace tovik;
using tovik::test::error_of;

// The low byte serves as the object id in this file, so the attacker has id 0 and the victim id 1.
constexpr std::uint64_t kAttacker = 0x100000;
constexpr std::uint64_t kVictim = 0x100001;

// The defaults describe a living, still, non-player actor at the origin facing +y, so a case only
// spells out what differs. Tests initialise it by position, so the order of the fields matters.
struct Body {
    CombatPoint position{0, 0, 0, 1};
    float heading = 0.0f;  // radians from +y toward -x
    bool player = false;
    std::uint8_t life = 1;
    bool actor_class = true;
    bool invulnerable = false;
    float speed = 0.0f;
    bool stun_immune = false;
};

// Actors standing in a flat world; every attack callback is recorded.
struct Arena {
    // The attacker is present from the start, at the origin with heading 0; tests add only the
    // others. The lambdas below capture this, so an Arena has to stay where it was built.
    std::map<std::uint64_t, Body> bodies{{kAttacker, {}}};
    // In each record the weapon type comes first, then the damage amount, 35 for the knife. The
    // knife's 8 reappears as the second number passed to damage.
    std::map<std::uint32_t, MeleeRecord> records{
        {1, {kMeleeKnife, 35, 8}}, {2, {kMeleeBaton, 0, 0}}, {3, {kMeleeTorch, 0, 0}}};
    bool wall = false;
    std::vector<std::string> calls;
    MeleeHost host;

    Arena() {
        host.object_id = [](std::uint64_t o) { return static_cast<std::int32_t>(o & 0xFF); };
        // at() throws for a handle that has no Body, so a question about an actor the test never
        // placed fails the test instead of being answered with defaults.
        host.player = [this](std::uint64_t o) { return bodies.at(o).player; };
        host.life_state = [this](std::uint64_t o) { return bodies.at(o).life; };
        host.actor_class = [this](std::uint64_t o) { return bodies.at(o).actor_class; };
        host.position = [this](std::uint64_t o) { return bodies.at(o).position; };
        host.matrix = [this](std::uint64_t o) {
            const Body& b = bodies.at(o);
            const float c = std::cos(b.heading), s = std::sin(b.heading);
            // Row 1 is the facing and row 3 the position. Heading 0 gives (0, 1), and a quarter
            // turn gives (-1, 0), which is the turn from +y toward -x.
            return CombatMatrix{{{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, b.position}};
        };
        host.eye = [this](std::uint64_t o) {
            CombatPoint p = bodies.at(o).position;
            p[2] += 1.5f;
            return p;
        };
        host.invulnerable = [this](std::uint64_t o) { return bodies.at(o).invulnerable; };
        host.velocity = [this](std::uint64_t o) -> std::optional<float> {
            return bodies.at(o).speed;
        };
        host.record = [this](std::uint32_t id) -> std::optional<MeleeRecord> {
            // Looked up with count first, because operator[] would add an empty record for an
            // unknown id and hide the miss.
            if (!records.count(id)) return std::nullopt;
            return records[id];
        };
        host.blocked = [this](const CombatPoint&, const CombatPoint&, std::int32_t mask) {
            // Checked inside the callback, so each line-of-sight query made through an Arena has
            // to use this mask.
            EXPECT_EQ(mask, 88);
            return wall;
        };
        host.stun_immune = [this](std::uint64_t o) { return bodies.at(o).stun_immune; };
        host.byte_14 = [](std::uint64_t) { return true; };
        host.statistic = [this](std::int32_t s, std::int32_t n) {
            calls.push_back("statistic " + std::to_string(s) + " " + std::to_string(n));
        };
        host.stun = [this](std::uint64_t v, std::uint64_t src, std::int32_t a, float b, float c) {
            calls.push_back("stun " + std::to_string(v) + " " + std::to_string(src) + " " +
                            std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
        };
        host.hit_volumes = [this](const CombatPoint&, const CombatPoint& dir, std::int32_t n,
                                  float) {
            calls.push_back("volumes " + std::to_string(dir[1]) + " " + std::to_string(n));
        };
        host.damage = [this](std::uint64_t, std::uint64_t, std::int32_t cls, std::int32_t kind,
                             std::int32_t second, float amount) {
            calls.push_back("damage " + std::to_string(cls) + " " + std::to_string(kind) + " " +
                            std::to_string(second) + " " + std::to_string(amount));
        };
        host.ignite = [this](std::uint64_t, bool on, std::uint64_t, std::int32_t, std::int32_t,
                             float value) {
            calls.push_back("ignite " + std::to_string(on) + " " + std::to_string(value));
        };
    }
    // Offers the attacker as a candidate too, since it is one of the bodies, so the picker has to
    // leave it out by itself. The map hands candidates over in rising handle order, not by
    // distance.
    MeleeTargetPick pick() {
        std::vector<TargetRef> candidates;
        for (const auto& [handle, body] : bodies)
            candidates.push_back({handle, static_cast<std::int32_t>(handle & 0xFF)});
        return pick_melee_target(kAttacker, candidates, host);
    }
};

TEST(MeleePick, ReachIsFiveAndAHalfAcrossAndUnderTwoUp) {
    struct Case {
        CombatPoint at;
        bool reached;
    };
    // Both limits are exclusive: 5.4 is reached and 5.5 is not, 1.9 is reached and 2.0 is not. The
    // last case lies only 4.47 away, the root of 16 + 4, so it is the angle that rules it out.
    const Case cases[] = {
        {{0, 5.4f, 0, 1}, true},  {{0, 5.5f, 0, 1}, false},
        {{0, 3, 1.9f, 1}, true},  {{0, 3, 2.0f, 1}, false},
        {{0, 3, -1.9f, 1}, true}, {{-2, 2, 0, 1}, true},  // 0.79 rad off the facing
        {{-4, 2, 0, 1}, false},                           // 1.107 rad: beyond 1.1
    };
    for (const Case& c : cases) {
        Arena a;
        a.bodies[kVictim] = {c.at};
        // A target of 0 means that nobody was picked.
        EXPECT_EQ(a.pick().target, c.reached ? kVictim : 0u) << c.at[1] << " " << c.at[2];
    }
    Arena nearest;
    nearest.bodies[kVictim] = {{0, 4, 0, 1}};
    nearest.bodies[kVictim + 1] = {{0, 2, 0, 1}};
    nearest.bodies[kVictim + 2] = {{0, 1, 0, 1}, 0, true};      // a player
    nearest.bodies[kVictim + 3] = {{0, 1, 0, 1}, 0, false, 3};  // dead
    // The player and the dead actor are both closer, at 1, but neither counts. Of the two left,
    // the one at 2 beats the one at 4, although its handle comes later.
    EXPECT_EQ(nearest.pick().target, kVictim + 1);
}

TEST(MeleePick, ATakedownNeedsAStillTargetFacingAway) {
    struct Case {
        float heading;  // of the victim; the attacker is behind it at heading 0
        float speed;
        bool invulnerable;
        bool takedown;
    };
    // The victim stays the target in each case and only the takedown flag changes. The angle is
    // measured at the victim, between its facing and the direction to the attacker; these cases
    // put the limit between 1.94 and 2.14 rad, and the speed limit above 0.5 and no higher than
    // 1.0.
    const Case cases[] = {
        {0.0f, 0.0f, false, true},   // facing away: the attacker is pi behind
        {1.2f, 0.0f, false, false},  // the attacker pi - 1.2 = 1.94 rad off its facing
        {1.0f, 0.5f, false, true},   // pi - 1.0 = 2.14 rad, slower than 1.0
        {1.0f, 1.0f, false, false},  // walking
        {0.0f, 0.0f, true, false},
    };
    for (const Case& c : cases) {
        Arena a;
        // The attacker stands at the origin, so from the victim it lies toward -y.
        a.bodies[kVictim] = {{0, 3, 0, 1}, c.heading};
        a.bodies[kVictim].speed = c.speed;
        a.bodies[kVictim].invulnerable = c.invulnerable;
        EXPECT_EQ(a.pick(), (MeleeTargetPick{kVictim, c.takedown})) << c.heading;
    }
}

TEST(MeleeHit, WeaponsHurtStunOrIgnite) {
    struct Case {
        std::uint32_t record;
        bool lethal;
        Body victim;
        MeleeHitResult result;
        std::vector<std::string> calls;
    };
    const Body plain{{0, 2, 0, 1}};
    Body immune = plain;
    immune.stun_immune = true;
    Body dead = plain;
    dead.life = 2;
    const Case cases[] = {
        {1,
         false,
         plain,
         {MeleeOutcome::damaged, false, true},
         {"volumes 1.000000 2", "damage 3 9 8 35.000000"}},
        {1, true, plain, {MeleeOutcome::damaged, false, false}, {"damage 2 9 8 100000.000000"}},
        {2,
         false,
         plain,
         {MeleeOutcome::stunned, false, false},
         {"stun 1048577 0 1 0.500000 10000.000000"}},
        {2, false, immune, {MeleeOutcome::unhurt, false, false}, {}},
        {3, false, plain, {MeleeOutcome::ignited, false, false}, {"ignite 1 -1.000000"}},
        {3, false, dead, {MeleeOutcome::unhurt, false, false}, {}},
    };
    for (const Case& c : cases) {
        Arena a;
        a.bodies[kVictim] = c.victim;
        EXPECT_EQ(
            apply_melee_hit({kMeleeHitKind, c.record, kAttacker, kVictim, c.lethal, true}, a.host),
            c.result)
            << c.record;
        // An unhurt victim must leave the list empty, so the immune and dead cases also prove that
        // no callback with an effect ran.
        EXPECT_EQ(a.calls, c.calls) << c.record;
    }
    Arena player;
    player.bodies[kAttacker].player = true;
    player.bodies[kVictim] = plain;
    apply_melee_hit({kMeleeHitKind, 2, kAttacker, kVictim, false, true}, player.host);
    // With a player attacking, the statistic is counted before the stun is applied.
    EXPECT_EQ(player.calls.front(), "statistic 6 1");
    Arena walled;
    walled.bodies[kVictim] = plain;
    walled.wall = true;
    // With the line blocked, the knife that did 35 damage above returns the default result.
    EXPECT_EQ(apply_melee_hit({kMeleeHitKind, 1, kAttacker, kVictim, false, true}, walled.host),
              MeleeHitResult{});
    EXPECT_EQ(apply_melee_hit({4, 1, kAttacker, kVictim, false, true}, walled.host),
              MeleeHitResult{});
    // An empty callback has to be reported by name; calling an empty std::function directly would
    // throw bad_function_call, which says nothing about which one was missing.
    walled.host.blocked = nullptr;
    EXPECT_EQ(error_of([&] {
                  apply_melee_hit({kMeleeHitKind, 1, kAttacker, kVictim, false, true}, walled.host);
              }),
              "Actor melee: host blocked (003caa50 / 00148290) is not hosted");
}

// Every attack callback appends a line; the target's life state and
// whether the one-shot clip is taken are set per case.
struct Attack {
    std::uint8_t target_life = 1;
    bool attacker_player = false;
    bool clip_taken = true;
    bool retained_resolved = true;
    std::vector<std::string> calls;
    MeleeAttackHost host;

    Attack() {
        // Handles other than the attacker's print as T, 0 included, so replicate tests for 0
        // itself. The other callbacks capture this helper by copy because it is a local of the
        // constructor and they outlive it.
        const auto name = [](std::uint64_t o) { return o == kAttacker ? "A" : "T"; };
        host.life_state = [this](std::uint64_t) { return target_life; };
        host.clear_physical = [=, this](std::uint64_t o) {
            calls.push_back(std::string("clear ") + name(o));
        };
        host.physical_reset = [=, this](std::uint64_t o) {
            calls.push_back(std::string("reset ") + name(o));
        };
        host.resolve = [=, this](std::uint64_t o, std::string_view motion) {
            calls.push_back(std::string("resolve ") + name(o) + " " + std::string(motion));
            ActorMotionRegistration r;
            // The node is the length of the motion's name, which lets an install line be matched
            // to the resolve before it: throat_cut_pt1 has 14 letters and gives install 14,
            // snapping_neck_pt1 gives 17.
            r.node = motion.size();
            r.has_node = true;
            return r;
        };
        host.retained = [this](std::uint64_t) {
            ActorMotionRegistration r;
            // 99 is longer than any motion name used here, so install 99 can only be the retained
            // motion.
            r.node = 99;
            r.has_node = retained_resolved;
            return r;
        };
        host.install = [=, this](std::uint64_t o, const ActorMotionRegistration& r) {
            calls.push_back(std::string("install ") + name(o) + " " + std::to_string(r.node));
        };
        host.matrix = [](std::uint64_t) {
            // Row 1 is (1, 0), so the actor faces +x, and it stands at (10, 20). The same pose is
            // returned for whichever actor is asked about.
            return CombatMatrix{{{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {10, 20, 0, 1}}};
        };
        host.teleport = [=, this](std::uint64_t o, const CombatMatrix& pose) {
            calls.push_back(std::string("teleport ") + name(o) + " " + std::to_string(pose[3][0]) +
                            " " + std::to_string(pose[3][1]));
        };
        host.death_motion = [=, this](std::uint64_t o, std::string_view motion, std::uint8_t code) {
            calls.push_back(std::string("death ") + name(o) + " " + std::string(motion) + " " +
                            std::to_string(code));
        };
        host.damage = [=, this](std::uint64_t v, std::uint64_t a, std::int32_t cls,
                                std::int32_t kind, std::int32_t, float amount) {
            calls.push_back(std::string("damage ") + name(v) + " by " + name(a) + " " +
                            std::to_string(cls) + " " + std::to_string(kind) + " " +
                            std::to_string(amount));
        };
        host.player = [this](std::uint64_t o) { return o == kAttacker && attacker_player; };
        host.push_world_object = [=, this](std::uint64_t o) {
            calls.push_back(std::string("camera ") + name(o));
        };
        host.one_shot = [this](std::uint64_t, std::string_view clip) {
            calls.push_back("one-shot " + std::string(clip));
            return clip_taken;
        };
        host.position = [](std::uint64_t) { return CombatPoint{1, 2, 3, 1}; };
        host.sound = [this](const CombatPoint& at) {
            calls.push_back("sound " + std::to_string(at[0]));
        };
        host.replicate = [=, this](std::uint64_t a, std::uint64_t t, bool takedown) {
            calls.push_back(std::string("replicate ") + name(a) + " " + (t ? name(t) : "-") + " " +
                            std::to_string(takedown));
        };
    }
};

// A request that starts a takedown when the attacker is idle and the target alive. Tests switch
// single fields off from here, so a refusal can be put down to the field they changed.
TakedownRequest takedown_of(std::uint8_t type) {
    TakedownRequest q;
    q.attacker = kAttacker;
    q.target = kVictim;
    q.target_id = 17;
    q.type = type;
    q.takedown = true;
    q.swing = true;
    q.target_is_actor = true;
    return q;
}

TEST(MeleeAttack, TakedownsPlayThePairedMotionsAndKill) {
    struct Case {
        const char* name;
        std::uint8_t type;
        bool clear_both;
        std::vector<std::string> calls;
    };
    // The order matters as much as the content: the attacker's motion is installed and reset
    // before its retained one goes in, the victim is moved into place before its own motion
    // starts, and the damage comes last. The two kills differ in motion names, in the damage kind,
    // 9 or 10, and in the clear calls asked for by the request.
    const Case cases[] = {
        {"throat cut",
         kMeleeKnife,
         false,
         {"resolve A throat_cut_pt1", "install A 14", "reset A", "install A 99",
          "teleport T 12.000000 17.000000", "resolve T animThroatSlit", "install T 14",
          "death T throat_cut_pt2 1", "damage T by A 2 9 10000.000000"}},
        {"neck snap",
         kMeleeNeckSnap,
         true,
         {"clear A", "clear T", "resolve A snapping_neck_pt1", "install A 17", "reset A",
          "install A 99", "teleport T 12.000000 17.000000", "resolve T animNeckSnap",
          "install T 12", "death T snapping_neck_pt2 1", "damage T by A 2 10 10000.000000"}},
    };
    for (const Case& c : cases) {
        Attack a;
        MeleeState state;
        TakedownRequest q = takedown_of(c.type);
        q.clear_attacker = q.clear_target = c.clear_both;
        // The offset is in the attacker's frame: 3 times row 0 is (0, -3) and 2 times row 1 is (2,
        // 0), so from (10, 20) the victim lands at (12, 17).
        q.pose_offset = {3, 2, 0, 1};  // the attacker faces +x from (10, 20)
        EXPECT_EQ(perform_melee(state, q, a.host), (MeleeAttackResult{true, true, false, false}))
            << c.name;
        EXPECT_EQ(a.calls, c.calls) << c.name;
        // A takedown takes the attacker out of action and remembers the victim's id.
        EXPECT_TRUE(state.busy) << c.name;
        EXPECT_EQ(state.target_id, 17) << c.name;
    }

    // A player's takedown cuts to the victim; a networked one is sent on.
    Attack player;
    player.attacker_player = true;
    // The three values are busy, networked and the remembered target id, with -1 for none.
    MeleeState networked{false, true, -1};
    EXPECT_EQ(perform_melee(networked, takedown_of(kMeleeKnife), player.host),
              (MeleeAttackResult{true, true, false, true}));
    // Only the tail is compared, since the calls before it are those of the throat cut above.
    EXPECT_EQ(std::vector<std::string>(player.calls.end() - 2, player.calls.end()),
              (std::vector<std::string>{"camera T", "replicate A T 1"}));

    Attack unresolved;
    // The retained motion is needed partway through the takedown, so a missing one is an error and
    // not a quiet skip.
    unresolved.retained_resolved = false;
    MeleeState state;
    EXPECT_EQ(error_of([&] { perform_melee(state, takedown_of(kMeleeKnife), unresolved.host); }),
              "Actor melee: the retained motion (+326c) is unresolved");
}

TEST(MeleeAttack, SwingsAndRefusals) {
    struct Case {
        const char* name;
        std::uint8_t type;
        bool takedown;
        std::uint64_t target;
        std::uint8_t target_life;
        bool clip_taken;
        MeleeAttackResult result;
        std::vector<std::string> calls;
        std::int32_t target_id;  // remembered afterwards
    };
    // The third result flag says the clip was accepted, and the fifth that a swing was tried: a
    // refused clip clears only the third, while the bare hand, which asks for no clip, clears
    // both.
    const Case cases[] = {
        // A dying target cannot be taken down: the knife stabs instead, silently.
        {"dying target",
         kMeleeKnife,
         true,
         kVictim,
         2,
         true,
         {true, false, true, false, true},
         {"one-shot knife_stabbing"},
         17},
        {"knife at nobody",
         kMeleeKnife,
         false,
         0,
         1,
         true,
         {true, false, true, false, true},
         {"one-shot knife_stabbing", "sound 1.000000"},
         -1},
        // The baton never takes down and always sounds.
        {"baton takedown",
         kMeleeBaton,
         true,
         kVictim,
         1,
         true,
         {true, false, true, false, true},
         {"one-shot stun_baton", "sound 1.000000"},
         17},
        {"torch",
         kMeleeTorch,
         false,
         kVictim,
         1,
         true,
         {true, false, true, false, true},
         {"one-shot stun_baton", "sound 1.000000"},
         17},
        {"clip refused",
         kMeleeBaton,
         false,
         kVictim,
         1,
         false,
         {true, false, false, false, true},
         {"one-shot stun_baton"},
         -1},
        // The bare hand has no swing.
        {"bare hand", kMeleeNeckSnap, false, kVictim, 1, true, {true, false, false, false}, {}, -1},
    };
    for (const Case& c : cases) {
        Attack a;
        a.target_life = c.target_life;
        a.clip_taken = c.clip_taken;
        MeleeState state;
        TakedownRequest q = takedown_of(c.type);
        q.takedown = c.takedown;
        // The request keeps target id 17 even when the target is 0, so the -1 expected for the
        // knife at nobody shows that the id is not remembered without a target.
        q.target = c.target;
        EXPECT_EQ(perform_melee(state, q, a.host), c.result) << c.name;
        EXPECT_EQ(a.calls, c.calls) << c.name;
        // Only an accepted clip makes the attacker busy; after a refusal it can attack again at
        // once.
        EXPECT_EQ(state.busy, c.result.one_shot_accepted) << c.name;
        EXPECT_EQ(state.target_id, c.target_id) << c.name;
    }

    // A busy attacker, and a networked one whose count has not run down,
    // start nothing.
    Attack a;
    MeleeState busy{true, false, 5};
    EXPECT_EQ(perform_melee(busy, takedown_of(kMeleeKnife), a.host), MeleeAttackResult{});
    MeleeState networked{false, true, -1};
    TakedownRequest counting = takedown_of(kMeleeKnife);
    counting.count = 0.5f;
    EXPECT_EQ(perform_melee(networked, counting, a.host), MeleeAttackResult{});
    EXPECT_TRUE(a.calls.empty());
    // The same state is used again, so the refusal above must not have marked the attacker busy.
    // At a count of 0 the swing starts and is sent on, with 0 for no takedown.
    counting.count = 0.0f;
    counting.takedown = false;
    EXPECT_EQ(perform_melee(networked, counting, a.host),
              (MeleeAttackResult{true, false, true, true, true}));
    EXPECT_EQ(a.calls.back(), "replicate A T 0");

    a.host.one_shot = nullptr;
    // This state is idle and not networked, so the request gets as far as the clip, where the
    // empty callback is reported.
    MeleeState idle;
    EXPECT_EQ(error_of([&] { perform_melee(idle, counting, a.host); }),
              "Actor melee: host one_shot (001cae20) is not hosted");
}

TEST(TakedownArithmetic, FlushAndDivide) {
    // 1e-40 is below the smallest normal float, about 1.18e-38, so it becomes zero.
    EXPECT_EQ(takedown_flush(1e-40f), 0.0f);
    // The sign is tested separately because -0.0f compares equal to 0.0f.
    EXPECT_TRUE(std::signbit(takedown_flush(-1e-40f)));
    EXPECT_EQ(error_of([] { takedown_flush(NAN); }), "Takedown camera: nonfinite arithmetic");
    // Dividing by zero gives the largest finite float, not infinity, and a negative zero below
    // makes it negative. Zero over negative zero still gives the positive value, where ordinary
    // float division would give NaN.
    EXPECT_EQ(console_divide(1.0f, 0.0f), 3.4028235e38f);
    EXPECT_EQ(console_divide(1.0f, -0.0f), -3.4028235e38f);
    EXPECT_EQ(console_divide(0.0f, -0.0f), 3.4028235e38f);
    EXPECT_EQ(console_divide(6.0f, 3.0f), 2.0f);
}

}  // namespace melee_test
