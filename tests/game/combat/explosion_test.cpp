/*
 * Tests blasts against a fake object registry that places its objects on the x axis. A blast picks
 * its victims at once and returns them as events with an amount and a delay, while the hits reach
 * the registry later, when the scheduler is advanced. The tests cover the falloff between the two
 * radii, that delay, the rules on who may be hit, forwarding to the network, and arithmetic
 * errors.
 */
#include "explosion.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <set>

#include "error_text.h"
#include "script_scheduler.h"

namespace explosion_test {

using tovik::BlastHit;
using tovik::BlastObject;
using tovik::BlastRequest;
using tovik::BlastResult;
using tovik::BlastSource;
using tovik::ExplosionWorld;
using tovik::ObjectWeakHandle;
using tovik::ScriptScheduler;
using tovik::test::error_of;

// A registry of plain objects on the x axis; hits are recorded.
struct Objects final : tovik::BlastObjects {
    std::vector<BlastObject> entries;
    // Handles listed here count as dead for is_live, although registry() still returns their
    // entries.
    std::set<std::uint64_t> gone;
    std::vector<BlastHit> hits;
    std::map<std::uint64_t, BlastSource> sources;

    // Returns a reference into the vector, and the next add may move the entries. Finish any
    // changes through it before adding another object.
    BlastObject& add(std::uint64_t handle, float x, float hit_points = 100.0f, bool actor = true) {
        BlastObject o;
        // The ID is the low 16 bits of the handle, so 0x100001 gets ID 1.
        o.who = {handle, static_cast<std::int32_t>(handle & 0xFFFF)};
        o.is_actor = actor;
        o.enabled = o.present = true;
        o.controlled = true;
        o.player_known = actor;
        o.hit_points = hit_points;
        o.stored_position = {x, 0, 0, 1};
        entries.push_back(o);
        return entries.back();
    }
    // Hands out a copy, so changes to `entries` affect later blasts, not one that has already read
    // the registry.
    std::vector<BlastObject> registry() override { return entries; }
    bool is_live(const ObjectWeakHandle& who) override { return gone.count(who.handle) == 0; }
    void apply_hit(const BlastHit& hit) override { hits.push_back(hit); }
    BlastSource lookup_object(std::uint64_t handle) override { return sources.at(handle); }
};

struct Fixture {
    // Members are built in the order of declaration, and `world` is built from the other two, so
    // it has to stay last.
    Objects objects;
    ScriptScheduler scheduler{ScriptScheduler::kPendingLimit, ScriptScheduler::kCallbackBudget};
    ExplosionWorld world{objects, scheduler};
};

// Centres the blast on the origin, so an object's x is its distance. No source is set, and a test
// that needs one fills it in.
BlastRequest request(float inner, float outer, std::uint32_t damage = 1000, float strength = 1.0f) {
    BlastRequest r;
    r.damage = damage;
    r.explosion_kind = true;
    r.centre = tovik::BlastVector{0, 0, 0, 1};
    r.strength = strength;
    r.inner_radius = inner;
    r.outer_radius = outer;
    return r;
}

TEST(ExplosionWorld, FalloffBetweenTheRadii) {
    struct Case {
        const char* name;
        float inner, outer, distance, strength;
        bool hit;
        std::int32_t amount;
        std::uint8_t kind;
    };
    // Between the radii the amount is damage x (outer - distance) / (outer - inner): at 200 that
    // is 1000 x 100 / 200 = 500, and at 150 it is 750. The outer radius itself is already a miss.
    // When inner is not below outer, a target within outer takes full damage. Strength 0 changes
    // the kind to 0 but not the amount.
    const Case cases[] = {
        {"inside", 100, 300, 50, 1, true, 1000, 2},
        {"at inner radius: falloff with g 1", 100, 300, 100, 1, true, 1000, 2},
        {"halfway", 100, 300, 200, 1, true, 500, 2},
        {"at outer radius", 100, 300, 300, 1, false, 0, 0},
        {"equal radii: no division", 200, 200, 150, 1, true, 1000, 2},
        {"inner beyond outer", 400, 200, 199, 1, true, 1000, 2},
        {"strength 0 still damages", 100, 300, 150, 0, true, 750, 0},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.objects.add(0x100001, c.distance);
        const BlastResult result =
            f.world.blast(request(c.inner, c.outer, 1000, c.strength), false);
        ASSERT_EQ(result.events.size(), c.hit ? 1u : 0u) << c.name;
        if (!c.hit) continue;
        EXPECT_EQ(result.events[0].amount, c.amount) << c.name;
        EXPECT_EQ(result.events[0].kind, c.kind) << c.name;
        // A blast without a source is recorded as handle 0 with ID -1.
        EXPECT_EQ(result.events[0].source, (ObjectWeakHandle{0, -1})) << c.name;
    }
    Fixture f;
    f.objects.add(0x100001, 150);
    BlastRequest r = request(100, 101);
    r.outer_radius = 300;
    // Without the explosion kind the events carry 13 instead of 2. The tremor reaches 600 here,
    // twice the outer radius of 300.
    r.explosion_kind = false;
    const BlastResult result = f.world.blast(r, false);
    EXPECT_EQ(result.events[0].kind, 13);
    EXPECT_EQ(result.tremor_outer, 600.0f);
    EXPECT_EQ(result.inner_radius, 100.0f);
    ASSERT_EQ(f.world.past_blasts().size(), 1u);
}

TEST(ExplosionWorld, DamageLandsLaterWithDistance) {
    Fixture f;
    f.objects.add(0x100001, 0);
    f.objects.add(0x100002, 150);
    f.objects.add(0x100003, 150);
    // Every target lies inside the inner radius, so distance changes just the delay: 150 units
    // take 1000 ms.
    BlastRequest r = request(1000, 2000);
    r.source = BlastSource{{0x100009, 9}, true, {0, 0, 0, 1}};
    const BlastResult result = f.world.blast(r, false);
    ASSERT_EQ(result.events.size(), 3u);
    EXPECT_EQ(result.events[0].delay_ms, 0);
    EXPECT_EQ(result.events[1].delay_ms, 1000);
    // Even a hit with delay 0 goes through the scheduler and is not applied until it is advanced.
    f.scheduler.advance(0);
    ASSERT_EQ(f.objects.hits.size(), 1u);
    EXPECT_EQ(f.objects.hits[0], (BlastHit{0x100001, 0x100009, 1, 2, {0, 0, 0, 1}, 1000.0f}));
    // Removed before its wave arrives: no hit. A removed source turns into none.
    f.objects.gone = {0x100003, 0x100009};
    // The time adds up to 999 ms, one short of the delay, so the second wave has not landed yet.
    f.scheduler.advance(999);
    EXPECT_EQ(f.objects.hits.size(), 1u);
    f.scheduler.advance(1);
    ASSERT_EQ(f.objects.hits.size(), 2u);
    EXPECT_EQ(f.objects.hits[1].victim, 0x100002u);
    EXPECT_EQ(f.objects.hits[1].source, 0u);
    // Counts all three events as delivered, including the one whose victim was gone and which
    // never reached apply_hit.
    EXPECT_EQ(f.world.hits_delivered(), 3u);
}

TEST(ExplosionWorld, DeadActorsAreSkippedExceptOnANetworkClient) {
    for (const bool client : {false, true}) {
        Fixture f;
        // 0.5 hit points count as dead and 1.0 as alive.
        f.objects.add(0x100001, 10, 0.5f);
        f.objects.add(0x100002, 10, 1.0f);
        std::vector<BlastRequest> sent;
        if (client) {
            // Being on the network and being the host are set separately; the client case needs
            // the first on and the second off.
            f.world.set_network(true, [&](const BlastRequest& r) { sent.push_back(r); });
            f.world.set_host(false);
        }
        BlastRequest r = request(50, 100);
        r.source = BlastSource{{0x200001, 4}, true, {0, 0, 0, 1}};
        const BlastResult result = f.world.blast(r, false);
        EXPECT_EQ(result.events.size(), client ? 2u : 1u);
        // The living actor was added last, so back() finds it whether or not the dead one is in
        // the list.
        EXPECT_EQ(result.events.back().victim.handle, 0x100002u);
        EXPECT_EQ(sent.size(), client ? 1u : 0u);
    }
}

TEST(ExplosionWorld, AuthorityGatingAndSkipHumans) {
    Fixture f;
    f.objects.add(0x100001, 10);                   // an NPC: follows the source
    f.objects.add(0x100002, 10).is_player = true;  // a player driven here
    BlastObject& remote_player = f.objects.add(0x100003, 10);
    remote_player.is_player = true;
    remote_player.controlled = false;
    f.objects.add(0xA0000001, 10, 50, false);  // a host object
    f.objects.add(0x100004, 10).retired = true;
    f.objects.add(0x100005, 10).present = false;
    BlastRequest r = request(50, 100);
    r.source = BlastSource{{0x100007, 7}, false, {0, 0, 0, 1}};  // caused elsewhere
    // With a source controlled elsewhere, the NPC and the host object are left to that side, and
    // so is the player who is not driven here. The retired and absent entries are skipped as well,
    // which leaves the local player.
    BlastResult result = f.world.blast(r, true);
    ASSERT_EQ(result.events.size(), 1u);
    EXPECT_EQ(result.events[0].victim.handle, 0x100002u);
    EXPECT_EQ(result.events[0].source, (ObjectWeakHandle{0x100007, 7}));

    r.source->controlled = true;
    // The source is now controlled here, so the NPC and the host object would both qualify, but
    // skip_humans drops the actors and keeps the host object.
    r.skip_humans = true;
    result = f.world.blast(r, false);
    ASSERT_EQ(result.events.size(), 1u);
    EXPECT_EQ(result.events[0].victim.handle, 0xA0000001u);
    f.objects.add(0, 10);
    EXPECT_EQ(error_of([&] { f.world.blast(r, false); }),
              "Explosion: skip-humans reads +4c of a null registry entry");
}

TEST(ExplosionWorld, NetworkForwardingAndArithmeticFailures) {
    Fixture f;
    f.objects.add(0x100001, 10);
    // Turns the network on with no sender. A missing source is reported first, then the missing
    // sender, so the source must be filled in to reach the second error.
    f.world.set_network(true, nullptr);
    BlastRequest r = request(50, 100);
    EXPECT_EQ(error_of([&] { f.world.blast(r, false); }),
              "0021a200: network blast without a source GOBJ");
    r.source = BlastSource{{0x100001, 1}, true, {0, 0, 0, 1}};
    EXPECT_EQ(error_of([&] { f.world.blast(r, false); }),
              "0021a200: network blast sender is not hosted");
    EXPECT_EQ(f.world.blast(r, true).events.size(), 1u);  // received blasts are not sent back
    // A local-only blast is not forwarded, so the missing sender does not matter.
    r.local_only = true;
    EXPECT_EQ(f.world.blast(r, false).events.size(), 1u);

    Fixture g;
    g.objects.add(0x100001, 10);
    // The target at 10 is well inside the inner radius and needs no falloff, yet the infinite
    // outer radius is still refused.
    BlastRequest bad = request(50, std::numeric_limits<float>::infinity());
    EXPECT_EQ(error_of([&] { g.world.blast(bad, false); }), "Explosion: nonfinite arithmetic");
    // 3e9 is above 2147483647, the largest 32-bit signed value, so the hit points cannot be turned
    // into an integer.
    g.objects.entries[0].hit_points = 3e9f;
    EXPECT_EQ(error_of([&] { g.world.blast(request(50, 100), false); }),
              "Explosion: value outside the integer range");

    // create_blast looks up its source and always uses the explosion kind.
    Fixture h;
    h.objects.add(0x100001, 30);
    h.objects.sources[0x100008] = BlastSource{{0x100008, 8}, true, {20, 0, 0, 1}};
    // The centre comes from the stored source at x = 20, so the object at 30 is 10 away and lies
    // between the radii 5 and 100.
    const BlastResult result = h.world.create_blast(0x100008, 40, 1.0f, 5, 100);
    EXPECT_EQ(result.centre, (tovik::BlastVector{20, 0, 0, 1}));
    ASSERT_EQ(result.events.size(), 1u);
    EXPECT_EQ(result.events[0].kind, 2);
    EXPECT_EQ(result.events[0].amount, 37);  // (1 - 5/95) x 40 = 37.9, truncated
}

}  // namespace explosion_test
