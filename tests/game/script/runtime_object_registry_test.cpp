/*
 * Checks the dynamic ID allocator and RuntimeObjectRegistry, first with fixed scenarios that pin
 * error texts and generation numbers, then with random operations compared against a simple model.
 * A handle is {kind, ID, generation}: kind 0 is the registered owner, and kinds 1 and 2 are
 * controller projections of it. Registrations and projections draw from one generation counter, so
 * a handle to an earlier holder of an ID stays distinguishable. Several checks read the next
 * generation to prove that a refused operation changed nothing.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "dynamic_object_id.h"
#include "error_text.h"
#include "runtime_object_registry.h"

namespace tovik {
namespace {

using test::error_of;
using Handle = RuntimeObjectHandle;

// Gives the smallest registry that can look things up: one root scope, made current. The scope has
// to be added before it can be selected.
RuntimeObjectRegistry level_registry() {
    RuntimeObjectRegistry r;
    r.add_scope(1, std::nullopt);
    r.set_current_scope(1);
    return r;
}

TEST(DynamicObjectId, CountsUpWrapsAndSkipsUsedIndices) {
    // A counter holds the last index given out for its category, so a fresh one starts at index 1.
    // The ID is the category in the upper half and the index in the lower: category 3, index 1 is
    // 0x00030001.
    DynamicIdCounters counters{};
    auto none_used = [](std::uint32_t) { return false; };
    EXPECT_EQ(allocate_dynamic_object_id(counters, 3, none_used), 0x00030001u);
    // The next index after 0xFFFF wraps to 0, and 0 is handed out like any other.
    counters[3] = 0xFFFF;
    EXPECT_EQ(allocate_dynamic_object_id(counters, 3, none_used), 0x00030000u);
    EXPECT_EQ(counters[3], 0);
    // Only the low 8 bits of the category count.
    EXPECT_EQ(allocate_dynamic_object_id(counters, 0x1F5, none_used), 0x00F50001u);

    std::set<std::uint32_t> used;
    for (std::uint32_t i = 1; i <= 5; ++i) {
        used.insert((9u << 16) | i);
    }
    counters[9] = 0;
    EXPECT_EQ(allocate_dynamic_object_id(counters, 9,
                                         [&](std::uint32_t id) { return used.count(id) != 0; }),
              0x00090006u);
    // The counter moves past the skipped indices 1 to 5 as well, so the next search won't try them
    // again first.
    EXPECT_EQ(counters[9], 6);

    EXPECT_EQ(error_of([&] { allocate_dynamic_object_id(counters, 1, nullptr); }),
              "Object ID lookup 0040c080: no registry host");
    std::uint32_t asked = 0;
    EXPECT_EQ(
        error_of([&] {
            allocate_dynamic_object_id(counters, 7, [&](std::uint32_t) {
                ++asked;
                return true;
            });
        }),
        "Object dynamic ID 0040c240: every index of category 7 is registered (the original loops "
        "forever)");
    // Each of the 2^16 indices is tried once before the allocator gives up.
    EXPECT_EQ(asked, 65536u);
}

TEST(RuntimeObjectRegistry, ScopesAndRegistrationErrors) {
    RuntimeObjectRegistry r;
    EXPECT_EQ(error_of([&] { r.lookup(1); }), "Runtime lookup has no current scope");
    // A parent must exist before its child, so a scope tree is built from the root down.
    EXPECT_EQ(error_of([&] { r.add_scope(2, 1); }), "Unknown runtime parent scope");
    r.add_scope(1, std::nullopt);
    EXPECT_EQ(error_of([&] { r.add_scope(1, std::nullopt); }), "Duplicate runtime scope");
    EXPECT_EQ(error_of([&] { r.set_current_scope(5); }), "Unknown current runtime scope");
    r.set_current_scope(1);
    // Bit 31 is reserved to tell an owner from its projection in a lookup, so a registered ID may
    // not contain it.
    EXPECT_EQ(error_of([&] { r.register_actor_id(0x80000001u, 1); }),
              "Runtime registration ID contains projection bit");
    EXPECT_EQ(error_of([&] { r.register_object_id(4, 9); }), "Unknown object registration scope");
    const Handle first = r.register_object_id(4, 1);
    // Kind 0, ID 4, and the first generation, which is 1.
    EXPECT_TRUE(first == (Handle{0, 4, 1}));
    EXPECT_EQ(error_of([&] { r.register_object_id(4, 1); }), "Duplicate runtime object ID");
    // None of the refused operations used a generation.
    EXPECT_EQ(r.register_actor_id(5, 1).generation, 2u);
    EXPECT_EQ(error_of([&] { r.registration(0x80000004u); }),
              "Runtime registration ID contains projection bit");
    EXPECT_EQ(error_of([&] { r.unregister(77); }), "Unknown runtime object ID");
    // ID 4 came in through register_object_id, which doesn't admit it for projection; ID 5 was
    // registered as an actor.
    EXPECT_EQ(error_of([&] { r.project_controller(4, 1); }),
              "Only admitted NPCs support controller projection");
    EXPECT_EQ(error_of([&] { r.project_controller(5, 3); }), "Invalid runtime controller kind");
    // A projection draws from the same counter as registrations, so it follows generation 2 with
    // 3.
    EXPECT_EQ(r.project_controller(5, 1).generation, 3u);
}

TEST(RuntimeObjectRegistry, IdsProjectionsAndLookup) {
    RuntimeObjectRegistry r = level_registry();
    const Handle owner = r.register_actor_id(5, 1);
    // The null handle maps to an ID with all bits set.
    EXPECT_EQ(r.id_of(Handle{}), 0xFFFFFFFFu);
    // An owner's ID carries bit 31 and a projection's doesn't. The plain ID finds the projection
    // once there is one, so the marked form is needed to reach the owner.
    EXPECT_EQ(r.id_of(owner), 0x80000005u);
    EXPECT_TRUE(r.lookup(0x80000005u) == owner);
    EXPECT_TRUE(r.lookup(5) == owner);  // no projection yet
    const Handle first = r.project_controller(5, 2);
    EXPECT_EQ(r.id_of(first), 5u);
    // A new projection replaces the old one: the earlier handle goes stale at once, even though
    // its owner is still registered.
    const Handle second = r.project_controller(5, 1);
    EXPECT_FALSE(r.is_live(first));
    EXPECT_TRUE(r.lookup(5) == second);
    EXPECT_TRUE(r.lookup(r.id_of(owner)) == owner);
    EXPECT_EQ(error_of([&] { r.id_of(first); }), "ID of a stale runtime object");

    // With true the owner's current projection comes back, with false the owner itself.
    EXPECT_TRUE(r.project_actor(owner, true) == second);
    EXPECT_TRUE(r.project_actor(owner, false) == owner);
    EXPECT_EQ(error_of([&] { r.project_actor(second, true); }),
              "Actor projection requires its owner handle");
    EXPECT_TRUE(r.owner_of(second) == owner);
    EXPECT_EQ(error_of([&] { r.owner_of(owner); }), "GetGOBJ requires a live controller owner");
    EXPECT_EQ(error_of([&] { r.owner_of(first); }), "GetGOBJ requires a live controller owner");

    // Out of the traversal tree: lookup no longer finds it, handles live on.
    r.leave_traversal_tree(5);
    EXPECT_TRUE(r.lookup(5) == Handle{});
    EXPECT_TRUE(r.is_live(owner));
    EXPECT_EQ(error_of([&] { r.leave_traversal_tree(5); }),
              "Runtime object already out of the traversal tree");
    // Unregistering works for an object outside the tree too, and ends the owner and its
    // projection together.
    r.unregister(5);
    EXPECT_FALSE(r.is_live(owner));
    EXPECT_FALSE(r.is_live(second));
    EXPECT_EQ(error_of([&] { r.project_actor(owner, true); }),
              "Actor projection requires a live owner");
}

TEST(RuntimeObjectRegistry, ScopeVisibility) {
    RuntimeObjectRegistry r;
    // Scopes 1, 2 and 3 form a chain from the root down, and 9 is a separate root.
    r.add_scope(1, std::nullopt);
    r.add_scope(2, 1);
    r.add_scope(3, 2);
    r.add_scope(9, std::nullopt);
    const Handle in_child = r.register_object_id(30, 3);
    const Handle in_root = r.register_object_id(10, 1);
    const Handle elsewhere = r.register_object_id(90, 9);
    r.set_current_scope(1);
    EXPECT_TRUE(r.lookup(30) == in_child);  // a scope sees the scopes below it
    EXPECT_TRUE(r.lookup(10) == in_root);
    EXPECT_TRUE(r.lookup(90) == Handle{});
    r.set_current_scope(2);
    EXPECT_TRUE(r.lookup(30) == in_child);
    // Visibility runs downward only: from scope 2 the object in its parent scope 1 is not found.
    EXPECT_TRUE(r.lookup(10) == Handle{});
    r.set_current_scope(9);
    EXPECT_TRUE(r.lookup(90) == elsewhere);
}

TEST(RuntimeObjectRegistry, RetainedLifetimes) {
    RuntimeObjectRegistry r = level_registry();
    const Handle owner = r.register_actor_id(7, 1);
    const Handle projection = r.project_controller(7, 2);
    // Retaining takes the object out of lookup and frees its ID for a new registration, yet leaves
    // its handles live until destroy_retained.
    EXPECT_TRUE(r.retain(7) == owner);
    EXPECT_TRUE(r.lookup(7) == Handle{});
    EXPECT_TRUE(r.is_live(owner));
    EXPECT_TRUE(r.is_live(projection));
    EXPECT_TRUE(r.project_actor(owner, true) == projection);
    EXPECT_TRUE(r.owner_of(projection) == owner);
    const Handle again = r.register_actor_id(7, 1);
    // The owner took generation 1 and the projection 2, so the second holder of ID 7 gets 3 and
    // can't be mistaken for the first.
    EXPECT_EQ(again.generation, 3u);
    EXPECT_TRUE(r.is_live(owner));  // the retained record still holds it
    EXPECT_EQ(error_of([&] { r.destroy_retained(projection); }),
              "Retained destruction requires its owner handle");
    // The ID alone isn't enough: this handle shares ID 7 with the retained object, but its own
    // registration was never retained. The next check varies the ID and keeps the generation.
    EXPECT_EQ(error_of([&] { r.destroy_retained(again); }), "Unknown retained runtime lifetime");
    EXPECT_EQ(error_of([&] {
                  r.destroy_retained(Handle{0, 8, owner.generation});
              }),
              "Unknown retained runtime lifetime");
    // Ends the retained owner and its projection, and leaves the newer registration of the same ID
    // alone.
    r.destroy_retained(owner);
    EXPECT_FALSE(r.is_live(owner));
    EXPECT_FALSE(r.is_live(projection));
    EXPECT_TRUE(r.is_live(again));
}

TEST(RuntimeObjectRegistry, CreatesWorldObjectsThroughTheAllocator) {
    RuntimeObjectRegistry r = level_registry();
    r.register_object_id(0x00F50001u, 1);
    const Handle made = r.create_world_object(0xF5, 1);
    // Index 1 is already registered by hand, so the allocator moves on to 2.
    EXPECT_EQ(made.id, 0x00F50002u);
    EXPECT_EQ(r.dynamic_id_counters()[0xF5], 2);
    // A candidate that is out of the traversal tree looks free, and its
    // registration is then refused; the registry is left as it was.
    r.leave_traversal_tree(0x00F50002u);
    const std::uint64_t before = r.register_object_id(1, 1).generation;
    // Winds the counter back so that the next candidate is index 2, the one that lookup misses but
    // registration still knows.
    r.dynamic_id_counters()[0xF5] = 1;
    EXPECT_EQ(error_of([&] { r.create_world_object(0xF5, 1); }), "Duplicate runtime object ID");
    // The counter is back at 1 rather than at the tried 2, so a failed creation doesn't use up an
    // index.
    EXPECT_EQ(r.dynamic_id_counters()[0xF5], 1);
    EXPECT_EQ(error_of([&] { r.create_world_object(0xF5, 4); }),
              "Unknown object registration scope");
    // Exactly one more than before, which shows that neither failed creation took a generation.
    EXPECT_EQ(r.register_object_id(2, 1).generation, before + 1);

    RuntimeObjectRegistry no_scope;
    no_scope.add_scope(1, std::nullopt);
    // The allocator tests candidates through lookup, so creation needs a current scope even though
    // the target scope is given.
    EXPECT_EQ(error_of([&] { no_scope.create_world_object(1, 1); }),
              "Runtime lookup has no current scope");
}

// A brute-force model: which (kind, ID, generation) handles are live, and
// what each ID resolves to, kept as plain records.
struct ModelRecord {
    std::uint32_t id;
    // 0 marks a record as gone. Real generations start at 1, so no handle can match it.
    std::uint64_t generation;
    bool admitted;
    bool out_of_tree = false;
    // Only the latest projection is kept; a replaced one no longer matches, which makes it stale
    // in the model.
    std::optional<Handle> projection;
    bool retained = false;
};

TEST(RuntimeObjectRegistry, AgreesWithABruteForceModel) {
    // The fixed seed repeats the same sequence on each run, so a reported round and step can be
    // reproduced.
    std::mt19937 rng(99);
    for (int round = 0; round < 30; ++round) {
        RuntimeObjectRegistry r = level_registry();
        std::vector<ModelRecord> records;  // every registration ever made
        std::vector<Handle> handles;       // every handle ever handed out
        // Predicts the registry's counter and advances only on success, so a generation spent on a
        // refused call would show up as a mismatch.
        std::uint64_t next_generation = 1;
        // Finds the current holder of an ID. Retained records are passed over because they no
        // longer occupy it. The pointer goes into the vector, so it must not be used after a
        // push_back.
        auto registered = [&](std::uint32_t id) -> ModelRecord* {
            for (ModelRecord& m : records) {
                if (m.id == id && !m.retained && m.generation != 0) {
                    return &m;
                }
            }
            return nullptr;
        };
        // Retained records are not filtered out here, since their handles stay live. An owner is
        // matched by generation, a projection by the whole handle.
        auto model_live = [&](const Handle& h) {
            for (const ModelRecord& m : records) {
                if (m.generation == 0 || m.id != h.id) {
                    continue;
                }
                if (h.kind == 0 && h.generation == m.generation) {
                    return true;
                }
                if (h.kind != 0 && m.projection && *m.projection == h) {
                    return true;
                }
            }
            return false;
        };
        for (int step = 0; step < 200; ++step) {
            // Only six IDs, so duplicates, replaced projections and reused IDs come up often
            // within 200 steps.
            const std::uint32_t id = 1 + rng() % 6;
            ModelRecord* m = registered(id);
            const int what = static_cast<int>(rng() % 7);
            std::string error;
            switch (what) {
                case 0:
                case 1: {
                    Handle h;
                    error = error_of([&] {
                        h = what == 0 ? r.register_actor_id(id, 1) : r.register_object_id(id, 1);
                    });
                    EXPECT_EQ(error.empty(), m == nullptr);
                    if (error.empty()) {
                        records.push_back(
                            {id, next_generation++, what == 0, false, std::nullopt, false});
                        handles.push_back(h);
                    }
                    break;
                }
                case 2: {
                    const std::uint32_t kind = 1 + rng() % 2;
                    Handle h;
                    error = error_of([&] { h = r.project_controller(id, kind); });
                    // Being out of the traversal tree doesn't prevent a projection; only the
                    // registration and its admission count.
                    EXPECT_EQ(error.empty(), m != nullptr && m->admitted);
                    if (error.empty()) {
                        m->projection = Handle{kind, id, next_generation++};
                        EXPECT_TRUE(h == *m->projection);
                        handles.push_back(h);
                    }
                    break;
                }
                case 3:
                    error = error_of([&] { r.leave_traversal_tree(id); });
                    EXPECT_EQ(error.empty(), m != nullptr && !m->out_of_tree);
                    if (error.empty()) {
                        m->out_of_tree = true;
                    }
                    break;
                case 4:
                    error = error_of([&] { r.retain(id); });
                    EXPECT_EQ(error.empty(), m != nullptr);
                    if (error.empty()) {
                        m->retained = true;
                    }
                    break;
                case 5:
                    error = error_of([&] { r.unregister(id); });
                    EXPECT_EQ(error.empty(), m != nullptr);
                    if (error.empty()) {
                        // Marked instead of erased, so the record stays in the history without
                        // matching anything.
                        m->generation = 0;  // gone
                    }
                    break;
                default: {
                    // Nothing has been handed out yet, and taking the remainder by a size of 0
                    // would be undefined. The break leaves only the switch, so the checks below
                    // still run.
                    if (handles.empty()) {
                        break;
                    }
                    // Drawn from all handles so far, so many are stale, projections or never
                    // retained; those must be refused.
                    const Handle h = handles[rng() % handles.size()];
                    bool is_retained_owner = false;
                    for (ModelRecord& rec : records) {
                        if (rec.retained && rec.generation == h.generation && rec.id == h.id &&
                            h.kind == 0) {
                            is_retained_owner = true;
                            rec.generation = 0;
                        }
                    }
                    error = error_of([&] { r.destroy_retained(h); });
                    EXPECT_EQ(error.empty(), is_retained_owner);
                    break;
                }
            }
            // Every old handle is checked again after each step, so one that wrongly comes back to
            // life is caught where it happens.
            for (const Handle& h : handles) {
                ASSERT_EQ(r.is_live(h), model_live(h)) << "round " << round << " step " << step;
            }
            for (std::uint32_t probe = 1; probe <= 6; ++probe) {
                const ModelRecord* rec = registered(probe);
                Handle plain{};
                Handle owner{};
                // Both expectations stay null when the ID is free or its object has left the tree.
                // Otherwise the plain ID gives the projection if there is one, and the ID with bit
                // 31 gives the owner.
                if (rec != nullptr && !rec->out_of_tree) {
                    owner = Handle{0, probe, rec->generation};
                    plain = rec->projection ? *rec->projection : owner;
                }
                ASSERT_TRUE(r.lookup(probe) == plain) << "round " << round << " step " << step;
                ASSERT_TRUE(r.lookup(probe | 0x80000000u) == owner);
            }
        }
    }
}

}  // namespace
}  // namespace tovik
