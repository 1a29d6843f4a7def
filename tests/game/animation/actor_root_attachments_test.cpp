/*
 * Tests a table of placed nodes that form parent chains, where a root may also hang from a
 * transform outside the table. Each node keeps a local placement and a cached world transform;
 * reading the world transform of a node works down from its ancestors and stores the results,
 * while the peek function computes the same bits and stores nothing. Setters take world values and
 * turn them back into local ones under the current parent. A call that fails must leave the table
 * bit for bit as it was, so many cases compare a full dump taken before and after. Links between
 * nodes are written by hand here, on the parent and on the child.
 */
#include "actor_root_attachments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "actor_root_world.h"
#include "error_text.h"

#ifdef TOVIK_HAVE_ROOT_CHAIN_CASES
#include "root_chain_cases.h"
#endif

namespace tovik::actor_root_attachments_test {

using test::error_of;

// Sets only the local rotation and position; displacement, second placement and flags keep their
// defaults.
RootPlacement placed_at(const Float4& rotation, const Float4& position) {
    RootPlacement p;
    p.rotation = rotation;
    p.position = position;
    return p;
}

// Quaternions are stored x, y, z, w, so a turn about z fills the last two slots with the sine and
// cosine of half the angle; turn_z(0) is {0, 0, 0, 1}.
Float4 turn_z(float angle) {
    return {0.0f, 0.0f, std::sin(angle / 2.0f), std::cos(angle / 2.0f)};
}

// Compares component by component, so a quaternion and its negation count as different although
// they describe the same turn.
void expect_near(const RootParentTransform& got, const RootParentTransform& want, float tolerance,
                 const std::string& what) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(got.rotation[i], want.rotation[i], tolerance) << what << " rotation " << i;
        EXPECT_NEAR(got.position[i], want.position[i], tolerance) << what << " position " << i;
    }
}

// Every stored bit of the table, for checking that a failed call changed nothing.
std::vector<std::uint32_t> bits_of(const ActorRootAttachments& table) {
    std::vector<std::uint32_t> out;
    // Copies bits rather than comparing floats, so a change from 0 to -0 shows up and a NaN can
    // equal itself.
    const auto put4 = [&](const Float4& v) {
        for (const float f : v) out.push_back(std::bit_cast<std::uint32_t>(f));
    };
    for (std::size_t i = 0; i < table.size(); ++i) {
        const RootAttachmentNode& n = table.entry(i);
        const RootPlacement& p = n.placement;
        for (const Float4* v : {&p.rotation, &p.position, &p.displacement, &p.world_rotation,
                                &p.world_position, &n.world.rotation, &n.world.position,
                                &n.world_motion, &n.world_secondary.rotation,
                                &n.world_secondary.position})
            put4(*v);
        // Packs five flags into bits 0 to 4. Bit 4 also tells whether the eight words of an
        // external parent follow, so a table with one cannot be mistaken for a table without. As
        // the dump holds cached world values, a mere cache fill counts as a change too.
        out.push_back(p.placed | p.evaluated << 1 | p.world_set << 2 | n.linked << 3 |
                      n.external_parent.has_value() << 4);
        out.push_back(std::uint32_t(p.steps));
        out.push_back(std::uint32_t(n.parent));
        if (n.external_parent) {
            put4(n.external_parent->rotation);
            put4(n.external_parent->position);
        }
        for (const std::uint64_t c : n.children) out.push_back(std::uint32_t(c));
    }
    return out;
}

// Node 0 with child 1 with child 2.
ActorRootAttachments chain() {
    ActorRootAttachments table;
    // Each node is offset along a different axis, by 1, 2 and 3, and turned by a different angle,
    // so mixing up two nodes or the order of composition shows in the result.
    table.add(placed_at(turn_z(0.3f), {1.0f, 0.0f, 0.0f, 1.0f}));
    table.add(placed_at(turn_z(0.2f), {0.0f, 2.0f, 0.0f, 1.0f}));
    table.add(placed_at(turn_z(0.1f), {0.0f, 0.0f, 3.0f, 1.0f}));
    // Both directions of each link have to be set: the parent index leads up when a world
    // transform is resolved, and the child list leads down when a parent moves.
    for (std::uint64_t i = 1; i < 3; ++i) {
        table.entry(i).linked = true;
        table.entry(i).parent = i - 1;
        table.entry(i - 1).children.push_back(i);
        table.entry(i).placement.placed = true;
    }
    return table;
}

#ifdef TOVIK_HAVE_ROOT_CHAIN_CASES
TEST(ActorRootAttachments, ChainsUnderExternalParentsMatchNumpy) {
    // The reference cases hold doubles and three position components; this narrows them to float
    // and adds the w of 1 that placements must have.
    const auto single = [](const test::RootChainTransform& t) {
        return RootParentTransform{{float(t.rotation[0]), float(t.rotation[1]),
                                    float(t.rotation[2]), float(t.rotation[3])},
                                   {float(t.position[0]), float(t.position[1]),
                                    float(t.position[2]), 1.0f}};
    };
    int index = 0;
    std::size_t deepest = 0;
    for (const test::RootChainCase& c : test::kRootChainCases) {
        ActorRootAttachments table;
        for (std::size_t k = 0; k < c.nodes.size(); ++k) {
            const RootParentTransform t = single(c.nodes[k]);
            table.add(placed_at(t.rotation, t.position));
            if (k > 0) {
                table.entry(k).linked = true;
                table.entry(k).parent = k - 1;
                table.entry(k - 1).children.push_back(k);
                table.entry(k).placement.placed = true;
            }
        }
        // Snapped onto the parent, then given its own placement under it.
        table.attach_external(0, single(c.external), true);
        // Snapping puts the node exactly on its external parent, so its own placement has to be
        // assigned afterwards; assigned first, it would be lost.
        table.assign(0, placed_at(single(c.nodes[0]).rotation, single(c.nodes[0]).position));
        // Only x, y and z of the position are compared, as the reference data has no w.
        const auto expect_worlds = [&](const std::vector<test::RootChainTransform>& worlds,
                                       const char* parent) {
            for (std::size_t k = 0; k < c.nodes.size(); ++k) {
                const RootParentTransform got = table.world_transform(k);
                for (int i = 0; i < 4; ++i)
                    EXPECT_NEAR(got.rotation[i], worlds[k].rotation[i], 1e-5)
                        << "chain " << index << " node " << k << " under the " << parent;
                for (int i = 0; i < 3; ++i)
                    EXPECT_NEAR(got.position[i], worlds[k].position[i], 1e-5)
                        << "chain " << index << " node " << k << " under the " << parent;
            }
        };
        // This pass also fills the caches down the chain, so the check after the move would catch
        // a node that kept its old world transform.
        expect_worlds(c.worlds, "first parent");
        // Carried along: every cached world transform down the chain follows.
        table.move_external(0, single(c.moved));
        expect_worlds(c.moved_worlds, "moved parent");
        deepest = std::max(deepest, c.nodes.size());
        ++index;
    }
    // Guards against an empty or shortened case table, with which the loop would pass without
    // testing much. The depth check makes sure that long chains are among the cases.
    EXPECT_EQ(index, 200);
    EXPECT_GE(deepest, 20u);
}
#endif

TEST(ActorRootAttachments, AddAndPlacementChecks) {
    ActorRootAttachments table;
    // Each add returns the index of the new node, which is the size before the call.
    EXPECT_EQ(table.add(RootPlacement{}), 0u);
    EXPECT_EQ(table.add(RootPlacement{}), 1u);
    EXPECT_EQ(table.add(RootPlacement{}), 2u);
    while (table.size() < kMaxRootAttachments) table.add(RootPlacement{});
    EXPECT_EQ(error_of([&] { table.add(RootPlacement{}); }), "Root attachment node limit");
    struct Case {
        std::function<void(RootPlacement&)> change;
        std::string error;
    };
    // 0.99999994 is the float just below 1, so w must be exactly 1 and not merely close. 1e-40 is
    // finite but subnormal, and is refused with the same message as NaN.
    const std::vector<Case> cases = {
        {[](RootPlacement& p) { p.position[3] = 0.99999994f; },
         "Root attachment requires affine retained placements"},
        {[](RootPlacement& p) { p.world_position[3] = 2.0f; },
         "Root attachment requires affine retained placements"},
        {[](RootPlacement& p) { p.displacement[1] = 1e-40f; },
         "Invalid root attachment arithmetic"},
        {[](RootPlacement& p) { p.world_rotation[0] = NAN; }, "Invalid root attachment arithmetic"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        RootPlacement p;
        // The outer table is still full at this point, so getting the placement error instead of
        // the limit error proves which check comes first.
        cases[i].change(p);
        // A bad placement is refused before the limit is looked at.
        EXPECT_EQ(error_of([&] { table.add(p); }), cases[i].error) << i;
        ActorRootAttachments small;
        small.add(RootPlacement{});
        EXPECT_EQ(error_of([&] { small.assign(0, p); }), cases[i].error) << i;
    }
}

TEST(ActorRootAttachments, ExternalParents) {
    const RootParentTransform carrier{turn_z(1.0f), {5.0f, 6.0f, 7.0f, 1.0f}};
    ActorRootAttachments table = chain();
    const RootParentTransform before = table.world_transform(0);
    const RootParentTransform child_before = table.world_transform(2);
    EXPECT_FALSE(table.is_bound(0));
    // With false, the local placement is recomputed so that the world transform stays put; with
    // true, as further down, the node jumps onto the carrier.
    table.attach_external(0, carrier, false);
    EXPECT_TRUE(table.is_bound(0));
    // Where it was, now relative to the carrier.
    expect_near(table.world_transform(0), before, 1e-5f, "kept");
    expect_near(table.world_transform(2), child_before, 1e-5f, "child kept");
    // Taken after attaching, so this is the placement relative to the carrier and no longer the
    // one that chain() gave.
    const RootParentTransform local = {table.entry(0).placement.rotation,
                                       table.entry(0).placement.position};

    // The carrier moves along x and turns: the node goes with it.
    const RootParentTransform moved{turn_z(1.5f), {8.0f, 6.0f, 7.0f, 1.0f}};
    table.move_external(0, moved);
    // Compared exactly: moving the carrier must change world values alone, because rewriting the
    // local placement on each move would let rounding errors add up.
    EXPECT_EQ(table.entry(0).placement.rotation, local.rotation);
    EXPECT_EQ(table.entry(0).placement.position, local.position);
    expect_near(table.world_transform(0), make_root_pose(local, &moved), 1e-6f, "moved");
    const RootParentTransform carried = table.world_transform(0);

    // Node 0 already has an external parent and node 1 has a parent in the table; either one rules
    // out an external parent.
    EXPECT_EQ(error_of([&] { table.attach_external(0, carrier, false); }),
              "Root attachment external parent of a parented node");
    EXPECT_EQ(error_of([&] { table.attach_external(1, carrier, false); }),
              "Root attachment external parent of a parented node");
    // The refused attach must not have replaced the parent, which still has the moved position.
    EXPECT_EQ(table.entry(0).external_parent->position, moved.position);

    // Detaching keeps the world transform as attaching did, so the result is compared with where
    // the carrier had last taken the node.
    table.detach_external(0);
    EXPECT_FALSE(table.is_bound(0));
    expect_near(table.world_transform(0), carried, 1e-6f, "detached");
    const auto bits = bits_of(table);
    // A second detach is allowed and changes no bit, unlike moving a missing parent, which is an
    // error.
    table.detach_external(0);  // nothing to detach
    EXPECT_EQ(bits_of(table), bits);
    EXPECT_EQ(error_of([&] { table.move_external(0, carrier); }),
              "Root attachment has no external parent");

    ActorRootAttachments snapped = chain();
    snapped.attach_external(0, carrier, true);
    expect_near(snapped.world_transform(0), carrier, 1e-6f, "snapped");
    // The motion and the second placement keep their world values.
    ActorRootAttachments motion;
    RootPlacement m = placed_at(turn_z(0.0f), {0, 0, 0, 1});
    // The displacement has w 0 because it is a direction: the carrier may turn it but not shift
    // it.
    m.displacement = {1.0f, 0.0f, 0.0f, 0.0f};
    m.world_position = {0.0f, 1.0f, 0.0f, 1.0f};
    motion.add(m);
    motion.attach_external(0, carrier, false);
    const ResolvedRoot r = motion.snapshot(0);
    EXPECT_NEAR(r.world_motion[0], 1.0f, 1e-6f);
    EXPECT_NEAR(r.world_motion[1], 0.0f, 1e-6f);
    EXPECT_EQ(r.world_motion[3], 0.0f);
    EXPECT_NEAR(motion.secondary_world_transform(0).position[1], 1.0f, 1e-6f);
    // To remain (1, 0, 0) in the world under a carrier turned by 1 radian, the stored vector is
    // turned by -1 radian, giving about (0.54, -0.84, 0).
    EXPECT_NEAR(motion.entry(0).placement.displacement[1], -std::sin(1.0f), 1e-6f);
}

TEST(ActorRootAttachments, WorldSetters) {
    const RootParentTransform carrier{turn_z(0.7f), {1.0f, 2.0f, 3.0f, 1.0f}};
    // Runs the same steps with and without a carrier, since a world value has to be converted
    // through a longer chain when there is one.
    for (const bool external : {false, true}) {
        ActorRootAttachments table = chain();
        if (external) table.attach_external(0, carrier, false);
        // A nonzero count makes a reset visible. Setting the rotation with true clears it to 0,
        // whereas setting the position, or the transform with false, leaves the 7 checked further
        // down.
        table.entry(2).placement.steps = 7;
        // Read before the rotation is set, because the setter must rewrite the local rotation
        // without moving the node in the world.
        const Float4 position_before = table.world_transform(2).position;
        table.set_world_rotation(2, turn_z(2.0f), true);
        expect_near(table.world_transform(2), {turn_z(2.0f), position_before}, 1e-5f,
                    "rotation kept position");
        EXPECT_EQ(table.entry(2).placement.steps, 0u);
        table.entry(2).placement.steps = 7;
        table.set_world_position(2, {4.0f, 5.0f, 6.0f, 1.0f});
        expect_near(table.world_transform(2), {turn_z(2.0f), {4.0f, 5.0f, 6.0f, 1.0f}}, 1e-5f,
                    "position kept rotation");
        const RootParentTransform target{turn_z(-1.0f), {-1.0f, 0.5f, 2.0f, 1.0f}};
        table.set_world_transform(2, target, false);
        expect_near(table.world_transform(2), target, 1e-5f, "transform");
        EXPECT_EQ(table.entry(2).placement.steps, 7u);
        // In the second round node 0 hangs from the carrier, so its local placement is solved
        // against that, yet the world result must be the same.
        table.set_world_transform(0, target, true);  // the children follow
        expect_near(table.world_transform(0), target, 1e-5f, "root transform");
        // Node 1 keeps the local placement from chain(), so its expected world transform is that
        // placement composed with the new root.
        expect_near(table.world_transform(1),
                    make_root_pose({turn_z(0.2f), {0.0f, 2.0f, 0.0f, 1.0f}}, &target), 1e-5f,
                    "child follows");
    }
    ActorRootAttachments table = chain();
    const RootParentTransform local{turn_z(0.5f), {0.0f, 0.0f, 1.0f, 1.0f}};
    // The transform is written as the local placement of the direct children, so their world
    // values still depend on node 0.
    table.set_children_transform(0, local);
    EXPECT_EQ(table.entry(1).placement.rotation, local.rotation);
    EXPECT_EQ(table.entry(2).placement.rotation, turn_z(0.1f));  // a grandchild keeps its own
    const RootParentTransform root = table.world_transform(0);
    expect_near(table.world_transform(1), make_root_pose(local, &root), 1e-6f,
                "children");
    const auto bits = bits_of(table);
    // Node 2 is the end of the chain; with no children the call does nothing, not even a cache
    // fill.
    table.set_children_transform(2, local);  // no children
    EXPECT_EQ(bits_of(table), bits);
}

TEST(ActorRootAttachments, FailuresLeaveTableUnchanged) {
    const RootParentTransform carrier{turn_z(0.7f), {1.0f, 2.0f, 3.0f, 1.0f}};
    struct Case {
        const char* what;
        std::function<void(ActorRootAttachments&)> call;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"nan rotation", [](ActorRootAttachments& t) { t.set_world_rotation(2, {NAN, 0, 0, 1}, true); },
         "Root animation: nonfinite arithmetic or input"},
        {"position w", [](ActorRootAttachments& t) { t.set_world_position(0, {1, 2, 3, 0.5f}); },
         "Root attachment requires affine retained placements"},
        {"nan transform",
         [](ActorRootAttachments& t) {
             t.set_world_transform(1, {{0, 0, 0, 1}, {INFINITY, 0, 0, 1}}, true);
         },
         "Root animation: nonfinite arithmetic or input"},
        {"nan children",
         [](ActorRootAttachments& t) { t.set_children_transform(0, {{0, 0, 0, 1}, {NAN, 0, 0, 1}}); },
         "Root animation: nonfinite arithmetic or input"},
        {"attach nan",
         [](ActorRootAttachments& t) { t.attach_external(0, {{0, 0, 0, 1}, {NAN, 0, 0, 1}}, false); },
         "Root animation: nonfinite arithmetic or input"},
        {"move nan",
         [](ActorRootAttachments& t) { t.move_external(0, {{NAN, 0, 0, 1}, {0, 0, 0, 1}}); },
         "Root animation: nonfinite arithmetic or input"},
        {"attach twice", [&](ActorRootAttachments& t) { t.attach_external(0, carrier, true); },
         "Root attachment external parent of a parented node"},
    };
    for (const Case& c : cases) {
        ActorRootAttachments table = chain();
        // Node 0 is attached in each case, so the move has a parent to change and the second
        // attach has one to clash with.
        table.attach_external(0, carrier, false);
        // Resolving first makes the comparison strict: the dump then holds computed world values,
        // and a failed call that overwrote or dropped one of them would be noticed.
        table.world_transform(2);  // caches filled
        // The NaN attach needs a free node; on an attached one the call would be refused for its
        // parent and the bad number would never be reached.
        if (std::string(c.what) == "attach nan") table.detach_external(0);
        const auto bits = bits_of(table);
        EXPECT_EQ(error_of([&] { c.call(table); }), c.error) << c.what;
        EXPECT_EQ(bits_of(table), bits) << c.what;
    }
    // Every operation that takes an index refuses the table's size.
    ActorRootAttachments table = chain();
    // Index 3 equals the size of the table, the first index out of range, so a check that is off
    // by one would fail here.
    const std::vector<std::function<void()>> indexed = {
        [&] { table.entry(3); },
        [&] { table.is_bound(3); },
        [&] { table.assign(3, RootPlacement{}); },
        [&] { table.restore(3, RootPlacement{}); },
        [&] { table.attach_external(3, carrier, false); },
        [&] { table.move_external(3, carrier); },
        [&] { table.detach_external(3); },
        [&] { table.set_world_rotation(3, {0, 0, 0, 1}, true); },
        [&] { table.set_world_transform(3, carrier, true); },
        [&] { table.set_world_position(3, {0, 0, 0, 1}); },
        [&] { table.set_children_transform(3, carrier); },
        [&] { table.world_transform(3); },
        [&] { table.secondary_world_transform(3); },
        [&] { table.snapshot(3); },
    };
    for (std::size_t i = 0; i < indexed.size(); ++i)
        EXPECT_EQ(error_of(indexed[i]), "Root attachment index") << i;
}

// `depth` nodes, each placed under the one before and turned and moved.
ActorRootAttachments placed_chain(std::size_t depth, float far = 0.0f) {
    ActorRootAttachments table;
    for (std::size_t k = 0; k < depth; ++k) {
        const float f = static_cast<float>(k);
        // A nonzero far changes the last two nodes only. The test adds 2 to k instead of
        // subtracting it from depth, because the sizes are unsigned and a depth below 2 would
        // wrap.
        const bool last_two = far != 0.0f && k + 2 >= depth;
        // The last two nodes have no turn of their own, so their offsets point the same way and
        // add up in full instead of partly cancelling.
        table.add(placed_at(last_two ? Float4{0, 0, 0, 1} : turn_z(0.1f + 0.05f * f),
                            {last_two ? far : 0.5f + f, 1.0f - 0.25f * f, 0.125f * f, 1.0f}));
        if (k > 0) {
            table.entry(k).linked = true;
            table.entry(k).parent = k - 1;
            table.entry(k - 1).children.push_back(k);
            table.entry(k).placement.placed = true;
        }
    }
    return table;
}

// Gives exact bits, so results of different routes through the chain must be identical and not
// just close.
std::vector<std::uint32_t> transform_bits(const RootParentTransform& t) {
    std::vector<std::uint32_t> out;
    for (const Float4* v : {&t.rotation, &t.position})
        for (const float f : *v) out.push_back(std::bit_cast<std::uint32_t>(f));
    return out;
}

TEST(ActorRootAttachments, ChainsResolveAlikeInPiecesAndReadWithoutKeeping) {
    // Twenty nodes: resolved whole, the chain is longer than the ones worked
    // out aside, so this is the table-copy path; node by node from the top,
    // each is a chain of one.
    constexpr std::size_t kDepth = 20;
    const ActorRootAttachments fresh = placed_chain(kDepth);
    // Works on a copy, since reading a world transform stores results in the table and fresh must
    // remain unresolved for the other routes.
    ActorRootAttachments whole = fresh;
    whole.world_transform(kDepth - 1);
    ActorRootAttachments stepwise = fresh;
    // At each step the nodes above are already resolved, so only node k is left to work out.
    for (std::size_t k = 1; k < kDepth; ++k) stepwise.world_transform(k);
    EXPECT_EQ(bits_of(stepwise), bits_of(whole));
    const auto untouched = bits_of(fresh);
    // Tries each cut below the root: the first read resolves the chain down to that node and the
    // second one the rest. The final table must not depend on where the cut was.
    for (std::size_t first = 1; first < kDepth; ++first) {
        ActorRootAttachments split = fresh;
        const RootParentTransform got = split.world_transform(first);
        EXPECT_EQ(transform_bits(got), transform_bits(whole.entry(first).world)) << first;
        split.world_transform(kDepth - 1);
        EXPECT_EQ(bits_of(split), bits_of(whole)) << first;
        // Read without keeping: the same bits, and the table as it was.
        EXPECT_EQ(transform_bits(peek_root_world_transform(fresh, first)),
                  transform_bits(whole.entry(first).world))
            << first;
        EXPECT_EQ(bits_of(fresh), untouched) << first;
    }
    // The root is compared with a normal read made on a temporary copy, so fresh is not changed by
    // it.
    EXPECT_EQ(transform_bits(peek_root_world_transform(fresh, 0)),
              transform_bits(ActorRootAttachments(fresh).world_transform(0)));
    EXPECT_EQ(error_of([&] { peek_root_world_transform(fresh, kDepth); }), "Root attachment index");
}

TEST(ActorRootAttachments, AChainStepThatOverflowsKeepsNothing) {
    // The last two nodes each 3e38 along x: their sum overflows, a short
    // chain and a long one alike.
    for (const std::size_t depth : {4u, 14u}) {
        ActorRootAttachments table = placed_chain(depth, 3.0e38f);
        const auto bits = bits_of(table);
        const std::string error = error_of([&] { table.world_transform(depth - 1); });
        EXPECT_EQ(error, "Root animation: nonfinite arithmetic or input") << depth;
        // The nodes above the failing one resolve without trouble, yet their results must not be
        // stored either: a chain is kept whole or not at all.
        EXPECT_EQ(bits_of(table), bits) << depth;
        // The read that stores nothing must fail with the same message, so callers can swap one
        // for the other.
        EXPECT_EQ(error_of([&] { peek_root_world_transform(table, depth - 1); }), error) << depth;
        EXPECT_EQ(bits_of(table), bits) << depth;
    }
}

TEST(ActorRootAttachments, RootKeys) {
    // A key has exactly four characters and is not simply the start of the name: Floor gives
    // "flor", while Ladder gives its first four letters.
    EXPECT_EQ(actor_root_key(ActorRoot::Floor), (RootKey{'f', 'l', 'o', 'r'}));
    EXPECT_EQ(actor_root_key(ActorRoot::Edge), (RootKey{'e', 'd', 'g', 'e'}));
    EXPECT_EQ(actor_root_key(ActorRoot::Ladder), (RootKey{'l', 'a', 'd', 'd'}));
}

}  // namespace tovik::actor_root_attachments_test
