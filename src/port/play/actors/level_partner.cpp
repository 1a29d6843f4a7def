/*
 * Adds the extra human-like figures of a cooperative or LAN game to the level's roster and picks
 * the Nav nodes they start on. Additions are copies of the player's record, number 0, with a new
 * identity, actor number and node; a CPU partner already in the roster is used as it stands.
 * add_partner_records chooses between CPU partners and remote humans, while place_lan_player_start
 * separately moves a joining client's own player off the shared start. Node searches arrive as
 * callbacks, which coop_start_search supplies.
 */
#include "level_partner.h"

#include <algorithm>
#include <cctype>
#include <ostream>
#include <stdexcept>

#include "coop_nav_queries.h"
#include "play_script_bindings.h"

namespace tovik::play {

namespace {

// The partners' follow settings: the start-node search's vertical limit,
// and the least horizontal distance of a start node and between two.
constexpr float kVerticalLimit = 3.0f;
constexpr float kMinimumDistance = 1.5f;
constexpr float kPartnerSpacing = 3.0f;
// Joined by OR to the player's record word: a word of 5 gives actor 0x02000005. Further partners
// continue with 3 and up in the same top byte.
constexpr std::uint32_t kPartnerActorBit = 0x02000000u;
// How far a LAN joiner's start lies from the level's start and from every
// other joiner's: two players' bodies (1.74 across from the middle each)
// push each other apart closer than about three and a half units.
constexpr float kLanStartClearance = 4.0f;

// The pointer goes into the roster's storage, so a push_back may invalidate it; callers copy the
// record before they add to the roster.
const NpcRosterEntry* player_record(const std::vector<NpcRosterEntry>& roster) {
    const auto found = std::find_if(roster.begin(), roster.end(),
                                    [](const NpcRosterEntry& e) { return e.record_index == 0; });
    return found == roster.end() ? nullptr : &*found;
}

// The larger of the population's NPC count and one more than the largest
// identity in the roster.
std::uint64_t next_identity(const std::vector<NpcRosterEntry>& roster, std::uint64_t population_npcs) {
    // With a count of 10 and a largest identity of 12 the answer is 13. An entry has to be in the
    // roster before the next identity is asked for, or the same one comes back.
    std::uint64_t next = population_npcs;
    for (const NpcRosterEntry& e : roster) next = std::max(next, e.record_index + 1);
    return next;
}

// Whatever is not overwritten here, the name included, stays the player's. Kind 2 is also what
// add_cpu_partners looks for when it searches the roster for a ready partner.
NpcRosterEntry derived_entry(const NpcRosterEntry& player, std::uint64_t identity,
                             std::uint32_t actor, std::int32_t node) {
    NpcRosterEntry entry = player;
    entry.kind = 2;
    entry.record_index = identity;
    entry.record_word = actor;
    entry.start_node = node;
    entry.start_on_chain = 0;
    entry.second_name.clear();
    entry.is_player = 0;
    entry.is_npc = 1;
    return entry;
}

// A missing callback is a setup error and throws; a search that finds nothing returns an empty
// optional, which each caller handles in its own way.
std::optional<std::int32_t> first_start_node(const PartnerRecordRequest& request) {
    if (!request.search.first) {
        throw std::logic_error("Co-op partners: the start-node search (coop_start_node) is not hosted");
    }
    return request.search.first(request.graph, request.start, kVerticalLimit, kMinimumDistance);
}

// Every check and node search that can refuse comes before the first push_back, so a refusal
// leaves the roster as it was.
void add_cpu_partners(std::vector<NpcRosterEntry>& roster, const PartnerRecordRequest& request,
                      LevelPartnerRecords& records, std::ostream& out) {
    const NpcRosterEntry* found = player_record(roster);
    if (found == nullptr) {
        throw std::runtime_error("--coop-partner: no roster entry for the player (record 0)");
    }
    // A copy, because the push_backs below can move the roster's storage while the record is still
    // needed.
    const NpcRosterEntry player = *found;
    const std::string model = upper_level_name(player.name);
    for (const NpcRosterEntry& e : roster) {
        // The first kind-2 record with the player's name, compared in upper case, becomes the
        // partner, and no record is derived for it.
        if (e.kind == 2 && upper_level_name(e.name) == model) {
            records.partner = e.record_index;
            break;
        }
    }
    const std::optional<std::int32_t> node = first_start_node(request);
    if (!node) throw std::runtime_error("--coop-partner: no Nav node near the player start");
    records.partner_node = *node;
    if (request.partner_count >= 2) {
        if (!request.search.several) {
            throw std::logic_error(
                "Co-op partners: the several-partner start-node search (coop_start_nodes) is not "
                "hosted");
        }
        const std::vector<std::int32_t> nodes =
            request.search.several(request.graph, request.start, kVerticalLimit, kMinimumDistance,
                                   request.partner_count, kPartnerSpacing);
        // The size test comes first and guards front(): the count is at least 2 here. The spread
        // must begin with the node the single search found, since partner 1 already has that one.
        if (nodes.size() != request.partner_count || nodes.front() != *node) {
            throw std::runtime_error("--coop-partners: the start nodes disagree with partner 1's");
        }
        // Partner 1's node is dropped: a partner_count of 3 leaves two further nodes, for partners
        // 2 and 3.
        records.further_nodes.assign(nodes.begin() + 1, nodes.end());
    }
    if (!records.partner) {
        std::string list;
        for (const NpcRosterEntry& e : roster) {
            if (e.kind != 2) continue;
            if (!list.empty()) list += ", ";
            list += std::to_string(e.record_index) + " " + e.name;
        }
        const std::uint64_t identity = request.population_npcs;
        NpcRosterEntry entry =
            derived_entry(player, identity, player.record_word | kPartnerActorBit, *node);
        out << "Coop partner (port-only): " << request.mission
            << " has no second-player record (role-2 records: " << (list.empty() ? "none" : list)
            << "); derived from record 0 like the original's second human (001b6ab0 / 002c6b70): "
               "actor "
            << entry.record_word << ", " << player.name << ", no serial\n";
        roster.push_back(std::move(entry));
        records.partner = identity;
        records.partner_derived = true;
    }
    // Empty for a single partner, so the loop is skipped then. Index 0 is partner 2 and gets 3 in
    // the actor's top byte, index 1 is partner 3 and gets 4.
    for (std::size_t k = 0; k < records.further_nodes.size(); ++k) {
        // Asked anew on each pass, because the entry pushed by the previous pass raises the
        // largest identity.
        const std::uint64_t identity = next_identity(roster, request.population_npcs);
        const auto actor =
            player.record_word | (static_cast<std::uint32_t>(k + 3) * 0x01000000u);
        roster.push_back(derived_entry(player, identity, actor, records.further_nodes[k]));
        records.further_identities.push_back(identity);
        out << "Coop partner " << (k + 2) << " (port-only, --coop-partners "
            << request.partner_count
            << "): derived from record 0 like the original's second human (001b6ab0 / "
               "002c6b70): actor "
            << actor << ", " << player.name << ", no serial, record " << identity << "\n";
    }
}

// Unlike the CPU partners, a missing player record or node is only reported here, and the level
// goes on without remote figures. The caller must have checked that lan_local_key is set, as it is
// dereferenced below.
void add_remote_humans(std::vector<NpcRosterEntry>& roster, const PartnerRecordRequest& request,
                       LevelPartnerRecords& records, std::ostream& out) {
    const NpcRosterEntry* found = player_record(roster);
    const std::optional<std::int32_t> node =
        found != nullptr ? first_start_node(request) : std::nullopt;
    if (found == nullptr || !node) {
        out << "LAN (port-only, 132ln5f): no remote human figure (no record 0 or no Nav node near "
               "the start)\n";
        return;
    }
    const NpcRosterEntry player = *found;
    // The key's top byte is the peer number plus one: 0x02000005 is peer 1, so figures are made
    // for peers 0, 2 and 3. The signed 64-bit type lets a top byte of 0 become -1, which matches
    // no peer.
    const std::int64_t local = static_cast<std::int64_t>(*request.lan_local_key >> 24) - 1;
    records.lan_start_node = *node;
    for (std::uint32_t peer = 0; peer < 4; ++peer) {
        if (static_cast<std::int64_t>(peer) == local) continue;
        const std::uint64_t identity = next_identity(roster, request.population_npcs);
        const auto actor = player.record_word | ((peer + 1) * 0x01000000u);
        // All remote figures share the one start node; they differ in identity and actor number.
        roster.push_back(derived_entry(player, identity, actor, *node));
        records.remote_humans.emplace_back(peer, identity);
        out << "LAN (port-only, 132ln5f): the remote human's figure derived from record 0 "
               "(002c6b70 -> 001b8130 role 3): actor "
            << actor << ", " << player.name << ", peer " << peer << ", inactive until its 002c6b70\n";
    }
}

}  // namespace

// CPU partners take precedence over LAN figures. If neither case applies, the roster is untouched
// and the records come back with their defaults.
LevelPartnerRecords add_partner_records(std::vector<NpcRosterEntry>& roster,
                                        const PartnerRecordRequest& request, std::ostream& out) {
    LevelPartnerRecords records;
    if (request.partner_on) {
        add_cpu_partners(roster, request, records, out);
    } else if (request.lan_local_key && request.scripts_host_npcs) {
        add_remote_humans(roster, request, records, out);
    }
    return records;
}

std::optional<std::int32_t> place_lan_player_start(SoloActorConfig& start, const NpcNodeGraph& graph,
                                                   std::uint32_t local_key, const CoopStartSearch& search,
                                                   std::ostream& out) {
    // A top byte of 0 wraps to a huge client number here, and the next line turns it away. Client
    // 0 is the host, who keeps the level's start, so only clients 1 to 3 go on.
    const std::uint32_t client = (local_key >> 24) - 1;
    if ((local_key >> 24) == 0 || client == 0 || client > 3) return std::nullopt;
    if (!search.several) {
        throw std::logic_error(
            "LAN: the joiners' start-node search (coop_start_nodes) is not hosted");
    }
    // A copy, since start.position is overwritten below and the log line still reports the old
    // place.
    const std::array<float, 4> spawn = start.position;
    // Client n asks for n nodes and takes the last: client 2 requests two and uses the second. No
    // messages are exchanged, so this relies on the search giving lower clients the same earlier
    // nodes.
    const std::vector<std::int32_t> nodes =
        search.several(graph, spawn, kVerticalLimit, kLanStartClearance, client, kLanStartClearance);
    // The spread repeats its first node once no other qualifies: a client
    // whose node an earlier client holds has none of its own.
    const bool own = nodes.size() == client && nodes.back() >= 0 && nodes.back() < graph.node_count() &&
                     std::count(nodes.begin(), nodes.end(), nodes.back()) == 1;
    // For client 3, nodes {12, 30, 12} fail because 12 occurs twice, while {12, 30, 41} give node
    // 41. The size test also guards back(), as client is at least 1. On failure `start` is left
    // unchanged.
    if (!own) {
        out << "LAN (port-only): client " << client
            << "'s player starts on the level's start: no Nav node of its own near it\n";
        return std::nullopt;
    }
    const NpcVec4 place = graph.node_position(nodes.back());
    start.position = {place[0], place[1], place[2], 1.0f};
    // When a spawn transform is present its translation, elements 12 to 14, has to follow the
    // position, or the two would name different places. The other elements keep the orientation.
    if (start.spawn_transform.present != 0) {
        start.spawn_transform.rows[12] = place[0];
        start.spawn_transform.rows[13] = place[1];
        start.spawn_transform.rows[14] = place[2];
    }
    out << "LAN (port-only): client " << client << "'s player starts at Nav node " << nodes.back() << " ("
        << place[0] << ", " << place[1] << ", " << place[2] << "), clear of the level's start (" << spawn[0]
        << ", " << spawn[1] << ", " << spawn[2] << ") where the host's stands\n";
    return nodes.back();
}

// Supplies both callbacks, so the logic_error checks above cannot trip on a search made here. The
// arguments pass through unchanged.
CoopStartSearch coop_start_search() {
    return {[](const NpcNodeGraph& graph, const std::array<float, 4>& point, float vertical,
               float minimum) { return coop_nearest_nav_node(graph, point, vertical, minimum); },
            [](const NpcNodeGraph& graph, const std::array<float, 4>& point, float vertical,
               float minimum, std::uint32_t count, float spacing) {
                return coop_spread_nav_nodes(graph, point, vertical, minimum, count, spacing);
            }};
}

}  // namespace tovik::play
