/*
 * Checks the record that ties three root slots to the objects supporting them, along with the
 * matrix and vector helpers used beside it. An update takes slot 0's owner from the current
 * contact, lets go of owners whose root has lost its weight, and stores the owner's placement and
 * the root relative to it. A fake world answers the host callbacks, and the tests alter it or
 * remove callbacks before updating. A refused update must leave the history as it was.
 */
#include "support_history.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "error_text.h"
#include "pose_matrix.h"
#include "rigid_placements.h"

namespace tovik::support_history_test {

using test::error_of;

std::array<float, 16> matrix_of(const RootParentTransform& t) {
    return pose_matrix({t.rotation[0], t.rotation[1], t.rotation[2], t.rotation[3],
                        t.position[0], t.position[1], t.position[2], t.position[3]});
}

// Half the angle goes into the quaternion: a turn of 1 radian stores sin 0.5 and cos 0.5.
Float4 turn_z(float angle) {
    return {0.0f, 0.0f, std::sin(angle / 2.0f), std::cos(angle / 2.0f)};
}

// Objects 1 and 2 placed apart; the roots of slots 0..2 at known places.
struct World {
    // The host hands out pointers to these entries; a map keeps them valid while other entries are
    // added or erased.
    std::map<std::uint64_t, ActorSupportHistoryComponent> components;
    std::array<ActorSupportHistoryRoot, 3> roots{};
    bool gate = true;
    std::uint64_t contact = 1;
    std::vector<std::string> log;
    ActorSupportHistoryHost host;

    // The callbacks capture this, so a World must not be copied or moved once built. Tests make a
    // fresh one for each case.
    World() {
        components[1].matrix = matrix_of({turn_z(0.5f), {1.0f, 2.0f, 0.0f, 1.0f}});
        components[2].matrix = matrix_of({turn_z(-1.0f), {0.0f, 0.0f, 4.0f, 1.0f}});
        for (int i = 0; i < 3; ++i) {
            roots[i].weight = 1.0f;
            roots[i].placement = {turn_z(0.1f * i), {float(i), 1.0f, 0.0f, 1.0f}};
        }
        host.primary_gate = [this] { return gate; };
        host.contact_owner = [this] { return contact; };
        // An unknown handle gives null, which is how the tests present a contact or an owner whose
        // object is gone.
        host.component = [this](std::uint64_t h) -> ActorSupportHistoryComponent* {
            const auto found = components.find(h);
            return found == components.end() ? nullptr : &found->second;
        };
        host.root = [this](std::uint64_t slot) { return &roots.at(slot); };
        // Clears the dirty mark and logs the call, but leaves the matrix alone, so a test can
        // count refreshes without its expected placements changing.
        host.refresh = [this](ActorSupportHistoryComponent& c) {
            log.push_back("refresh");
            c.dirty = 0;
        };
        host.world_placement = [](ActorSupportHistoryRoot& r, ActorSupportHistory&) {
            return r.placement;
        };
    }
};

void expect_near(const RootParentTransform& got, const RootParentTransform& want,
                 const std::string& what) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(got.rotation[i], want.rotation[i], 1e-6f) << what << " rotation " << i;
        EXPECT_NEAR(got.position[i], want.position[i], 1e-5f) << what << " position " << i;
    }
}

TEST(SupportHistory, RecordsSlots) {
    struct Case {
        const char* what;
        std::function<void(World&, ActorSupportHistory&)> setup;
        std::array<std::uint64_t, 3> owner;
        std::array<std::uint8_t, 3> keep;
        std::array<bool, 3> recorded;  // slot written this update
    };
    // Slot 0 starts on object 2 while the contact is object 1, so a change of owner shows. Its
    // keep mark starts at 1 and must be cleared even when the gate is closed.
    const auto history = [] {
        ActorSupportHistory h;
        h.owner = {2, 1, 2};
        h.keep = {1, 0, 0};
        return h;
    };
    // A closed gate leaves slot 0 with its old owner but records nothing; a missing contact or
    // component sets the owner to 0. A root without weight loses its owner unless keep is set, and
    // that mark then survives the update. With weight present the mark is cleared.
    const std::vector<Case> cases = {
        {"all", [](World&, ActorSupportHistory&) {}, {1, 1, 2}, {0, 0, 0}, {true, true, true}},
        {"gate closed", [](World& w, ActorSupportHistory&) { w.gate = false; }, {2, 1, 2},
         {0, 0, 0}, {false, true, true}},
        {"no contact", [](World& w, ActorSupportHistory&) { w.contact = 0; }, {0, 1, 2},
         {0, 0, 0}, {false, true, true}},
        {"contact without component", [](World& w, ActorSupportHistory&) { w.contact = 7; },
         {0, 1, 2}, {0, 0, 0}, {false, true, true}},
        {"weight gone", [](World& w, ActorSupportHistory&) { w.roots[1].weight = 0.0f; },
         {1, 0, 2}, {0, 0, 0}, {true, false, true}},
        {"weight gone but kept",
         [](World& w, ActorSupportHistory& h) {
             w.roots[2].weight = 0.0f;
             h.keep[2] = 1;
         },
         {1, 1, 2}, {0, 0, 1}, {true, true, true}},
        {"kept with weight",
         [](World&, ActorSupportHistory& h) { h.keep[1] = 1; }, {1, 1, 2}, {0, 0, 0},
         {true, true, true}},
        {"component gone",
         [](World& w, ActorSupportHistory&) { w.components.erase(2); }, {1, 1, 2}, {0, 0, 0},
         {true, true, false}},
    };
    for (const Case& c : cases) {
        World w;
        ActorSupportHistory h = history();
        c.setup(w, h);
        // Copied after the setup step, so any difference found later comes from the update itself.
        ActorSupportHistory before = h;
        update_actor_support_history(h, w.host);
        EXPECT_EQ(h.owner, c.owner) << c.what;
        EXPECT_EQ(h.keep, c.keep) << c.what;
        for (std::size_t i = 0; i < 3; ++i) {
            if (!c.recorded[i]) {
                EXPECT_EQ(h.root_local[i].position, before.root_local[i].position) << c.what << i;
                continue;
            }
            // The owner's placement and the root relative to it give the root back.
            const RootParentTransform owner = placement_from_matrix(w.components[h.owner[i]].matrix);
            expect_near(h.owner_placement[i], owner, c.what);
            // Composing applies the local placement first and the owner second, which undoes the
            // division by the owner made when recording.
            expect_near(compose_placements(h.root_local[i], owner), w.roots[i].placement, c.what);
        }
    }
}

TEST(SupportHistory, DirtyComponentsAndRefusals) {
    World dirty;
    dirty.components[1].dirty = 1;
    ActorSupportHistory h;
    update_actor_support_history(h, dirty.host);
    // Object 1 is the contact and is dirty, so it must be refreshed, and just once.
    EXPECT_EQ(dirty.log, (std::vector<std::string>{"refresh"}));

    struct Case {
        const char* what;
        std::function<void(World&)> change;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"gate", [](World& w) { w.host.primary_gate = nullptr; }, "Support history has no primary gate"},
        {"contact", [](World& w) { w.host.contact_owner = nullptr; },
         "Support history has no contact owner lookup"},
        {"component", [](World& w) { w.host.component = nullptr; },
         "Support history has no component lookup"},
        {"root", [](World& w) { w.host.root = nullptr; }, "Support history has no root lookup"},
        {"root missing",
         [](World& w) { w.host.root = [](std::uint64_t) -> ActorSupportHistoryRoot* { return nullptr; }; },
         "Support history registry root is missing"},
        {"refresh",
         [](World& w) {
             // Slot 2 is owned by object 2, so the update has to read this component and needs the
             // refresh callback.
             w.components[2].dirty = 1;
             w.host.refresh = nullptr;
         },
         "Support history dirty component has no refresh"},
        {"getter", [](World& w) { w.host.world_placement = nullptr; },
         "Support history has no world placement getter"},
        {"weight", [](World& w) { w.roots[2].weight = NAN; },
         "Support history requires finite normal-or-zero arithmetic"},
        {"matrix", [](World& w) { w.components[2].matrix[5] = 1e-40f; },
         "Support history requires finite normal-or-zero arithmetic"},
        {"affine", [](World& w) { w.components[2].matrix[15] = 0.9999999f; },
         "Support history requires an affine owner matrix"},
    };
    for (const Case& c : cases) {
        World world;
        c.change(world);
        ActorSupportHistory history;
        // Slot 0 would take owner 1 from the contact. Finding 0 there after a fault in slot 2's
        // data shows that nothing is written until the whole update has succeeded.
        history.owner = {0, 1, 2};
        history.keep = {1, 0, 1};
        const ActorSupportHistory before = history;
        EXPECT_EQ(error_of([&] { update_actor_support_history(history, world.host); }), c.error)
            << c.what;
        EXPECT_EQ(history.owner, before.owner) << c.what;
        EXPECT_EQ(history.keep, before.keep) << c.what;
        EXPECT_EQ(history.root_local[0].position, before.root_local[0].position) << c.what;
    }
}

TEST(SupportHistory, InvertOwnerMatrix) {
    const RootParentTransform t{{0.1f, 0.2f, 0.3f, std::sqrt(1.0f - 0.14f)}, {3.0f, -2.0f, 1.0f, 1.0f}};
    const std::array<float, 16> m = matrix_of(t);
    const std::array<float, 16> r = invert_owner_matrix(m);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // Multiplies row i of the matrix by column j of its inverse; the sums must form the
            // identity matrix.
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += double(m[i * 4 + k]) * r[k * 4 + j];
            EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-5) << i << j;
        }
    const std::array<float, 16> still = invert_owner_matrix(matrix_of({t.rotation, {0, 0, 0, 1}}));
    EXPECT_EQ(still[12], 0.0f);
    // The inverse of a pure rotation is its transpose, so element 1 must equal element 4 exactly,
    // as a copy and not a recomputed value.
    EXPECT_EQ(still[1], m[4]);
}

TEST(SupportHistory, ImpactFrameAndDifference) {
    EXPECT_EQ(vector_difference({1, 2, 3, 4}, {2, 2, 5, 4}), (std::array<float, 4>{1, 0, 2, 0}));
    // The gap is 5e-39, below the smallest normal float of about 1.18e-38, and must come out as
    // zero. The input 1e-38 is itself under that limit and must not be zeroed first, or the gap
    // would be 1.5e-38.
    EXPECT_EQ(vector_difference({1e-38f, 0, 0, 0}, {1.5e-38f, 0, 0, 0})[0], 0.0f);
    struct Case {
        std::array<float, 4> d, n;
        std::array<float, 4> along;  // row 1
        std::array<float, 4> across;  // row 0
    };
    const float c = 0.707f;
    // Completes a unit vector whose z is exactly the limit at which the up axis changes from z to
    // x.
    const float s = std::sqrt(1.0f - c * c);
    // Row 0 is the cross product of row 1 and the up axis: (1, 0, 0) with z up gives (0, -1, 0),
    // and (0, s, c) with x up gives (0, c, -s). The zero normal in the last case leaves the
    // direction unturned.
    const std::vector<Case> cases = {
        // Against the normal already: kept; up is z.
        {{1, 0, 0, 0}, {-1, 0, 0, 0}, {1, 0, 0, 0}, {0, -1, 0, 0}},
        // Along the normal: turned round.
        {{1, 0, 0, 0}, {1, 0, 0, 0}, {-1, 0, 0, 0}, {0, 1, 0, 0}},
        // |z| exactly 0.707: up is x.
        {{0, s, c, 0}, {0, 0, 0, 0}, {0, s, c, 0}, {0, c, -s, 0}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::array<float, 16> f = impact_frame(cases[i].d, cases[i].n, {1, 2, 3, 1});
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(f[4 + k], cases[i].along[k], 1e-6f) << i << " along " << k;
            EXPECT_NEAR(f[k], cases[i].across[k], 1e-5f) << i << " across " << k;
        }
        // The origin is shifted 0.08 along row 1, after any turning round: x becomes 1.08 in the
        // first case, 0.92 in the second and stays 1 in the third.
        EXPECT_NEAR(f[12], 1.0f + 0.08f * cases[i].along[0], 1e-6f) << i;
        EXPECT_EQ(f[15], 1.0f) << i;
    }
}

}  // namespace tovik::support_history_test
