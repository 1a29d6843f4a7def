/*
 * Checks that actor roots are carried along by the moving geometry they rest on. Scene joins a
 * real root table to the host callbacks of update_actor_support, and keeps per slot the owner's
 * last placement and the root's placement relative to it. A frame has a fixed order: record the
 * history, move the owner, step, apply the floor displacement, record again. The floor root gets
 * only a new heading from the step and its movement as a displacement, while the other slots are
 * placed outright. Further tests cover skipped slots, refused input and the extraction of a
 * heading.
 */
#include "actor_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "error_text.h"
#include "pose_matrix.h"
#include "rigid_placements.h"

namespace tovik::actor_support_test {

using test::error_of;

// Unit quaternion in x, y, z, w order for a turn about z. It uses the half angle, so angles 2 pi
// apart give opposite signs for the same rotation.
Float4 turn_z(float angle) {
    return {0.0f, 0.0f, std::sin(angle / 2.0f), std::cos(angle / 2.0f)};
}

RootPlacement placed_at(const RootParentTransform& t) {
    RootPlacement p;
    p.rotation = t.rotation;
    p.position = t.position;
    return p;
}

// An actor's three roots in a real table, owners by one-based geometry
// handle, and the support history kept the way the actor's would be: each
// slot's owner placement and its root relative to it, recorded after a step.
struct Scene {
    // Indexed from zero, whereas the host's root handles start at one; the callbacks below
    // subtract one before they touch this table.
    ActorRootAttachments roots;
    std::map<std::uint64_t, RootParentTransform> owners;  // geometry -> placement
    std::map<std::uint64_t, bool> moving;
    // Geometry handle per slot, zero where the slot rests on nothing.
    std::array<std::uint64_t, 3> slot_owner{};
    std::array<RootParentTransform, 3> local{};
    std::array<RootParentTransform, 3> previous{};
    std::array<bool, 3> bound{};
    bool floor_support = true;
    std::vector<std::string> log;
    ActorSupportHost host;

    // The callbacks capture this, so a copied or moved Scene would still work on the old one. The
    // tests build each Scene in place and pass it by reference.
    explicit Scene(const std::array<RootParentTransform, 3>& start) {
        for (const RootParentTransform& t : start) roots.add(placed_at(t));
        host.has_floor_support = [this] { return floor_support; };
        host.slot_owner = [this](std::uint64_t slot) { return slot_owner.at(slot); };
        // Answers with the handle itself for a moving owner and zero for a still one. A handle
        // with no entry in moving throws from at(), so each owner used needs one.
        host.moving_owner = [this](std::uint64_t g) { return moving.at(g) ? g : 0; };
        host.slot_local = [this](std::uint64_t slot) { return local.at(slot); };
        host.slot_owner_previous = [this](std::uint64_t slot) { return previous.at(slot); };
        host.owner_needs_refresh = [](std::uint64_t) { return false; };
        host.refresh_owner = [](std::uint64_t) {};
        // Built from the owner's current placement, while slot_owner_previous gives the recorded
        // one. The difference between the two is the motion to be carried over.
        host.owner_matrix = [this](std::uint64_t g) {
            const RootParentTransform& t = owners.at(g);
            return pose_matrix({t.rotation[0], t.rotation[1], t.rotation[2], t.rotation[3],
                                t.position[0], t.position[1], t.position[2], t.position[3]});
        };
        // Handles start at one so that zero can mean an unresolved key.
        host.resolve_root = [](const RootKey& key) -> std::uint64_t {
            for (std::uint64_t i = 0; i < 3; ++i)
                if (kActorRootKeys[i] == key) return i + 1;
            return 0;
        };
        host.root_placement = [this](std::uint64_t root) {
            return roots.world_transform(root - 1);
        };
        host.root_bound = [this](std::uint64_t root) { return bound.at(root - 1); };
        host.set_root_rotation = [this](std::uint64_t root, const Float4& r) {
            // The log keeps the kind and order of the writes, so a test can tell a turned floor
            // root from a fully placed one and see when nothing was written.
            log.push_back("rotation " + std::to_string(root));
            roots.set_world_rotation(root - 1, r, true);
        };
        host.set_root_placement = [this](std::uint64_t root, const RootParentTransform& t) {
            log.push_back("placement " + std::to_string(root));
            roots.set_world_transform(root - 1, t, true);
        };
    }

    // What the support history records after a step.
    void record() {
        // Stores each root relative to its owner as both stand now, so that composing local with
        // the owner placement gives the root back. A root at x = 2 on an unturned owner at z = 5
        // is stored as (2, 0, -5). Slots without an owner keep their old history.
        for (std::uint64_t i = 0; i < 3; ++i) {
            if (slot_owner[i] == 0) continue;
            previous[i] = owners.at(slot_owner[i]);
            const RootParentTransform inverse = invert_root_transform(previous[i]);
            local[i] = compose_placements(roots.world_transform(i), inverse);
        }
    }

    // The argument is the inverse of the step time: at 30, a displacement of 1 in one step becomes
    // a velocity of 30.
    ActorSupportResult step(float inverse_elapsed = 30.0f) {
        return update_actor_support(inverse_elapsed, kActorRootKeys, host);
    }
};

void expect_near(const Float4& got, const Float4& want, float tolerance, const std::string& what) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << " " << i;
}

// The same rotation: q or -q.
void expect_same_rotation(const Float4& got, const Float4& want, float tolerance,
                          const std::string& what) {
    const float dot = got[0] * want[0] + got[1] * want[1] + got[2] * want[2] + got[3] * want[3];
    // q and -q have a negative dot product, so one of them is negated before the components are
    // compared.
    const float sign = dot < 0.0f ? -1.0f : 1.0f;
    expect_near({sign * got[0], sign * got[1], sign * got[2], sign * got[3]}, want, tolerance,
                what);
}

TEST(ActorSupport, LiftCarriesFloorAndEdgeRoots) {
    const RootParentTransform floor{{0, 0, 0, 1}, {2.0f, 0.0f, 0.0f, 1.0f}};
    const RootParentTransform edge{{std::sin(0.2f), 0.0f, 0.0f, std::cos(0.2f)},
                                   {1.0f, 1.0f, 0.5f, 1.0f}};
    Scene s({floor, edge, RootParentTransform{}});
    s.owners[1] = RootParentTransform{};
    s.moving[1] = true;
    // Floor and edge slots rest on geometry 1; the third slot has no owner.
    s.slot_owner = {1, 1, 0};
    s.record();
    for (int frame = 1; frame <= 60; ++frame) {
        // The lift rises by 1 and turns by 0.1 radian per frame, and its placement is computed
        // from the frame number, so it gathers no error of its own.
        s.owners[1] = {turn_z(0.1f * frame), {0.0f, 0.0f, float(frame), 1.0f}};
        const ActorSupportResult r = s.step();
        EXPECT_NEAR(r.displacement[0][2], 1.0f, 1e-4f) << frame;
        // A displacement is a difference of two points, so its w is 0. The loop below accordingly
        // adds three components and leaves the position's w at 1.
        EXPECT_EQ(r.displacement[0][3], 0.0f);
        EXPECT_NEAR(r.support_velocity[0][2], 30.0f, 3e-3f) << frame;
        // The physical response moves the floor root by its displacement.
        Float4 p = s.roots.world_transform(0).position;
        for (int k = 0; k < 3; ++k) p[k] += r.displacement[0][k];
        // The step does not move the floor root itself. Without this write it would stay behind,
        // and the next record would store the wrong offset from the lift.
        s.roots.set_world_position(0, p);
        s.record();
    }
    // The expected result composes the starting placement with the final lift in one go, so the
    // tolerances bound the error built up over 60 steps. The lift ends at 6 radians and height 60.
    const RootParentTransform lift{turn_z(6.0f), {0.0f, 0.0f, 60.0f, 1.0f}};
    const RootParentTransform floor_now = s.roots.world_transform(0);
    EXPECT_EQ(floor_now.rotation[0], 0.0f);
    EXPECT_EQ(floor_now.rotation[1], 0.0f);
    expect_same_rotation(floor_now.rotation, turn_z(6.0f), 2e-4f, "floor heading");
    expect_near(floor_now.position, make_root_pose(floor, &lift).position, 2e-3f, "floor position");
    const RootParentTransform edge_now = s.roots.world_transform(1);
    // Unlike the floor root, the edge root keeps its starting tilt of 0.4 radian about x, because
    // its whole placement follows the lift.
    const RootParentTransform edge_want = make_root_pose(edge, &lift);
    expect_same_rotation(edge_now.rotation, edge_want.rotation, 2e-4f, "edge rotation");
    expect_near(edge_now.position, edge_want.position, 2e-3f, "edge position");
}

TEST(ActorSupport, SlotsSkippedBoundAndTilted) {
    const RootParentTransform tilted{{std::sin(0.3f), 0.0f, 0.0f, std::cos(0.3f)},
                                     {0.0f, 0.0f, 0.0f, 1.0f}};
    const RootParentTransform ladder{{0, 0, 0, 1}, {0.0f, 3.0f, 0.0f, 1.0f}};
    struct Case {
        const char* what;
        bool floor_support;
        bool moving;
        std::array<bool, 3> bound;
        std::vector<std::string> log;
        bool floor_moves;
    };
    // Missing floor support stops only the floor slot, and a still owner stops both occupied
    // slots. Bound roots are not written, yet their displacement is still reported.
    const std::vector<Case> cases = {
        {"all", true, true, {false, false, false}, {"rotation 1", "placement 3"}, true},
        {"no floor support", false, true, {false, false, false}, {"placement 3"}, false},
        {"still owner", true, false, {false, false, false}, {}, false},
        {"bound", true, true, {true, false, true}, {}, true},
    };
    for (const Case& c : cases) {
        Scene s({tilted, RootParentTransform{}, ladder});
        s.owners[1] = RootParentTransform{};
        s.moving[1] = c.moving;
        s.slot_owner = {1, 0, 1};
        s.bound = c.bound;
        s.floor_support = c.floor_support;
        s.record();
        // Moves the owner after the history was recorded. Doing it before would leave no
        // difference to carry over.
        s.owners[1] = {turn_z(0.5f), {1.0f, 0.0f, 0.0f, 1.0f}};
        const ActorSupportResult r = s.step(10.0f);
        EXPECT_EQ(s.log, c.log) << c.what;
        if (c.floor_moves) {
            EXPECT_NEAR(r.displacement[0][0], 1.0f, 1e-6f) << c.what;
            EXPECT_NEAR(r.support_velocity[0][0], 10.0f, 1e-5f) << c.what;
        } else {
            EXPECT_EQ(r.displacement[0], (Float4{})) << c.what;
        }
        EXPECT_EQ(r.displacement[1], (Float4{})) << c.what;
        // The floor slot reports its motion through displacement only; its relative motion stays
        // the identity even when it is carried.
        EXPECT_EQ(r.relative_motion[0].rotation, (Float4{0, 0, 0, 1})) << c.what;
        // Holds for the bound ladder as well: its relative motion is reported although its root is
        // not written.
        if (c.moving) {
            // The ladder's owner turned half a radian and stepped along x.
            expect_near(r.relative_motion[2].rotation, turn_z(0.5f), 1e-6f, c.what);
            expect_near(r.relative_motion[2].position, {1.0f, 0.0f, 0.0f, 1.0f}, 1e-6f, c.what);
        } else {
            EXPECT_EQ(r.relative_motion[2].rotation, (Float4{0, 0, 0, 1})) << c.what;
        }
        const RootParentTransform floor_now = s.roots.world_transform(0);
        // Only the first case logs two writes, so this branch is the one where both roots were
        // changed.
        if (c.log.size() == 2) {
            // The tilt is gone: the floor root keeps only the turned heading.
            EXPECT_EQ(floor_now.rotation[0], 0.0f) << c.what;
            EXPECT_EQ(floor_now.rotation[1], 0.0f) << c.what;
            expect_near(floor_now.rotation, turn_z(0.5f), 1e-6f, c.what);
            // The ladder's offset (0, 3, 0) turns with the owner and then shifts by 1 along x: (1
            // - 3 sin 0.5, 3 cos 0.5), about (-0.44, 2.63).
            expect_near(s.roots.world_transform(2).position, {1.0f + -std::sin(0.5f) * 3.0f,
                                                              std::cos(0.5f) * 3.0f, 0.0f, 1.0f},
                        1e-5f, c.what);
        } else {
            // Compared exactly: a floor root that is not written keeps its tilt, also in the bound
            // case where a displacement is reported.
            EXPECT_EQ(floor_now.rotation, tilted.rotation) << c.what;
        }
    }
}

TEST(ActorSupport, Refusals) {
    struct Case {
        const char* what;
        std::function<void(Scene&)> change;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"missing", [](Scene& s) { s.host.refresh_owner = nullptr; },
         "Actor support: complete live host required"},
        {"not affine",
         [](Scene& s) {
             s.host.owner_matrix = [](std::uint64_t) {
                 // The last element is just below 1, which shows that the affine check allows no
                 // tolerance.
                 std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.9999999f};
                 return m;
             };
         },
         "Actor support: owner matrix must be affine"},
        {"no root", [](Scene& s) { s.host.resolve_root = [](const RootKey&) { return std::uint64_t(0); }; },
         "Actor support: unresolved required model root"},
        {"history w", [](Scene& s) { s.previous[0].position[3] = 0.0f; },
         "Actor support: placement W must be one"},
        {"nan local", [](Scene& s) { s.local[0].position[1] = NAN; },
         "Actor support: unsupported nonfinite/subnormal arithmetic"},
        {"zero root rotation",
         [](Scene& s) {
             s.host.root_placement = [](std::uint64_t) {
                 return RootParentTransform{{0, 0, 0, 0}, {0, 0, 0, 1}};
             };
             // Takes the floor slot out of play, so the error comes from the edge slot's root.
             s.floor_support = false;
         },
         "Actor support: undefined quaternion normalization"},
    };
    for (const Case& c : cases) {
        Scene s({RootParentTransform{}, RootParentTransform{}, RootParentTransform{}});
        s.owners[1] = RootParentTransform{};
        s.moving[1] = true;
        s.slot_owner = {1, 1, 0};
        s.record();
        // Must come after record, which would overwrite the damaged history entries with good
        // ones.
        c.change(s);
        EXPECT_EQ(error_of([&] { s.step(); }), c.error) << c.what;
    }
}

TEST(ActorSupport, YawRotation) {
    struct Case {
        Float4 q;
        float heading;
    };
    // Sine and cosine of half a quarter turn. In the last case (0, -h, 0, h) sends the x axis to
    // (0, 0, 1), which has no horizontal part to take a heading from, while the y axis stays at
    // (0, 1, 0) and gives heading 0.
    const float h = std::sqrt(0.5f);
    const std::vector<Case> cases = {
        {{0, 0, 0, 1}, 0.0f},
        {turn_z(1.2f), 1.2f},
        {turn_z(-2.5f), -2.5f},
        // A tilt about x leaves the heading.
        {{std::sin(0.4f), 0, 0, std::cos(0.4f)}, 0.0f},
        // The x axis straight up: the heading comes from the y axis.
        {{0, -h, 0, h}, 0.0f},
    };
    for (const Case& c : cases) {
        const Float4 r = yaw_rotation(c.q);
        EXPECT_EQ(r[0], 0.0f);
        EXPECT_EQ(r[1], 0.0f);
        // Compares the components directly, so the sign is fixed too: for -2.5 the result must
        // have z = sin(-1.25) and the positive w = cos(1.25), not their negatives.
        expect_near(r, turn_z(c.heading), 1e-6f, "yaw");
    }
    EXPECT_EQ(error_of([] { yaw_rotation({NAN, 0, 0, 1}); }),
              "Actor support: unsupported nonfinite/subnormal arithmetic");
}

}  // namespace tovik::actor_support_test
