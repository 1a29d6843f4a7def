/*
 * Checks how a character's parts get their draw order: a look's pairs are matched against the Man
 * sort table, giving each part a class and a position, and the character's mesh surfaces are then
 * hidden, reordered and recorded as a draw range. A Session supplies the game state through
 * callbacks, and small meshes make each part recognisable after it has moved. Results stay in the
 * session's order object and in each NPC's sort, so the order of calls inside a test matters,
 * while separate tests start from a fresh Session. Expected values are literal orders, classes,
 * printed lines and error texts.
 */
#include "part_draw_order.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "error_text.h"
#include "man_sort_looks.h"
#include "player_appearance.h"

namespace tovik::draw_order_test {
namespace {

using test::error_of;

using test::first_look;
using test::second_look;

// These follow the first look's pair order, so with keys {0, 1, 2, 3} part i takes its class and
// position from pair i of that look.
const std::vector<std::string> kFirstNames = {"2TORS_COAT__000.SKM", "2MOUT_LIPS__000.SKM",
                                              "2HAIR_BOB___000.SKM", "2STRA_BELT__000.SKM"};

// The tests recognise a surface by part_entry and read an index_count of 0 as hidden, so both must
// travel together when surfaces are reordered.
struct Surface {
    std::uint32_t part_entry = 0;
    std::uint32_t first_index = 0;
    std::uint32_t index_count = 0;
    std::uint32_t gpu_draw = 0;
};

struct FrameMesh {
    std::vector<Surface> surfaces;
    // Just the number of vertices matters to these tests; it bounds the vertex range that a sort
    // accepts and records.
    std::vector<int> vertices;
};

// Two surfaces of a character appended before, then `parts` surfaces whose
// part entry is their part index and index count 3 (index + 1); 10 vertices.
FrameMesh frame_mesh(std::uint32_t parts) {
    FrameMesh mesh;
    // These two must keep their places in front of the sorted parts. They are also why the tests
    // pass 2 as the character's first surface.
    mesh.surfaces = {{100, 0, 3, 0}, {101, 3, 3, 0}};
    for (std::uint32_t i = 0; i < parts; ++i)
        mesh.surfaces.push_back({i, 6 + 3 * i, 3 * (i + 1), 0});
    // kMeshEnd resolves to this count, so a character starting at vertex 4 gets a range of 10 - 4
    // = 6 vertices.
    mesh.vertices.resize(10);
    return mesh;
}

// Lists the part entries in mesh order, so a reordered mesh reads directly as its draw order.
std::vector<std::uint32_t> entries(const FrameMesh& mesh) {
    std::vector<std::uint32_t> out;
    for (const Surface& s : mesh.surfaces) out.push_back(s.part_entry);
    return out;
}

// Lists the index counts in mesh order. Parts 0 to 3 start with 3, 6, 9 and 12, so a count tells
// which part it belongs to until hiding turns it into 0.
std::vector<std::uint32_t> counts(const FrameMesh& mesh) {
    std::vector<std::uint32_t> out;
    for (const Surface& s : mesh.surfaces) out.push_back(s.index_count);
    return out;
}

// Backing storage for one NPC. The sort member outlives a call, which is how a later call can find
// the result, the saved classes or a pending restore from an earlier one.
struct Npc {
    std::string name;
    AppearancePacking packing;
    std::vector<std::uint64_t> keys;
    std::vector<std::string> names;
    bool uses_player_look = false;
    NpcPartSort sort;
};

// Game state behind the callbacks of a CharacterDrawOrder. Tests change these fields between
// calls, and the callbacks read them at the moment they are called.
struct Session {
    // Counts callback calls, so a test can prove that the table is read once and then reused.
    int table_reads = 0;
    std::string printed;
    // The player's packing as the body switch and restore see it. The first sort goes through
    // player_body instead, which stays on the first look whatever is stored here.
    AppearancePacking current = first_look();
    // While this is false a requested switch has to wait, because the new packing is not there to
    // be sorted yet.
    bool current_written = true;
    std::map<std::uint64_t, Npc> npcs;
    // Part names of the animated characters, which the strap and mouth rules search. They are
    // separate from order.player_part_names, so a test that changes the player's parts may need to
    // set both.
    std::map<std::uint64_t, std::vector<std::string>> characters = {{0, kFirstNames}};
    std::optional<std::array<std::uint32_t, 10>> attached;
    std::optional<std::uint32_t> alpha;
    CharacterDrawOrder order;

    // The callbacks capture this, so a Session must stay where it was built; a copy would carry
    // callbacks that still read and write the first object.
    Session() {
        order.read_man_sort_table = [this] {
            ++table_reads;
            return test::man_sort_table_bytes();
        };
        order.player_body = [] { return BodyPackingRecord{&first_look(), true}; };
        order.current_body = [this] { return BodyPackingRecord{&current, current_written}; };
        order.npc = [this](std::uint64_t actor) -> std::optional<NpcDrawParts> {
            const auto found = npcs.find(actor);
            if (found == npcs.end()) return std::nullopt;
            Npc& npc = found->second;
            // The packing and the sort are passed by pointer into the map entry, so what the sort
            // stores is still there on the next call. A std::map keeps its entries in place, so
            // adding another NPC does not move them.
            return NpcDrawParts{npc.name,  &npc.packing,         npc.keys,
                                npc.names, npc.uses_player_look, &npc.sort};
        };
        order.character_parts =
            [this](std::uint64_t actor) -> std::optional<std::span<const std::string>> {
            const auto found = characters.find(actor);
            // An empty optional means that there is no animated character for this actor, which
            // leaves both strap and mouth visible.
            if (found == characters.end()) return std::nullopt;
            return std::span<const std::string>(found->second);
        };
        order.attached_models = [this](std::uint64_t) { return attached; };
        order.draw_alpha = [this](std::uint64_t) { return alpha; };
        order.print = [this](std::string_view text) { printed += text; };
        // Each key is the index of the look pair that sorts the part at the same index. Keys and
        // names must have equal lengths, or the first sort is refused.
        order.player_part_keys = {0, 1, 2, 3};
        order.player_part_names = kFirstNames;
    }
};

// Each entry reads part=class@position: the torso matches table record 1, whose class is 3, and so
// prints 3@1. This first player line drops the .SKM ending, while the switch, restore and NPC
// lines expected further down keep it.
const std::string kFirstLine =
    "Man part sort (00390570; MANSORT2.TXT 00403490: 4 records), player (part=class@position): "
    "2TORS_COAT__000=3@1 2MOUT_LIPS__000=7@2 2HAIR_BOB___000=5@0 2STRA_BELT__000=2@3 (00390570 "
    "on record 0's appearance)\n";

// The first look gives parts 0 to 3 the positions 1, 2, 0, 3. Going through the positions upwards
// yields the parts 2, 0, 1, 3, which is both the surface order and the order stored in the range.
TEST(PartDrawOrder, SortsAPlayersSurfacesByPositionAndRecordsTheRange) {
    Session session;
    FrameMesh mesh = frame_mesh(4);
    sort_actor_parts(session.order, mesh, 0, 4, 2, kMeshEnd);

    EXPECT_EQ(entries(mesh), (std::vector<std::uint32_t>{100, 101, 2, 0, 1, 3}));
    // Hiding works on part indices and therefore has to come before the reordering. The strap is
    // part 3 and its 12 becomes 0; the counts 3, 6, 9, 0 then move to 9, 3, 6, 0.
    EXPECT_EQ(counts(mesh), (std::vector<std::uint32_t>{3, 3, 9, 3, 6, 0}))
        << "the strap is hidden, then everything moves";
    ASSERT_EQ(session.order.draw_ranges.size(), 1u);
    // The fields are actor, first vertex, vertex count, first surface, surface count and order.
    EXPECT_EQ(session.order.draw_ranges[0], (ActorDrawRange{0, 4, 6, 2, 4, {2, 0, 1, 3}}));
    EXPECT_EQ(session.printed, kFirstLine);
    EXPECT_EQ(session.order.player_source, "00390570 on record 0's appearance");

    FrameMesh next = frame_mesh(4);
    // An explicit vertex end of 8 replaces the end of the mesh, so the recorded count is 8 - 4 =
    // 4. The second range is appended after the first.
    sort_actor_parts(session.order, next, 0, 4, 2, 8);
    EXPECT_EQ(session.order.draw_ranges[1], (ActorDrawRange{0, 4, 4, 2, 4, {2, 0, 1, 3}}));
    EXPECT_EQ(session.table_reads, 1);
    EXPECT_EQ(session.printed, kFirstLine) << "computed once for the level";
}

// The hook takes the last element of the placements as the character to sort, and passes its
// vertex and surface bounds on to the same sorting and recording as a direct call.
TEST(PartDrawOrder, TheSkinningPassHookSortsTheLastPlacedCharacter) {
    // A local type is enough here because the hook is generic over the placement type. Its 64-bit
    // fields are wider than those of the draw range, so the hook has to check them before
    // narrowing.
    struct Placement {
        std::uint64_t actor;
        std::uint64_t first_vertex;
        std::uint64_t vertex_end;
        std::uint64_t first_surface;
    };
    Session session;
    FrameMesh mesh = frame_mesh(4);
    // Actor 5 comes first and must get no range; actor 0 is last and owns the surfaces from 2 and
    // the vertices from 4 to 10.
    const std::vector<Placement> placed = {{5, 0, 4, 0}, {0, 4, 10, 2}};
    sort_placed_actor_parts(session.order, mesh, std::span<const Placement>(placed));
    EXPECT_EQ(session.order.draw_ranges,
              (std::vector<ActorDrawRange>{{0, 4, 6, 2, 4, {2, 0, 1, 3}}}));
    EXPECT_EQ(entries(mesh), (std::vector<std::uint32_t>{100, 101, 2, 0, 1, 3}));

    // 0x100000000 is one more than a 32-bit field can hold. Cut down without a check it would
    // become 0, so the hook has to raise an error instead.
    const std::vector<Placement> far = {{0, 4, 0x100000000, 2}};
    EXPECT_EQ(error_of([&] {
                  sort_placed_actor_parts(session.order, mesh, std::span<const Placement>(far));
              }),
              "003870c0: actor 0's placement index 4294967296 does not fit the draw range.");
    EXPECT_EQ(error_of([&] {
                  sort_placed_actor_parts(session.order, mesh, std::span<const Placement>());
              }),
              "Character drawing: the draw order was called with no character.");
    // Neither refused call may leave a range behind.
    EXPECT_EQ(session.order.draw_ranges.size(), 1u);
}

TEST(PartDrawOrder, EqualPositionsKeepPartOrder) {
    Session session;
    // Several parts share a pair here. Pairs 2, 0, 2, 1, 0 have the positions 0, 1, 0, 2, 1, so
    // parts 0 and 2 tie at 0, and parts 1 and 4 tie at 1. Ties keep ascending part order, giving
    // 0, 2, 1, 4, 3; an unstable sort could swap them.
    session.order.player_part_keys = {2, 0, 2, 1, 0};
    session.order.player_part_names = {"A.SKM", "B.SKM", "C.SKM", "D.SKM", "E.SKM"};
    session.characters[0] = session.order.player_part_names;
    FrameMesh mesh = frame_mesh(5);
    sort_actor_parts(session.order, mesh, 0, 0, 2, kMeshEnd);
    EXPECT_EQ(session.order.draw_ranges[0].order, (std::vector<std::uint32_t>{0, 2, 1, 4, 3}));
    EXPECT_EQ(entries(mesh), (std::vector<std::uint32_t>{100, 101, 0, 2, 1, 4, 3}));
}

// The strap shows when a model is attached at point 2 or 5, and is hidden otherwise. The mouth is
// hidden when the alpha is 64 or 0, but not at 128 or when there is no alpha. The two rules work
// independently of each other.
TEST(PartDrawOrder, StrapAndMouthRules) {
    struct Case {
        const char* what;
        std::optional<std::array<std::uint32_t, 10>> attached;
        std::optional<std::uint32_t> alpha;
        std::vector<std::string> parts;
        bool strap_hidden;
        bool mouth_hidden;
    };
    // An array of zeros means a combat actor with nothing attached, which has to give the same
    // result as having no array at all. A nonzero entry marks a model at that point.
    const std::array<std::uint32_t, 10> none{};
    std::array<std::uint32_t, 10> at2{};
    at2[2] = 4;
    std::array<std::uint32_t, 10> at5{};
    at5[5] = 4;
    std::array<std::uint32_t, 10> hands{};
    hands[0] = hands[1] = 4;
    // The strap's name is at index 4 while the mesh has four part surfaces, 0 to 3. The strap rule
    // must then change nothing, rather than touch a surface beyond the character's own. The mouth
    // at index 1 is still hidden.
    const std::vector<std::string> strap_past_surfaces = {
        kFirstNames[0], kFirstNames[1], kFirstNames[2], "2HEAD_FACE__000.SKM", kFirstNames[3]};
    const std::vector<Case> cases = {
        {"no combat session, no alpha", std::nullopt, std::nullopt, kFirstNames, true, false},
        {"a combat actor carrying nothing", none, std::nullopt, kFirstNames, true, false},
        {"a model at point 2", at2, std::nullopt, kFirstNames, false, false},
        {"a model at point 5", at5, std::nullopt, kFirstNames, false, false},
        {"models in the hands", hands, std::nullopt, kFirstNames, true, false},
        {"opaque", std::nullopt, 128u, kFirstNames, true, false},
        {"fading", std::nullopt, 64u, kFirstNames, true, true},
        {"fading, strap at point 2", at2, 0u, kFirstNames, false, true},
        {"the strap past the surfaces", std::nullopt, 64u, strap_past_surfaces, false, true},
        {"no animated character", std::nullopt, 64u, {}, false, false},
    };
    for (const Case& c : cases) {
        Session session;
        session.attached = c.attached;
        session.alpha = c.alpha;
        // An empty list in a case stands for an actor without an entry, not for a character with
        // zero parts.
        if (c.parts.empty()) {
            session.characters.erase(0);
        } else {
            session.characters[0] = c.parts;
        }
        FrameMesh mesh = frame_mesh(4);
        sort_actor_parts(session.order, mesh, 0, 4, 2, kMeshEnd);
        // Surfaces now in draw order: hair, torso, mouth, strap.
        EXPECT_EQ(counts(mesh), (std::vector<std::uint32_t>{3, 3, 9, 3, c.mouth_hidden ? 0u : 6u,
                                                            c.strap_hidden ? 0u : 12u}))
            << c.what;

        // The same rules are called without a sort, so the counts stay in part order: torso,
        // mouth, hair, strap. This shows that the hiding finds its surface by part index and does
        // not depend on the draw order.
        FrameMesh direct = frame_mesh(4);
        hide_strap_part(session.order, direct, 0, 2, 4);
        hide_mouth_part(session.order, direct, 0, 2, 4);
        EXPECT_EQ(counts(direct), (std::vector<std::uint32_t>{3, 3, 3, c.mouth_hidden ? 0u : 6u, 9,
                                                              c.strap_hidden ? 0u : 12u}))
            << c.what;
    }
}

// A refused call must leave mesh and ranges as they were, so the checks have to run before the
// first surface is hidden or moved.
TEST(PartDrawOrder, RefusesSurfacesThatOutnumberPositionsAndLeavesTheMesh) {
    Session session;
    FrameMesh first = frame_mesh(4);
    sort_actor_parts(session.order, first, 0, 4, 2, kMeshEnd);

    FrameMesh mesh = frame_mesh(5);
    const std::vector<std::uint32_t> before = counts(mesh);
    // The positions kept from the first call cover four parts, while surfaces 2 to 6 of this mesh
    // make five. The fifth would have no position to be sorted by.
    EXPECT_EQ(error_of([&] { sort_actor_parts(session.order, mesh, 0, 4, 2, kMeshEnd); }),
              "003870c0: actor 0 draws 5 parts with 4 sorted positions");
    // The strap's 12 is still there, which shows that the part count is compared before hiding
    // starts.
    EXPECT_EQ(counts(mesh), before);
    EXPECT_EQ(entries(mesh), (std::vector<std::uint32_t>{100, 101, 0, 1, 2, 3, 4}));
    EXPECT_EQ(session.order.draw_ranges.size(), 1u) << "the range recorded before stays";

    struct Case {
        std::uint32_t first_vertex;
        std::uint32_t first_surface;
        std::uint32_t vertex_end;
        std::string error;
    };
    // The cases are a first surface beyond the six surfaces, a vertex end beyond the ten vertices,
    // and an end that lies before its start. In the first one the message says 10, so kMeshEnd is
    // resolved before the bounds are checked.
    const std::vector<Case> cases = {
        {0, 7, kMeshEnd,
         "003870c0: actor 0's surfaces from 7 and vertices 0 to 10 lie outside a mesh of 6 "
         "surfaces and 10 vertices."},
        {4, 2, 11,
         "003870c0: actor 0's surfaces from 2 and vertices 4 to 11 lie outside a mesh of 6 "
         "surfaces and 10 vertices."},
        {6, 2, 5,
         "003870c0: actor 0's surfaces from 2 and vertices 6 to 5 lie outside a mesh of 6 "
         "surfaces and 10 vertices."},
    };
    for (const Case& c : cases) {
        FrameMesh bad = frame_mesh(4);
        EXPECT_EQ(error_of([&] {
                      sort_actor_parts(session.order, bad, 0, c.first_vertex, c.first_surface,
                                       c.vertex_end);
                  }),
                  c.error);
    }
}

// A pending switch keeps the old classes until the current packing is reported as written. Drawing
// can go on in between, and the request stays set so that a later call completes it.
TEST(PartDrawOrder, ASwitchTakesEffectTheFirstFrameAfterItsPackingIsWritten) {
    Session session;
    // This first call computes and stores the player's sort, so there is an old result to keep
    // while the switch waits.
    man_part_classes(session.order, 0);
    session.order.body_request = BodyRequestKind::switch_body;
    session.current = second_look();
    session.current_written = false;
    session.printed.clear();

    const PartClasses& waiting = man_part_classes(session.order, 0);
    EXPECT_EQ(waiting.positions, (std::vector<std::uint64_t>{1, 2, 0, 3}));
    EXPECT_EQ(session.order.body_request, BodyRequestKind::switch_body) << "still pending";
    EXPECT_EQ(session.printed, "");

    session.current_written = true;
    // The names are replaced along with the packing, because the printed line pairs them with the
    // new sort by index. The keys {0, 1, 2, 3} now pick pairs of the second look.
    session.order.player_part_names = {"2HAIR_BOB___000.SKM", "2STRA_BELT__000.SKM",
                                       "2MOUT_LIPS__000.SKM", "2TORS_COAT__000.SKM"};
    const PartClasses& switched = man_part_classes(session.order, 0);
    EXPECT_EQ(switched.positions, (std::vector<std::uint64_t>{0, 3, 2, 1}));
    EXPECT_EQ(switched.classes, (std::vector<std::uint8_t>{5, 2, 7, 3}));
    EXPECT_EQ(session.order.body_request, BodyRequestKind::none);
    EXPECT_EQ(session.printed,
              "Man part sort, player after game::SwitchBodies (00390fc0 -> 00390570) "
              "(part=class@position): 2HAIR_BOB___000.SKM=5@0 2STRA_BELT__000.SKM=2@3 "
              "2MOUT_LIPS__000.SKM=7@2 2TORS_COAT__000.SKM=3@1\n");
    // Pair 3 of the second look is the torso, which matches table record 1. A later restore relies
    // on this saved state.
    EXPECT_EQ(session.order.saved_sort.positions[3], 1u) << "the switched sort is saved";
}

// A restore takes its positions from the current packing but its classes from the saved bytes,
// without looking classes up in the table again.
TEST(PartDrawOrder, ARestoreTakesTheSavedClassesAndIsRefusedWithoutThem) {
    Session session;
    man_part_classes(session.order, 0);
    // The saved bytes are indexed by sort position, not by part. The second look's positions 0, 3,
    // 2, 1 therefore pick 40, 43, 42, 41, values that could not come from the table.
    for (std::uint8_t j = 0; j < 32; ++j) session.order.saved_sort.klass[j] = 40 + j;
    session.order.body_request = BodyRequestKind::restore;
    session.current = second_look();
    session.printed.clear();

    const PartClasses& restored = man_part_classes(session.order, 0);
    EXPECT_EQ(restored.positions, (std::vector<std::uint64_t>{0, 3, 2, 1}));
    EXPECT_EQ(restored.classes, (std::vector<std::uint8_t>{40, 43, 42, 41}));
    EXPECT_EQ(session.order.saved_sort.klass[0], 40) << "a restore keeps the saved state";
    EXPECT_EQ(session.printed,
              "Man part sort, player after game::RestoreBody (00391210, no 00390570; +2dd0 kept) "
              "(part=class@position): 2TORS_COAT__000.SKM=40@0 2MOUT_LIPS__000.SKM=43@3 "
              "2HAIR_BOB___000.SKM=42@2 2STRA_BELT__000.SKM=41@1\n");

    // The completed restore used up its request, so it has to be set again to reach this refusal.
    session.order.saved_sort_valid = false;
    session.order.body_request = BodyRequestKind::restore;
    EXPECT_EQ(error_of([&] { man_part_classes(session.order, 0); }),
              "00391210: the player's +2dd0 classes come from no 00390570 sort of its packing "
              "(port inference)");
    // A refused restore keeps the earlier classes and leaves the request pending.
    EXPECT_EQ(session.order.player.classes, (std::vector<std::uint8_t>{40, 43, 42, 41}));
    EXPECT_EQ(session.order.body_request, BodyRequestKind::restore);

    // A value outside the enumerators must raise an error instead of being treated as one of the
    // known requests.
    session.order.body_request = static_cast<BodyRequestKind>(3);
    EXPECT_EQ(error_of([&] { man_part_classes(session.order, 0); }),
              "00390570: body request 3 is neither a switch (1) nor a restore (2).");
}

// Position 31 is the last valid index and 32 the first that is refused. The third argument names
// the owner of the bytes in the message.
TEST(PartDrawOrder, SavedClassesOutsideThirtyTwoPositionsAreOutOfRange) {
    std::array<std::uint8_t, 32> saved{};
    saved[31] = 9;
    EXPECT_EQ(saved_sort_class(saved, 31, "the player's"), 9);
    EXPECT_THROW(saved_sort_class(saved, 32, "the player's"), std::out_of_range);
    EXPECT_EQ(error_of([&] { saved_sort_class(saved, 32, "NPC GUARD's"); }),
              "00391210: NPC GUARD's sort position 32 lies outside the 32 saved class bytes.");
}

// Three sources are told apart: GUARD is sorted by its own look, DOUBLE takes the player's result
// although its own look differs, and RESTORED takes positions from its own packing and classes
// from its saved bytes.
TEST(PartDrawOrder, NpcClassesComeFromItsLookThePlayersOrItsSavedBytes) {
    Session session;
    session.npcs[7] = {"GUARD", first_look(), {0, 1, 2, 3}, kFirstNames, false, {}};
    session.npcs[8] = {"DOUBLE", second_look(), {0, 1, 2, 3}, kFirstNames, true, {}};
    Npc restored{"RESTORED", second_look(), {0, 1, 2, 3}, kFirstNames, true, {}};
    for (std::uint8_t j = 0; j < 32; ++j) restored.sort.saved_classes[j] = 60 + j;
    restored.sort.has_saved_classes = true;
    // This takes precedence over the use of the player's look: the positions come out as 0, 3, 2,
    // 1 from the second look, and the bytes at those positions are 60, 63, 62, 61.
    restored.sort.restored_body = true;
    session.npcs[9] = restored;

    const PartClasses& guard = man_part_classes(session.order, 7);
    EXPECT_EQ(guard.positions, (std::vector<std::uint64_t>{1, 2, 0, 3}));
    EXPECT_EQ(guard.classes, (std::vector<std::uint8_t>{3, 7, 5, 2}));
    const PartClasses& twin = man_part_classes(session.order, 8);
    EXPECT_EQ(twin.positions, (std::vector<std::uint64_t>{1, 2, 0, 3})) << "the player's";
    const PartClasses& back = man_part_classes(session.order, 9);
    EXPECT_EQ(back.positions, (std::vector<std::uint64_t>{0, 3, 2, 1}));
    EXPECT_EQ(back.classes, (std::vector<std::uint8_t>{60, 63, 62, 61}));
    // The flag is cleared once the restore is done, so it takes effect a single time.
    EXPECT_FALSE(session.npcs[9].sort.restored_body);
    // The player's line comes first although GUARD was asked for first: the first NPC call sorts
    // the player before the NPC.
    EXPECT_EQ(session.printed,
              kFirstLine +
                  "Man part sort (00390570), GUARD (part=class@position): 2TORS_COAT__000.SKM=3@1 "
                  "2MOUT_LIPS__000.SKM=7@2 2HAIR_BOB___000.SKM=5@0 2STRA_BELT__000.SKM=2@3 "
                  "(00390570 on its look)\n"
                  "Man part sort (00390570), DOUBLE (part=class@position): "
                  "2TORS_COAT__000.SKM=3@1 2MOUT_LIPS__000.SKM=7@2 2HAIR_BOB___000.SKM=5@0 "
                  "2STRA_BELT__000.SKM=2@3 (the player's)\n"
                  "Man part sort (00390570), RESTORED (part=class@position): "
                  "2TORS_COAT__000.SKM=60@0 2MOUT_LIPS__000.SKM=63@3 2HAIR_BOB___000.SKM=62@2 "
                  "2STRA_BELT__000.SKM=61@1 (the player's)\n");

    session.printed.clear();
    man_part_classes(session.order, 7);
    EXPECT_EQ(session.printed, "") << "kept until a body switch empties them";

    // A restored body without saved classes has nothing to take its classes from, so it is refused
    // rather than sorted by its look.
    session.npcs[10] = {"LOST", second_look(), {0}, {}, false, {}};
    session.npcs[10].sort.restored_body = true;
    EXPECT_EQ(error_of([&] { man_part_classes(session.order, 10); }),
              "00391210: NPC RestoreBody lacks the previous 00390570 class state");
    EXPECT_EQ(error_of([&] { man_part_classes(session.order, 11); }),
              "00390570: no figure for actor 11");
}

TEST(PartDrawOrder, FirstCallChecksThePlayersPartsAndNamesItsSource) {
    {
        Session session;
        // Four keys now face three names. The check comes before the result is marked as computed,
        // so a failed first call does not count as done.
        session.order.player_part_names.pop_back();
        EXPECT_EQ(error_of([&] { man_part_classes(session.order, 0); }), "4 parts for 3 drawn");
        EXPECT_FALSE(session.order.player_computed);
    }
    struct Case {
        bool record0_model;
        bool agent;
        std::string source;
    };
    // The model of record 0 wins when both flags are set, and its appearance is the fallback when
    // neither is.
    const std::vector<Case> cases = {
        {true, true, "00390570 on record 0's own model (app +250)"},
        {false, true, "00390570 on the agent's packing"},
        {false, false, "00390570 on record 0's appearance"},
    };
    for (const Case& c : cases) {
        Session session;
        session.order.player_uses_record0_model = c.record0_model;
        session.order.player_uses_agent_packing = c.agent;
        man_part_classes(session.order, 0);
        EXPECT_EQ(session.order.player_source, c.source);
        EXPECT_TRUE(session.printed.ends_with(" (" + c.source + ")\n")) << session.printed;
    }
}

// A player whose look was refused (no packing to sort) leaves the NPCs to
// be sorted from their own looks, without the player's line; the player's
// own call still raises the refusal.
TEST(PartDrawOrder, ARefusedPlayerLeavesTheNpcsSortedByTheirOwnLooks) {
    Session session;
    session.order.player_body = []() -> BodyPackingRecord {
        throw std::runtime_error("no packing for the player's parts");
    };
    session.npcs[7] = {"GUARD", first_look(), {0, 1, 2, 3}, kFirstNames, false, {}};
    EXPECT_EQ(error_of([&] { man_part_classes(session.order, 0); }),
              "no packing for the player's parts");
    // An NPC call sorts the player first, so the player's error also stops an NPC that does not
    // use the player's look.
    EXPECT_EQ(error_of([&] { man_part_classes(session.order, 7); }),
              "no packing for the player's parts")
        << "until the draw marks the player refused";
    session.order.player_refused = true;
    const PartClasses& guard = man_part_classes(session.order, 7);
    EXPECT_EQ(guard.positions, (std::vector<std::uint64_t>{1, 2, 0, 3}));
    EXPECT_EQ(guard.classes, (std::vector<std::uint8_t>{3, 7, 5, 2}));
    // Two failed calls and a successful one share a single read of the table.
    EXPECT_EQ(session.table_reads, 1);
    EXPECT_EQ(session.printed,
              "Man part sort (00390570), GUARD (part=class@position): 2TORS_COAT__000.SKM=3@1 "
              "2MOUT_LIPS__000.SKM=7@2 2HAIR_BOB___000.SKM=5@0 2STRA_BELT__000.SKM=2@3 "
              "(00390570 on its look)\n");
    EXPECT_FALSE(session.order.player_computed);
}

// A player dressed by a part list of its own is sorted by the keys its
// part and texture names spell, as a look's pairs would be: the same four
// parts as the first look sort the same way, a part without a texture keeps
// its mesh's category, a part the table does not know is unmatched (class
// 1, after the known ones); a list with no room for the terminator or a
// name too long for a key is no packing.
TEST(PartDrawOrder, APartListPlayerIsSortedByTheKeysOfItsNames) {
    // The lower-case torso name must still match the table's upper-case record. The boots have no
    // record, so they come after the four known positions, at 4.
    const std::vector<std::pair<std::string, std::string>> meshes = {
        {"MANSKM.HOG", "2tors_coat__000.SKM"}, {"MANSKM.HOG", "2MOUT_LIPS__000.SKM"},
        {"MANSKM.HOG", "2HAIR_BOB___000.SKM"}, {"MANSKM.HOG", "2STRA_BELT__000.SKM"},
        {"MANSKM.HOG", "2BOOT_HIGH__000.SKM"}};
    const std::vector<std::string> textures = {"2TORS_KHAKI_000.TDX", "", "2HAIR_BROWN_000.TDX",
                                               "2STRA_BLACK_000.TDX", "2BOOT_BLACK_000.TDX"};
    const AppearancePacking packing = part_list_packing(meshes, textures);
    Session session;
    // The packing is captured by reference and handed out by pointer, so it must live as long as
    // the calls that use it.
    session.order.player_body = [&packing] { return BodyPackingRecord{&packing, true}; };
    session.order.player_uses_part_list = true;
    session.order.player_part_keys = {0, 1, 2, 3, 4};
    session.order.player_part_names = kFirstNames;
    session.order.player_part_names.push_back("2BOOT_HIGH__000.SKM");
    const PartClasses& player = man_part_classes(session.order, 0);
    EXPECT_EQ(player.positions, (std::vector<std::uint64_t>{1, 2, 0, 3, 4}));
    EXPECT_EQ(player.classes, (std::vector<std::uint8_t>{3, 7, 5, 2, 1}));
    EXPECT_TRUE(session.printed.ends_with(" (00390570 on the part list's names (port-only))\n"))
        << session.printed;

    // One pair is reserved for the terminator, so 32 parts are one too many.
    const std::vector<std::pair<std::string, std::string>> many(32, {"MANSKM.HOG", "2HAIR_BOB___000.SKM"});
    EXPECT_EQ(error_of([&] { part_list_packing(many, {}); }),
              "Character appearance: 32 parts leave the packing no terminator pair");
    // The name before the dot has 16 characters, one above the limit.
    EXPECT_EQ(error_of([&] { part_list_packing({{"MANSKM.HOG", "2HAIR_BOB___0000.SKM"}}, {}); }),
              "Character appearance: name longer than 15 characters");
}

// Text after the first dot is dropped even if it holds more dots, and a name that begins with a
// dot gives an empty stem.
TEST(PartDrawOrder, PartNameStemIsTheTextBeforeTheFirstDot) {
    EXPECT_EQ(part_name_stem("2HAIR_BOB___000.SKM"), "2HAIR_BOB___000");
    EXPECT_EQ(part_name_stem("A.B.C"), "A");
    EXPECT_EQ(part_name_stem("NODOT"), "NODOT");
    EXPECT_EQ(part_name_stem(".SKM"), "");
}

}  // namespace
}  // namespace tovik::draw_order_test
