// The NPC AI's world queries over a small population: two terrain pieces,
// two placed objects, a zone view and the scripts' collision bytes.
#include "npc_world_queries.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>

#include "npc_ai_system.h"

namespace npc_world_queries_test {
namespace {

using tovik::play::NpcWorldQueries;
using tovik::play::NpcWorldQueryInputs;

constexpr std::uint32_t kActivePiece = 0x00010002u;
constexpr std::uint32_t kHiddenPiece = 0x00010003u;
constexpr std::uint32_t kSwitchedOffPiece = 0x00010004u;
constexpr std::uint32_t kActiveGob = 0x00020001u;
constexpr std::uint32_t kHiddenGob = 0x00020002u;
constexpr std::uint32_t kSwitchedOffGob = 0x00020003u;

struct World {
    tovik::Population population;
    tovik::ZoneView view;
    // An ID without an entry counts as switched on, which is how kActiveGob stays usable.
    // kHiddenPiece has an explicit 1, so a refusal of it can come only from the zone view.
    std::map<std::uint32_t, std::uint8_t> collision{
        {kSwitchedOffPiece, 0}, {kSwitchedOffGob, 0}, {kHiddenPiece, 1}};
    World() {
        population.terrain_pieces = {{kActivePiece, "a.wxm"}, {kHiddenPiece, "b.wxm"}, {kSwitchedOffPiece, "c.wxm"}};
        // The order matters: the target test below addresses these objects by position, so key
        // 0xB0000001 means index 1, kHiddenGob. Reordering or inserting an ID here shifts the
        // answers expected there.
        for (const std::uint32_t id : {kActiveGob, kHiddenGob, kSwitchedOffGob}) {
            tovik::PopulationObject object;
            object.id = id;
            population.objects.push_back(object);
        }
        view.active = {kActivePiece, kSwitchedOffPiece, kActiveGob, kSwitchedOffGob};  // sorted
    }
    // The inputs hold addresses of this World's members, so the World must outlive any use of the
    // queries. With zones false the view pointer is null, which stands for a level without terrain
    // zones.
    NpcWorldQueries queries(bool lan, bool zones = true) const {
        return NpcWorldQueries(NpcWorldQueryInputs{&population, zones ? &view : nullptr, &collision, lan});
    }
};

// Outside a LAN game the view is ignored and only a collision byte of 0 refuses; in a LAN game the
// ID must also be in the view. 0x00090009, which is in neither table, therefore goes from usable
// to refused when lan turns true.
TEST(NpcWorldQueries, ObjectUsableFollowsTheZonesOnlyInALanGame) {
    const World world;
    struct Case {
        std::uint32_t id;
        bool lan;
        bool usable;
    };
    const Case cases[] = {
        {kActiveGob, false, true},
        {kHiddenGob, false, true},  // absent from the player's zones, no LAN core
        {kSwitchedOffGob, false, false},
        {kActiveGob, true, true},
        {kHiddenGob, true, false},
        {kSwitchedOffGob, true, false},  // active, but the scripts switched it off
        {0x00090009u, false, true},      // an ID nothing lists
        {0x00090009u, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(world.queries(c.lan).object_usable(c.id), c.usable) << std::hex << c.id << " lan " << c.lan;
    }
}

// Unlike object_usable, this answer depends on the view with lan false as well, so both settings
// must give the same three results.
TEST(NpcWorldQueries, TerrainPieceUsableNeedsItsZoneAndRefusesAnyOtherId) {
    const World world;
    for (const bool lan : {false, true}) {
        const NpcWorldQueries q = world.queries(lan);
        EXPECT_TRUE(q.terrain_piece_usable(kActivePiece));
        EXPECT_FALSE(q.terrain_piece_usable(kHiddenPiece));
        EXPECT_FALSE(q.terrain_piece_usable(kSwitchedOffPiece));
        try {
            (void)q.terrain_piece_usable(kActiveGob);
            ADD_FAILURE() << "a placed object counted as a terrain piece";
        } catch (const std::runtime_error& e) {
            // 131073 is kActiveGob, 0x00020001, in decimal, so a change of that constant changes
            // this text.
            EXPECT_STREQ(e.what(),
                         "NPC AI: a node's association object (+60) that is not a terrain piece (0040c480 131073)");
        }
    }
    // A level without terrain zones hides no piece.
    const NpcWorldQueries unzoned = world.queries(true, false);
    // The null view leaves the collision byte to decide: 1 lets kHiddenPiece through, 0 still
    // refuses kSwitchedOffPiece.
    EXPECT_TRUE(unzoned.terrain_piece_usable(kHiddenPiece));
    EXPECT_FALSE(unzoned.terrain_piece_usable(kSwitchedOffPiece));
}

// A key selects population.objects by its distance from 0xB0000000, here 0 to 2; keys outside that
// range count as present. The view applies although lan is false. Cut to 32 bits, 0x1B0000001
// would become index 1 and be refused, so its true answer shows the key is compared at full width.
TEST(NpcWorldQueries, TargetPresentAsksOnlyAboutGobKeys) {
    const World world;
    const NpcWorldQueries q = world.queries(false);
    struct Case {
        std::uint64_t key;
        bool present;
    };
    const Case cases[] = {
        {0, true},
        {0xAFFFFFFFu, true},   // an NIE or an actor
        {0xB0000000u, true},   // the active GOB
        {0xB0000001u, false},  // not in the player's zones
        {0xB0000002u, false},  // switched off by the scripts
        {0xB0000003u, true},   // past the GOBs
        {0x1B0000001u, true},
    };
    for (const Case& c : cases) EXPECT_EQ(q.target_present(c.key), c.present) << std::hex << c.key;
}

TEST(NpcWorldQueries, TheNodeTestOfTheAiSystemAsksTheAssociatedTerrainPiece) {
    const World world;
    tovik::NpcNodeGraph graph;
    graph.nodes.resize(4);
    graph.nodes[0].association_kind = 3;
    graph.nodes[0].association_object = static_cast<std::int32_t>(kActivePiece);
    graph.nodes[1].association_kind = 3;
    graph.nodes[1].association_object = static_cast<std::int32_t>(kHiddenPiece);
    graph.nodes[2].association_kind = 3;
    graph.nodes[2].association_object = static_cast<std::int32_t>(kActiveGob);
    graph.nodes[3].association_kind = 0;

    tovik::NpcAiSystem ai;
    // Before the level start installs it, the node test names what it lacks.
    EXPECT_THROW((void)graph.node_association_eligible(0, ai.node_eligibility), std::runtime_error);
    install_npc_world_queries(ai, std::make_shared<const NpcWorldQueries>(world.queries(true)));
    EXPECT_TRUE(graph.node_association_eligible(0, ai.node_eligibility));
    EXPECT_FALSE(graph.node_association_eligible(1, ai.node_eligibility));
    EXPECT_FALSE(graph.node_association_eligible(3, ai.node_eligibility));
    // The refusal of a GOB as a terrain piece travels out through the graph instead of turning
    // into a false.
    EXPECT_THROW((void)graph.node_association_eligible(2, ai.node_eligibility), std::runtime_error);
    // The queries' own node test answers the same.
    EXPECT_EQ(graph.node_association_eligible(1, world.queries(true).node_eligibility()), false);
}

TEST(NpcWorldQueries, AMissingPopulationIsRefused) {
    // The population is required, while the view may be null as in the unzoned case above.
    EXPECT_THROW(NpcWorldQueries(NpcWorldQueryInputs{}), std::invalid_argument);
}

}  // namespace
}  // namespace npc_world_queries_test
