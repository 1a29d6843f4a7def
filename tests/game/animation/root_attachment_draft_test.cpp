/*
 * Tests three layers that build on each other: a damped angle curve, a table of root placements
 * linked as parents and children, and a draft that edits a copy of such a table. In the table, a
 * child's placement is relative to its parent, and world transforms are resolved on demand and
 * cached. A draft is taken from a revisioned table, publishes a root position into both its own
 * copy and a live model candidate, and reaches the owning table only through commit. The refusal
 * cases check exact error texts, and many also check that a refused call left its data as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "actor_root_attachments.h"
#include "angle_curve.h"
#include "animation_channel.h"
#include "error_text.h"

namespace tovik::draft_tests {
namespace {

using test::error_of;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Sets w to 1 because the table refuses a placement with any other w. The flags keep their
// defaults.
RootPlacement placed_at(float x, float y, float z, const Float4& rotation = {0, 0, 0, 1}) {
    RootPlacement p;
    p.rotation = rotation;
    p.position = {x, y, z, 1.0f};
    return p;
}

// The parameter is a reference to an array of five chars, so only a literal of exactly four
// characters compiles; the closing zero is dropped.
RootKey key_of(const char (&text)[5]) {
    return {static_cast<std::uint8_t>(text[0]), static_cast<std::uint8_t>(text[1]),
            static_cast<std::uint8_t>(text[2]), static_cast<std::uint8_t>(text[3])};
}

// A link has two sides, and both must be set: the child's parent index is used to resolve its
// world, and the parent's list of children is used to mark them when the parent moves. The closing
// assign stores the child's own placement again now that it hangs under a parent. Both nodes must
// have been added first, since entry throws on an unknown index.
void link(ActorRootAttachments& table, std::uint64_t child, std::uint64_t parent) {
    table.entry(child).linked = true;
    table.entry(child).parent = parent;
    table.entry(parent).children.push_back(child);
    table.assign(child, table.entry(child).placement);
}

TEST(AngleCurve, ShorterArcTargetsAndTiming) {
    // 3.0 toward -3.0 goes up through pi: the stored target is unwrapped.
    AngleCurve curve = AngleCurve::make(0.0f);
    curve.value = 3.0f;
    AngleCurve::set_target(curve, -3.0f, 1.0f);
    EXPECT_FALSE(AngleCurve::advance(curve, 0.5f));
    // Straight down from 3 to -3 is 6 radians, more than half a turn. Going up is 6.2832 - 6 =
    // 0.2832, so the target becomes about 3.2832, the same heading as -3.
    EXPECT_FLOAT_EQ(curve.target, 3.0f + (6.28318548f - 6.0f));
    EXPECT_GT(curve.value, 3.0f);
    EXPECT_GT(curve.velocity, 0.0f);
    // The second half second uses up the duration, so advance reports the end of the segment, and
    // the value lands exactly on the target with no rounding left over.
    EXPECT_TRUE(AngleCurve::advance(curve, 0.5f));
    EXPECT_EQ(curve.value, curve.target);

    // Duration 0: the next advance jumps to the target and ends no segment.
    AngleCurve jump = AngleCurve::make(0.0f);
    AngleCurve::set_target(jump, 2.0f, 0.0f);
    EXPECT_FALSE(AngleCurve::advance(jump, 0.1f));
    EXPECT_EQ(jump.value, 2.0f);

    // A negative duration bends a running segment without restarting it.
    AngleCurve bend = AngleCurve::make(0.0f);
    AngleCurve::set_target(bend, 1.0f, 1.0f);
    AngleCurve::advance(bend, 0.25f);
    // With 0.25 of 1 second spent, 0.75 remains. The negative duration is not stored: the timer
    // and the duration stay as they were, and the new end value shows after the next advance.
    AngleCurve::set_target(bend, -1.0f, -1.0f);
    EXPECT_EQ(bend.remaining, 0.75f);
    EXPECT_EQ(bend.duration, 1.0f);
    AngleCurve::advance(bend, 0.25f);
    EXPECT_EQ(bend.end_value, -1.0f);
    EXPECT_EQ(bend.remaining, 0.5f);

    // Damping x dt of 1 or more stops the velocity.
    AngleCurve damped = AngleCurve::make(10.0f);
    AngleCurve::set_target(damped, 1.0f, 1.0f);
    // 10 * 0.1 reaches the limit of 1 exactly. The value still moves in this step; only the
    // velocity is cleared.
    AngleCurve::advance(damped, 0.1f);
    EXPECT_EQ(damped.velocity, 0.0f);
    EXPECT_GT(damped.value, 0.0f);
}

TEST(AngleCurve, WrapAndRefusals) {
    // Both ends of the range count as wrapped, so pi and -pi come back unchanged and are not
    // turned into each other.
    EXPECT_EQ(wrap_heading_angle(3.14159274f), 3.14159274f);
    EXPECT_EQ(wrap_heading_angle(-3.14159274f), -3.14159274f);
    EXPECT_EQ(wrap_heading_angle(4.0f), 4.0f - 6.28318548f);
    // One turn gives about -3.72, still below -pi, so a second is needed to reach about 2.57. The
    // expected value adds the turns one at a time because each addition rounds.
    EXPECT_EQ(wrap_heading_angle(-10.0f), -10.0f + 6.28318548f + 6.28318548f);

    struct Case {
        std::function<void()> action;
        std::string error;
    };
    AngleCurve curve = AngleCurve::make(1.0f);
    // At 1e30 neighbouring floats lie much further apart than one turn, so subtracting a turn
    // changes nothing and the loop reports no progress. At 1e6 each step does count, but some
    // 159,000 of them would be needed, which is over the limit.
    const std::vector<Case> cases = {
        {[] { wrap_heading_angle(1e30f); }, "Angle curve wrapping made no progress"},
        {[] { wrap_heading_angle(1e6f); }, "Angle curve wrapping exceeds bounded iteration count"},
        {[] { wrap_heading_angle(kNaN); }, "Angle curve requires finite arithmetic"},
        {[] { AngleCurve::make(kNaN); }, "Angle curve requires finite arithmetic"},
        {[&] { AngleCurve::advance(curve, 0.0f); }, "Angle curve elapsed time must be positive"},
        {[&] { AngleCurve::advance(curve, -1.0f); }, "Angle curve elapsed time must be positive"},
        {[&] { AngleCurve::advance(curve, kNaN); }, "Angle curve requires finite arithmetic"},
        {[&] {
             AngleCurve broken = curve;
             broken.remaining = -0.5f;
             AngleCurve::advance(broken, 0.1f);
         },
         "Angle curve timer is negative"},
        {[&] { AngleCurve::set_target(curve, 1.0f, kNaN); },
         "Angle curve requires finite arithmetic"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.action), c.error);
    // The cases share this curve by reference, so equality with a fresh one shows that a refused
    // advance or set_target wrote nothing.
    EXPECT_EQ(curve, AngleCurve::make(1.0f));
}

TEST(RootAttachments, TableBuildingAndChecks) {
    ActorRootAttachments table;
    EXPECT_EQ(table.add(placed_at(0, 0, 0)), 0u);
    EXPECT_EQ(table.add(placed_at(1, 0, 0)), 1u);
    EXPECT_EQ(table.add(placed_at(2, 0, 0)), 2u);
    EXPECT_FALSE(table.is_bound(1));

    RootPlacement almost = placed_at(0, 0, 0);
    // The largest float below 1: w has to be exactly 1, with no tolerance.
    almost.position[3] = 0.99999994f;
    // 1e-40 is subnormal, and the table's arithmetic refuses such values although they are finite.
    RootPlacement tiny = placed_at(1e-40f, 0, 0);
    struct Case {
        std::function<void()> action;
        std::string error;
    };
    const std::vector<Case> cases = {
        {[&] { table.add(almost); }, "Root attachment requires affine retained placements"},
        {[&] { table.add(tiny); }, "Invalid root attachment arithmetic"},
        {[&] { table.entry(3); }, "Root attachment index"},
        {[&] { table.is_bound(3); }, "Root attachment index"},
        {[&] { table.assign(3, placed_at(0, 0, 0)); }, "Root attachment index"},
        {[&] { table.restore(3, placed_at(0, 0, 0)); }, "Root attachment index"},
        {[&] {
             table.set_world_position(3, {0, 0, 0, 1});
         },
         "Root attachment index"},
        {[&] { table.world_transform(3); }, "Root attachment index"},
        {[&] { table.snapshot(3); }, "Root attachment index"},
        {[&] { table.assign(0, tiny); }, "Invalid root attachment arithmetic"},
        {[&] {
             table.set_world_position(0, {0, 0, 0, 0.5f});
         },
         "Root attachment requires affine retained placements"},
        {[&] {
             table.set_world_position(0, {kNaN, 0, 0, 1});
         },
         "Root animation: nonfinite arithmetic or input"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.action), c.error);
    // A refused add must not leave a node behind, and a refused assign or set_world_position must
    // not touch node 0.
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(table.entry(0).placement.position, (Float4{0, 0, 0, 1}));

    ActorRootAttachments full;
    for (std::size_t i = 0; i < kMaxRootAttachments; ++i) full.add(RootPlacement{});
    EXPECT_EQ(error_of([&] { full.add(RootPlacement{}); }), "Root attachment node limit");
    // The table is full and the placement is bad as well; the arithmetic error wins, so the
    // placement is checked before the node limit.
    EXPECT_EQ(error_of([&] { full.add(tiny); }), "Invalid root attachment arithmetic");
}

TEST(RootAttachments, LinkedNodesFollowTheirParents) {
    const float h = std::sqrt(0.5f);
    ActorRootAttachments table;
    table.add(placed_at(1, 0, 0, {0, 0, h, h}));  // a quarter turn about z
    table.add(placed_at(1, 0, 0));
    link(table, 1, 0);
    EXPECT_TRUE(table.is_bound(1));

    // The child's (1, 0, 0) is turned to (0, 1, 0) by the parent and moved by (1, 0, 0), giving
    // (1, 1, 0). Asking for the world also changes the table: it clears the child's placed flag.
    const RootParentTransform world = table.world_transform(1);
    EXPECT_NEAR(world.position[0], 1.0f, 1e-6f);
    EXPECT_NEAR(world.position[1], 1.0f, 1e-6f);
    EXPECT_FALSE(table.entry(1).placement.placed);  // cached

    // Placing the child in the world stores the parent-relative position.
    table.set_world_position(1, {1, 2, 0, 1});
    EXPECT_NEAR(table.entry(1).placement.position[0], 2.0f, 1e-6f);
    EXPECT_NEAR(table.entry(1).placement.position[1], 0.0f, 1e-6f);
    EXPECT_EQ(table.entry(1).placement.rotation, (Float4{0, 0, 0, 1}));

    // Moving the parent marks the child changed; its world follows.
    table.assign(0, placed_at(5, 0, 0));
    EXPECT_TRUE(table.entry(1).placement.placed);
    // The parent no longer turns, so the child's stored (2, 0, 0) simply adds to (5, 0, 0). The
    // secondary world is the parent's.
    const ResolvedRoot resolved = table.snapshot(1);
    EXPECT_NEAR(resolved.world.position[0], 7.0f, 1e-6f);
    EXPECT_EQ(resolved.world_secondary.position, (Float4{5, 0, 0, 1}));

    // Restoring keeps the given flags.
    RootPlacement flagged = placed_at(3, 0, 0);
    flagged.evaluated = true;
    // Unlike assign, restore does not mark the node as placed.
    table.restore(1, flagged);
    EXPECT_FALSE(table.entry(1).placement.placed);
    EXPECT_TRUE(table.entry(1).placement.evaluated);
    EXPECT_FALSE(table.entry(1).placement.world_set);
}

// Roots "flor" (0) and "edge" (1, under flor), and an unkeyed node 2 under
// edge, with the model's view of the two keyed roots.
struct DraftScene {
    RevisedRootAttachments table;
    LiveModelCandidate candidate;

    DraftScene() {
        ActorRootAttachments& t = table.attachments;
        t.keys[key_of("flor")] = t.add(placed_at(1, 0, 0));
        t.keys[key_of("edge")] = t.add(placed_at(0, 2, 0));
        t.add(placed_at(0, 0, 3));
        link(t, 1, 0);
        link(t, 2, 1);
        // Resolving a world alters cached flags, so it is done on a copy and the scene's own table
        // stays as built.
        ActorRootAttachments view = t;
        candidate.nodes.push_back({key_of("flor"), placed_at(1, 0, 0), {}, false});
        // A root without a parent carries an all-zero parent placement, including the rotation,
        // not an identity.
        candidate.nodes.back().parent_placement = {{0, 0, 0, 0}, {0, 0, 0, 0}};
        // The model has edge at y 2.5 while the table has 2, which lets a test see whose placement
        // wins. The parent placement must equal flor's resolved world exactly, or publishing is
        // refused.
        candidate.nodes.push_back(
            {key_of("edge"), placed_at(0, 2.5f, 0), view.snapshot(0).world, true});
    }
};

TEST(AttachmentDraft, PublishThenCommit) {
    DraftScene s;
    ActorAttachmentDraft draft = ActorAttachmentDraft::of(s.table);
    draft.handoff = {{7, 8, 9}};
    // Publishing works on the whole linked group, not just flor: edge is refreshed from the
    // candidate, and the candidate's record of edge's parent is rewritten to the new position.
    draft.publish_root_position(key_of("flor"), {4, 5, 6, 1}, &s.candidate);

    // The root moved in the draft and in the candidate; edge took the model's
    // placement and now hangs under the moved root.
    EXPECT_EQ(draft.attachments.entry(0).placement.position, (Float4{4, 5, 6, 1}));
    EXPECT_EQ(draft.attachments.entry(1).placement.position, (Float4{0, 2.5f, 0, 1}));
    EXPECT_EQ(s.candidate.nodes[0].entry.position, (Float4{4, 5, 6, 1}));
    EXPECT_TRUE(s.candidate.nodes[0].entry.placed);
    EXPECT_FALSE(s.candidate.nodes[0].has_parent);
    EXPECT_EQ(s.candidate.nodes[1].parent_placement.position, (Float4{4, 5, 6, 1}));
    EXPECT_TRUE(s.candidate.nodes[1].has_parent);
    // The owning table still has the old position, because the draft has only changed its own
    // copy.
    EXPECT_EQ(s.table.attachments.entry(0).placement.position, (Float4{1, 0, 0, 1}));

    EXPECT_EQ(draft.commit(s.table), (std::vector<AttachmentHandoff>{{7, 8, 9}}));
    EXPECT_EQ(s.table.revision, 1u);
    EXPECT_EQ(s.table.attachments.entry(0).placement.position, (Float4{4, 5, 6, 1}));
    // Node 2 has no key and was never published, but it follows its parents: 5 from flor, 2.5 from
    // edge and 0 of its own make 7.5.
    EXPECT_NEAR(s.table.attachments.world_transform(2).position[1], 7.5f, 1e-6f);

    // Twice fails, and so does a draft made before another draft's commit.
    const RevisedRootAttachments committed = s.table;
    EXPECT_EQ(error_of([&] { draft.commit(s.table); }), "Stale or wrong-owner attachment draft");
    ActorAttachmentDraft early = ActorAttachmentDraft::of(s.table);
    ActorAttachmentDraft late = ActorAttachmentDraft::of(s.table);
    // Both drafts start from the same revision. This commit raises the table's revision, so the
    // other draft no longer matches it, and being refused does not consume it.
    late.commit(s.table);
    EXPECT_EQ(error_of([&] { early.commit(s.table); }), "Stale or wrong-owner attachment draft");
    EXPECT_FALSE(early.consumed);
    RevisedRootAttachments other = committed;
    EXPECT_EQ(error_of([&] { ActorAttachmentDraft::of(s.table).commit(other); }),
              "Stale or wrong-owner attachment draft");
    EXPECT_EQ(other.revision, committed.revision);

    RevisedRootAttachments worn;
    // One more commit would wrap the counter to 0 and let revision numbers repeat, so it is
    // refused and the draft stays unconsumed.
    worn.revision = std::numeric_limits<std::uint64_t>::max();
    ActorAttachmentDraft last = ActorAttachmentDraft::of(worn);
    EXPECT_EQ(error_of([&] { last.commit(worn); }), "Attachment revision exhausted");
    EXPECT_FALSE(last.consumed);
}

TEST(AttachmentDraft, FailedPublicationChangesNothing) {
    struct Case {
        std::string name;
        std::function<void(DraftScene&, ActorAttachmentDraft&, RootKey&, Float4&,
                           LiveModelCandidate*&)>
            change;
        std::string error;
    };
    // Each case spoils one thing in an otherwise valid publication. The "absent" case removes edge
    // although flor is the one being published, so every keyed root in the linked group has to be
    // in the candidate.
    const std::vector<Case> cases = {
        {"inactive", [](auto&, ActorAttachmentDraft& d, auto&, auto&, auto&) { d.owner = nullptr; },
         "Attachment draft is inactive"},
        {"consumed", [](auto&, ActorAttachmentDraft& d, auto&, auto&, auto&) { d.consumed = true; },
         "Attachment draft is inactive"},
        {"no candidate", [](auto&, auto&, auto&, auto&, LiveModelCandidate*& c) { c = nullptr; },
         "Attachment position publication requires live model candidate"},
        {"unknown key", [](auto&, auto&, RootKey& k, auto&, auto&) { k = key_of("ladd"); },
         "Actor attachment root key unresolved"},
        {"duplicate",
         [](DraftScene& s, auto&, auto&, auto&, auto&) {
             s.candidate.nodes.push_back(s.candidate.nodes[0]);
         },
         "Duplicate candidate root key"},
        {"absent", [](DraftScene& s, auto&, auto&, auto&, auto&) { s.candidate.nodes.pop_back(); },
         "Actor attachment root absent from candidate model"},
        {"parent relationship",
         [](DraftScene& s, auto&, auto&, auto&, auto&) { s.candidate.nodes[1].has_parent = false; },
         "Actor attachment candidate parent relationship differs"},
        {"parent placement",
         [](DraftScene& s, auto&, auto&, auto&, auto&) {
             float& x = s.candidate.nodes[1].parent_placement.position[0];
             // Moves x by a single float step, enough to be refused: the parent placement is
             // compared without tolerance.
             x = std::nextafter(x, 2.0f);
         },
         "Actor attachment resolved parent placement differs"},
        {"position", [](auto&, auto&, auto&, Float4& p, auto&) { p[3] = 0.5f; },
         "Root attachment requires affine retained placements"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DraftScene s;
        ActorAttachmentDraft draft = ActorAttachmentDraft::of(s.table);
        RootKey key = key_of("flor");
        Float4 position{4, 5, 6, 1};
        LiveModelCandidate* candidate = &s.candidate;
        c.change(s, draft, key, position, candidate);
        // Copied after the case has made its change, so that only what the publication itself does
        // can show up as a difference.
        const LiveModelCandidate nodes_before = s.candidate;
        EXPECT_EQ(error_of([&] { draft.publish_root_position(key, position, candidate); }),
                  c.error);
        ASSERT_EQ(s.candidate.nodes.size(), nodes_before.nodes.size());
        for (std::size_t i = 0; i < s.candidate.nodes.size(); ++i) {
            EXPECT_EQ(s.candidate.nodes[i].entry.position, nodes_before.nodes[i].entry.position);
            EXPECT_EQ(s.candidate.nodes[i].has_parent, nodes_before.nodes[i].has_parent);
        }
        for (std::uint64_t i = 0; i < 3; ++i) {
            EXPECT_EQ(draft.attachments.entry(i).placement.position,
                      s.table.attachments.entry(i).placement.position);
        }
    }
}

TEST(AttachmentDraft, ClosureOrderKeysAndFlags) {
    // 0 <- 1 <- {2 <- 4, 3}; 3 has no key, 0 has two.
    ActorRootAttachments table;
    for (int i = 0; i < 5; ++i) table.add(placed_at(static_cast<float>(i), 0, 0));
    link(table, 1, 0);
    link(table, 2, 1);
    link(table, 3, 1);
    link(table, 4, 2);
    // Node 0 gets two keys, and the result lists it once, under aaaa, the lower of the two.
    table.keys[key_of("zzzz")] = 0;
    table.keys[key_of("aaaa")] = 0;
    table.keys[key_of("bbbb")] = 1;
    table.keys[key_of("cccc")] = 2;
    table.keys[key_of("eeee")] = 4;
    ActorRootAttachments view = table;
    std::vector<LiveCandidateNode> nodes;
    for (const auto& [key, e] : table.keys) {
        LiveCandidateNode node{key, view.entry(e).placement, {}, view.entry(e).linked};
        // This flag pattern is chosen so that the checks below can tell flags carried over from
        // the candidate from flags set by a fresh assignment.
        node.entry.placed = false;
        node.entry.evaluated = true;
        node.entry.world_set = false;
        node.parent_placement = view.entry(e).linked
                                    ? view.snapshot(view.entry(e).parent).world
                                    : RootParentTransform{{0, 0, 0, 0}, {0, 0, 0, 0}};
        nodes.push_back(node);
    }
    // Starting from node 2, the closure climbs to 1 and 0 and goes down to 4, and lists parents
    // before their children. Node 3 hangs under 1 but has no key, so it is not listed.
    const std::vector<std::uint64_t> roots{2};
    for (const bool keep : {true, false}) {
        ActorRootAttachments work = table;
        const std::vector<ResolvedAttachment> resolved =
            resolve_attachment_closure(work, work.keys, nodes, roots, keep);
        const std::vector<ResolvedAttachment> expected = {
            {0, key_of("aaaa")}, {1, key_of("bbbb")}, {2, key_of("cccc")}, {4, key_of("eeee")}};
        EXPECT_EQ(resolved, expected);
        // With keep set, the candidate's cleared placed flag survives; without it the node is
        // marked as placed. The evaluated flag comes through either way.
        EXPECT_EQ(work.entry(4).placement.placed, !keep);
        EXPECT_TRUE(work.entry(4).placement.evaluated);
        EXPECT_EQ(work.entry(3).placement.placed, table.entry(3).placement.placed);
    }
    // A root given twice is resolved once.
    ActorRootAttachments twice = table;
    // Node 4 already brings in 2, 1 and 0 on the way up, so naming 0 as well adds nothing to the
    // four entries.
    const std::vector<std::uint64_t> both{4, 0};
    EXPECT_EQ(resolve_attachment_closure(twice, twice.keys, nodes, both, true).size(), 4u);
}

}  // namespace
}  // namespace tovik::draft_tests
