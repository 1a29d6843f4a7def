/*
 * Adds roster entries for co-op partners and remote LAN humans, and moves a LAN joiner's start to
 * a node of its own. Most tests pass add_partner_records a small roster and a Searches object,
 * which answers the start-node queries with preset nodes and logs their arguments; they then
 * compare the printed lines, the returned records and the grown roster. The last tests use the
 * real searches on small hand-made graphs, where the distances between nodes decide the result.
 */
#include "level_partner.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"

namespace level_partner_test {
namespace {

using namespace tovik;
using namespace tovik::play;
using tovik::test::error_of;

// Start node 5, the chain flag and the label are there to be overwritten: an entry derived from
// this one must show 4, 0 and an empty label, which a plain copy would not.
NpcRosterEntry entry(std::uint64_t identity, std::uint8_t kind, std::uint32_t actor,
                     std::string model) {
    NpcRosterEntry e;
    e.record_index = identity;
    e.kind = kind;
    e.record_word = actor;
    e.name = std::move(model);
    e.second_name = "label";
    e.start_node = 5;
    e.start_on_chain = 1;
    e.is_player = kind == 1;
    e.is_npc = kind == 2;
    return e;
}

// The player's record 0 and one guard.
std::vector<NpcRosterEntry> level_roster() {
    // A derived entry keeps the lower three bytes of the player's actor number and gets a new top
    // byte: 0x00070001 becomes 0x02070001, printed as 34013185.
    return {entry(0, 1, 0x00070001u, "Agent.skm"), entry(1, 2, 0x00070002u, "guard.skm")};
}

// Start-node searches that answer what the case asks and keep their arguments.
struct Searches {
    // Has to equal the first element of nodes, or a request for two or more partners is refused.
    std::optional<std::int32_t> first_node = 4;
    std::vector<std::int32_t> nodes = {4, 6, 8};
    std::vector<std::string> calls;
    // Both functions keep a pointer to this object, so it must stay in place and outlive the
    // search it returns.
    CoopStartSearch search() {
        return {[this](const NpcNodeGraph&, const std::array<float, 4>& p, float vertical,
                       float minimum) {
                    std::ostringstream call;
                    call << "first (" << p[0] << ", " << p[1] << ", " << p[2] << ") " << vertical
                         << " " << minimum;
                    calls.push_back(call.str());
                    return first_node;
                },
                [this](const NpcNodeGraph&, const std::array<float, 4>&, float vertical,
                       float minimum, std::uint32_t count, float spacing) {
                    std::ostringstream call;
                    call << "several " << vertical << " " << minimum << " " << count << " "
                         << spacing;
                    calls.push_back(call.str());
                    // Hands back fewer nodes than asked for when the list is short: with nodes {4}
                    // and a count of 2 the answer is {4}, which is how the error test gets too
                    // few.
                    return std::vector<std::int32_t>(nodes.begin(),
                                                     nodes.begin() + std::min<std::size_t>(count, nodes.size()));
                }};
    }
};

const std::string kDerived =
    "Coop partner (port-only): TRAINING has no second-player record (role-2 records: 1 "
    "guard.skm); derived from record 0 like the original's second human (001b6ab0 / "
    "002c6b70): actor 34013185, Agent.skm, no serial\n";

// Partners are numbered from 1 and the first has its own wording, so number starts at 2 here. The
// record is the new entry's roster identity: with three derived partners, number 2 is record 3 and
// number 3 is record 4.
std::string further_line(int number, std::uint32_t count, std::uint32_t actor, int record) {
    return "Coop partner " + std::to_string(number) + " (port-only, --coop-partners " +
           std::to_string(count) +
           "): derived from record 0 like the original's second human (001b6ab0 / 002c6b70): "
           "actor " +
           std::to_string(actor) + ", Agent.skm, no serial, record " + std::to_string(record) +
           "\n";
}

TEST(LevelPartner, CpuPartnersFindOrDeriveTheirEntries) {
    struct Case {
        const char* name;
        bool role2_agent;  // a role-2 record wears the player's model (other case)
        std::uint32_t count;
        std::string printed;
        std::uint64_t partner;
        bool derived;
        std::vector<std::uint64_t> further;
        std::size_t roster_size;
    };
    // The actor numbers step by 0x01000000 for each partner: 50790401 is 0x03070001 and 67567617
    // is 0x04070001. A found partner adds no entry and prints nothing, so only the further ones
    // appear in its output.
    const Case cases[] = {
        {"derived", false, 1, kDerived, 2, true, {}, 3},
        {"derived with two more", false, 3,
         kDerived + further_line(2, 3, 50790401, 3) + further_line(3, 3, 67567617, 4), 2, true,
         {3, 4}, 5},
        {"found", true, 1, "", 2, false, {}, 3},
        {"found with one more", true, 2, further_line(2, 2, 50790401, 3), 2, false, {3}, 4},
    };
    NpcNodeGraph graph;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<NpcRosterEntry> roster = level_roster();
        // The name differs from the player's in case only, and the record is still taken as the
        // partner. It gets identity 2, the same one a derived entry would have.
        if (c.role2_agent) roster.push_back(entry(2, 2, 0x00070003u, "AGENT.SKM"));
        Searches searches;
        const CoopStartSearch search = searches.search();
        std::ostringstream out;
        const LevelPartnerRecords records = add_partner_records(
            roster, {graph, {1, 2, 3, 1}, "TRAINING", 2, true, c.count, std::nullopt, false, search},
            out);
        EXPECT_EQ(out.str(), c.printed);
        EXPECT_EQ(records.partner, c.partner);
        EXPECT_EQ(records.partner_derived, c.derived);
        EXPECT_EQ(records.partner_node, 4);
        EXPECT_EQ(records.further_identities, c.further);
        // The first node belongs to partner 1 and the others follow in order: a count of 3 leaves
        // {6, 8}, a count of 1 leaves nothing.
        EXPECT_EQ(records.further_nodes,
                  std::vector<std::int32_t>(searches.nodes.begin() + 1,
                                            searches.nodes.begin() + c.count));
        ASSERT_EQ(roster.size(), c.roster_size);
        // The search starts at the player's position, here (1, 2, 3), with 3 as the vertical limit
        // and 1.5 as the minimum distance.
        EXPECT_EQ(searches.calls.front(), "first (1, 2, 3) 3 1.5");
        if (c.count >= 2) {
            // The count asked for includes partner 1, whose node is found a second time; that is
            // why the two searches have to agree. The last number is the spacing between the
            // partners' nodes.
            EXPECT_EQ(searches.calls.back(), "several 3 1.5 " + std::to_string(c.count) + " 3");
        }
    }
}

TEST(LevelPartner, ADerivedEntryIsTheAgentsRecordAsAnAi) {
    std::vector<NpcRosterEntry> roster = level_roster();
    Searches searches;
    const CoopStartSearch search = searches.search();
    std::ostringstream out;
    NpcNodeGraph graph;
    add_partner_records(roster, {graph, {}, "TRAINING", 2, true, 1, std::nullopt, false, search},
                        out);
    ASSERT_EQ(roster.size(), 3u);
    const NpcRosterEntry& derived = roster.back();
    // The new identity is the next index of the roster, which held records 0 and 1.
    EXPECT_EQ(derived.record_index, 2u);
    EXPECT_EQ(derived.kind, 2);
    EXPECT_EQ(derived.record_word, 0x02070001u);
    EXPECT_EQ(derived.start_node, 4);
    EXPECT_EQ(derived.start_on_chain, 0);
    EXPECT_EQ(derived.second_name, "");
    EXPECT_EQ(derived.name, "Agent.skm");
    EXPECT_EQ(derived.is_player, 0);
    EXPECT_EQ(derived.is_npc, 1);
}

TEST(LevelPartner, CpuPartnerErrors) {
    struct Case {
        const char* name;
        bool player;
        std::optional<std::int32_t> first;
        std::vector<std::int32_t> nodes;
        std::uint32_t count;
        std::string error;
    };
    // The last two cases get past the single search with node 4 and fail on the second one: {4} is
    // too short for two partners, and {6, 4} holds the right nodes but does not begin with partner
    // 1's.
    const Case cases[] = {
        {"no player", false, 4, {4, 6}, 1, "--coop-partner: no roster entry for the player (record 0)"},
        {"no node", true, std::nullopt, {4, 6}, 1, "--coop-partner: no Nav node near the player start"},
        {"too few", true, 4, {4}, 2, "--coop-partners: the start nodes disagree with partner 1's"},
        {"other first", true, 4, {6, 4}, 2,
         "--coop-partners: the start nodes disagree with partner 1's"},
    };
    NpcNodeGraph graph;
    for (const Case& c : cases) {
        std::vector<NpcRosterEntry> roster = level_roster();
        if (!c.player) roster.erase(roster.begin());
        Searches searches;
        searches.first_node = c.first;
        searches.nodes = c.nodes;
        const CoopStartSearch search = searches.search();
        std::ostringstream out;
        EXPECT_EQ(error_of([&] {
                      add_partner_records(
                          roster, {graph, {}, "TRAINING", 2, true, c.count, std::nullopt, false, search},
                          out);
                  }),
                  c.error)
            << c.name;
        // The line about a derived partner is not printed when the call fails, so the output never
        // announces a partner that did not come about.
        EXPECT_EQ(out.str(), "") << c.name;
    }
    std::vector<NpcRosterEntry> roster = level_roster();
    // A search made without functions is reported by an error of its own instead of failing when
    // it is called.
    const CoopStartSearch none;
    std::ostringstream out;
    EXPECT_EQ(error_of([&] {
                  add_partner_records(roster, {graph, {}, "TRAINING", 2, true, 1, std::nullopt, false, none},
                                      out);
              }),
              "Co-op partners: the start-node search (coop_start_node) is not hosted");
}

// The top byte of the actor number is the peer's slot plus one: peer 0 gives 0x01070001, printed
// as 17235969, and peer 3 gives 0x04070001, printed as 67567617.
std::string remote_line(std::uint32_t actor, int peer) {
    return "LAN (port-only, 132ln5f): the remote human's figure derived from record 0 (002c6b70 "
           "-> 001b8130 role 3): actor " +
           std::to_string(actor) + ", Agent.skm, peer " + std::to_string(peer) +
           ", inactive until its 002c6b70\n";
}

TEST(LevelPartner, RemoteHumansTakeEverySlotButTheLocalOne) {
    const std::string none =
        "LAN (port-only, 132ln5f): no remote human figure (no record 0 or no Nav node near the "
        "start)\n";
    struct Case {
        const char* name;
        std::optional<std::uint32_t> key;
        bool scripts;
        bool partner_on;
        std::optional<std::int32_t> first;
        std::string printed;
        std::vector<std::pair<std::uint32_t, std::uint64_t>> humans;
    };
    // The key's top byte less one is the local slot: 0x02000005 is slot 1, which leaves peers 0, 2
    // and 3. Their roster identities run on from 2 in peer order, so a peer's number and its
    // identity are different things. Without a LAN key, or when the scripts do not host the NPCs,
    // nothing is added or printed; with the CPU partner on, only that partner is.
    const Case cases[] = {
        {"slot 1 of four", 0x02000005u, true, false, 4,
         remote_line(17235969, 0) + remote_line(50790401, 2) + remote_line(67567617, 3),
         {{0, 2}, {2, 3}, {3, 4}}},
        {"slot 0", 0x01000000u, true, false, 4,
         remote_line(34013185, 1) + remote_line(50790401, 2) + remote_line(67567617, 3),
         {{1, 2}, {2, 3}, {3, 4}}},
        {"no node", 0x01000000u, true, false, std::nullopt, none, {}},
        {"scripts do not host the NPCs", 0x01000000u, false, false, 4, "", {}},
        {"no LAN core", std::nullopt, true, false, 4, "", {}},
        {"the CPU partner instead", 0x01000000u, true, true, 4, kDerived, {}},
    };
    NpcNodeGraph graph;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<NpcRosterEntry> roster = level_roster();
        Searches searches;
        searches.first_node = c.first;
        const CoopStartSearch search = searches.search();
        std::ostringstream out;
        const LevelPartnerRecords records = add_partner_records(
            roster, {graph, {}, "TRAINING", 2, c.partner_on, 1, c.key, c.scripts, search}, out);
        EXPECT_EQ(out.str(), c.printed);
        EXPECT_EQ(records.remote_humans, c.humans);
        // Stays -1 when no remote human was added, even in the cases where the search would have
        // found a node.
        EXPECT_EQ(records.lan_start_node, c.humans.empty() ? -1 : 4);
        EXPECT_EQ(roster.size(), level_roster().size() + c.humans.size() + (c.partner_on ? 1 : 0));
    }
}

// The level's own searches are the partner logic's Nav node queries.
TEST(LevelPartner, TheStartSearchesAreTheNavNodeQueries) {
    NpcNodeGraph graph;
    for (const float x : {1.0f, 2.0f, 6.0f, 9.5f}) {
        NpcPathNode node;
        node.position = {x, 0, 0};
        node.flags = 0x80;
        node.links = {{0, 2}};
        graph.nodes.push_back(node);
    }
    const CoopStartSearch search = coop_start_search();
    const std::array<float, 4> start{0, 0, 0, 1};
    // Node 0 lies 1 from the start, inside the minimum of 1.5, so node 1 at distance 2 is the
    // first that qualifies.
    EXPECT_EQ(search.first(graph, start, 3.0f, 1.5f), 1);
    // The chosen nodes stand at 2, 6 and 9.5, so the gaps of 4 and 3.5 both keep the spacing of 3.
    EXPECT_EQ(search.several(graph, start, 3.0f, 1.5f, 3, 3.0f), (std::vector<std::int32_t>{1, 2, 3}));
}

// A joiner of a LAN game starts on a Nav node of its own around the level's
// start, 4 or more from it and from the other joiners' (two bodies closer
// than that push apart): the nodes of the made-up LAN level, whose start is
// (1, 2). The host, a key of no client and a client past the nodes keep the
// start; the start's rotation stays, its translation moves with the
// position.
TEST(LevelPartner, EachLanJoinerStartsOnANodeOfItsOwnClearOfTheLevelsStart) {
    NpcNodeGraph graph;
    // Nodes 0, 1 and 2 lie about 3.2, 2.8 and 2.2 from the start (1, 2), too close to use. Node 3
    // is about 4.5 away, and node 5 is about 5.4 from the start and 4.1 from node 3, which leaves
    // exactly two places for joiners.
    for (const auto& [x, y] : std::vector<std::pair<float, float>>{{-2, 1}, {3, 0}, {3, 3}, {3, 6}, {3, 9}, {-1, 7}}) {
        NpcPathNode node;
        node.position = {x, y, 0};
        node.flags = 0x80;
        node.links = {{0, 2}};
        graph.nodes.push_back(node);
    }
    struct Case {
        std::uint32_t key;
        std::optional<std::int32_t> node;
        std::array<float, 2> at;
        const char* printed;
    };
    // The key's top byte less one is the client: 0x02000001 is client 1 and takes node 3,
    // 0x03000001 is client 2 and takes node 5. Client 3 is told that no node is left, while the
    // host and the keys outside the clients keep the start without a line.
    const Case cases[] = {
        {0x01000001u, std::nullopt, {1, 2}, ""},
        {0x00000000u, std::nullopt, {1, 2}, ""},
        {0x02000001u, 3, {3, 6},
         "LAN (port-only): client 1's player starts at Nav node 3 (3, 6, 0), clear of the level's start "
         "(1, 2, 0) where the host's stands\n"},
        {0x03000001u, 5, {-1, 7},
         "LAN (port-only): client 2's player starts at Nav node 5 (-1, 7, 0), clear of the level's start "
         "(1, 2, 0) where the host's stands\n"},
        // (3, 9) is 3 from client 1's node: client 3 has none of its own.
        {0x04000001u, std::nullopt, {1, 2},
         "LAN (port-only): client 3's player starts on the level's start: no Nav node of its own near it\n"},
        {0x05000001u, std::nullopt, {1, 2}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        SoloActorConfig start;
        start.position = {1, 2, 0, 1};
        start.yaw_degrees = 90.0f;
        start.spawn_transform.present = 1;
        // The last row holds the translation, (1, 2, 0), and the rows above it the rotation. A
        // move may change only the translation, in step with the position; otherwise the two would
        // place the player differently.
        start.spawn_transform.rows = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 0, 1};
        std::ostringstream out;
        // Changes start in place and returns the chosen node, or nothing when the level's start is
        // kept.
        EXPECT_EQ(place_lan_player_start(start, graph, c.key, coop_start_search(), out), c.node);
        EXPECT_EQ(out.str(), c.printed);
        EXPECT_EQ(start.position, (Float4{c.at[0], c.at[1], 0, 1}));
        EXPECT_EQ(start.spawn_transform.rows,
                  (Matrix16{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, c.at[0], c.at[1], 0, 1}));
        EXPECT_EQ(start.yaw_degrees, 90.0f);
    }
}

// The first joiner of a level without Nav nodes keeps the level's start.
TEST(LevelPartner, ALanJoinerOfALevelWithoutNavNodesKeepsTheLevelsStart) {
    NpcNodeGraph graph;
    NpcPathNode node;
    // At distance 5 from the start this node would be far enough away, so distance is not what
    // rules it out. Unlike the nodes of the tests above, it is given no flags.
    node.position = {6, 2, 0};
    node.links = {{0, 2}};
    graph.nodes.push_back(node);
    SoloActorConfig start;
    start.position = {1, 2, 0, 1};
    std::ostringstream out;
    EXPECT_EQ(place_lan_player_start(start, graph, 0x02000001u, coop_start_search(), out), std::nullopt);
    EXPECT_EQ(start.position, (Float4{1, 2, 0, 1}));
    EXPECT_EQ(out.str(), "LAN (port-only): client 1's player starts on the level's start: no Nav node of its own near it\n");
}

}  // namespace
}  // namespace level_partner_test
