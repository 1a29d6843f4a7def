/*
 * Hands out route requests from a fixed pool of records and works through them in order. Records
 * are passed around as indices: one leaves the free list, may wait in the pending queue, and must
 * return to the free list exactly once. Requests that need no search are answered on the spot,
 * some are searched within the call, and the rest wait for update, which works on the queue's head
 * alone. The client callbacks run inside these calls and may change the queue. The two functions
 * at the end turn a follower's state into a request.
 */
#include "npc_route_manager.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tovik {

namespace {

constexpr const char* kQueuedGone =
    "NPC route: a queued request whose actor is gone (the original reads +c of null)";

}  // namespace

// The id is compared with the copy made when the record was taken, so a client object that has
// since been given another id no longer counts as the requester.
bool NpcRouteRequest::client_live() const {
    if (!client || client->id != client_id) return false;
    return !client->alive || client->alive();
}

// A client that is gone is skipped silently, whereas a live one without a delivery function is an
// error. Use answer instead where a missing client must not pass unnoticed.
void NpcRouteRequest::notify(std::uint8_t event_kind) const {
    if (!client_live()) return;
    if (!client->path_events) {
        throw std::runtime_error("NPC route: the requesting actor has no delivery for path events");
    }
    client->path_events(NpcPathEvent{event_kind, -1, 0});
}

void NpcRouteRequest::answer(std::uint8_t event_kind) const {
    if (!client_live()) {
        throw std::runtime_error(
            "NPC route: a route answer to an actor that is gone (the original reads +58 of null)");
    }
    notify(event_kind);
}

NpcRouteManager::NpcRouteManager(const NpcNodeGraph* graph_in, NpcRegionGroups* regions_in)
    : nodes(graph_in), regions(regions_in) {
    // Indices are taken from the front and given back at the back, so a freed record is reused
    // after all those already waiting in the list.
    for (std::size_t i = 0; i < kRequestCount; ++i) free_requests.push_back(i);
    global_search.kind = NpcRouteRequest::kNodeSearch;
}

const NpcNodeGraph& NpcRouteManager::graph(const char* message) const {
    if (nodes == nullptr) throw std::runtime_error(message);
    return *nodes;
}

// The caller owns the index from here on and must put it in pending or back in free_requests, or
// the pool shrinks for good.
std::size_t NpcRouteManager::take_free_request(const char* message) {
    if (free_requests.empty()) throw std::runtime_error(message);
    const std::size_t index = free_requests.front();
    free_requests.pop_front();
    return index;
}

// Sets up identity and progress alone. The buffer, start and destination still hold what the
// record's last use left, so the caller must fill them before the record is searched or queued.
std::size_t NpcRouteManager::take_client_request(std::uint8_t kind,
                                                 const std::shared_ptr<NpcRouteClient>& client,
                                                 const char* message) {
    const std::size_t index = take_free_request(message);
    NpcRouteRequest& r = requests[index];
    r.kind = kind;
    r.fresh = 1;
    r.answered = 0;
    r.client = client;
    r.client_id = client->id;
    r.ticket = client->id;
    return index;
}

void NpcRouteManager::emit_trace(const NpcRouteRequest& request, std::string_view label) const {
    if (trace) trace(request, label);
}

// Returns false without a buffer, true when the route was answered or queued, the search's own
// result when it ran within the call, and no value when a waiting request was updated instead.
std::optional<bool> NpcRouteManager::request_route(
    const std::shared_ptr<NpcRouteClient>& client, std::int32_t start_node,
    std::int32_t second_start_node, std::int32_t start_region, std::int32_t destination_node,
    std::int32_t destination_region, const std::optional<NpcVec4>& point,
    const std::shared_ptr<NpcRouteBuffer>& buffer) {
    if (!buffer) return false;
    const NpcNodeGraph& g = graph("NPC route: no node collection");

    // Equal nodes need no search. That includes -1 for both with a point given: the route then has
    // no nodes and leads straight to the point. A client with point_ends_at_node set still goes
    // through the search for a point.
    if (start_node == destination_node && !(point && client && client->point_ends_at_node)) {
        buffer->nodes.clear();
        if (destination_node >= 0) {
            if (!buffer->active) {
                throw std::runtime_error("NPC route: a route into a buffer without its node array");
            }
            // The list was cleared just above, so this refuses a capacity of zero or less.
            if (static_cast<std::int64_t>(buffer->nodes.size()) >= buffer->capacity) {
                throw std::runtime_error("NPC route: a route longer than the buffer");
            }
            buffer->nodes.push_back(destination_node);
        }
        if (point) {
            buffer->point = *point;
            buffer->end_node = -1;
        } else {
            buffer->point = g.node_position(destination_node);
            buffer->end_node = destination_node;
        }
        buffer->point_valid = 1;
        // A null client is accepted on this path and simply gets no event; past this block it is
        // an error.
        if (client) deliver_to_client(*client, 2, -1, 0);
        return true;
    }

    if (!client) throw std::runtime_error("NPC route: 00163e20 with a null actor");
    // The head is being worked on and keeps its record; a later request of
    // the same NPC waiting behind it is updated instead of given another.
    // Taking a fresh record whenever the NPC's first request is the head
    // let one NPC asked for routes many times in a frame (a peer's path
    // requests held back by a lossy link arrive together) use up every
    // record and end the level.
    std::optional<std::size_t> queued;
    // Looks for the client's route request behind the head, remembering the head if that is its
    // only one. If records 4 and 9 are both this NPC's and 4 is the head, 9 is updated; with 4
    // alone, a new record is taken.
    for (std::size_t index : pending) {
        const NpcRouteRequest& r = requests[index];
        if (!r.client_live()) throw std::runtime_error(kQueuedGone);
        if (r.client_id == client->id && (r.kind & NpcRouteRequest::kRoute) != 0) {
            queued = index;
            if (index != pending.front()) break;
        }
    }
    if (!client->position) {
        throw std::runtime_error(
            "NPC route: the requesting actor's translation (+f4) is not hosted");
    }
    const NpcVec4 position = client->position();

    // The order of the test matters: when nothing was found the queue may be empty, and front()
    // must not be read.
    const bool fresh_record = !queued || *queued == pending.front();
    std::size_t index = 0;
    if (fresh_record) {
        index = take_client_request(NpcRouteRequest::kRoute, client,
                                    "NPC route: no free request (001642e0 returns null)");
    } else {
        index = *queued;
    }
    // An updated record keeps its place in the queue and the client pointer it was taken with;
    // just the journey is overwritten.
    NpcRouteRequest& r = requests[index];
    r.buffer = buffer;
    r.start_node = start_node;
    r.second_start_node = second_start_node;
    r.start_region = start_region;
    // The position is sampled at the time of the request, not when the search gets its turn.
    r.start = position;
    r.destination_node = destination_node;
    if (point) {
        r.destination = *point;
        r.destination_region = destination_region;
        r.destination_is_node = 0;
    } else {
        // For a node destination the region comes from the graph, and the destination_region
        // argument is not stored.
        r.destination_region = g.node(destination_node).region;
        r.destination = g.node_position(destination_node);
        r.destination_is_node = 1;
    }
    if (!fresh_record) return std::nullopt;

    r.saved_entry_count = 0;
    // This compares the argument, not the region stored in the record. request_route_to_node
    // passes -1, so a follower in region 3 going from node 12 to node 40 is searched at once. A
    // point request from request_route_to_point has destination node -1 and is queued.
    if (start_node >= 0 && destination_node >= 0 && start_region != destination_region) {
        const bool result = find_route(r);
        free_requests.push_back(index);
        return result;
    }
    pending.push_back(index);
    return true;
}

// Searches at once on a borrowed record, without touching the queue. Both nodes must exist in the
// graph, since their regions are read. With no client on the record, notify sends nothing.
bool NpcRouteManager::rebuild_route(std::int32_t start, std::int32_t goal,
                                    const std::shared_ptr<NpcRouteBuffer>& buffer) {
    if (!buffer) throw std::runtime_error("NPC route: 0015f3d0 without a route buffer");
    const NpcNodeGraph& g = graph("NPC route: no node collection");
    if (free_requests.empty()) {
        throw std::runtime_error(
            "NPC route: 0015f3d0 with no free request (001642e0 returns null and the original "
            "writes through it)");
    }
    if (!buffer->point_valid) {
        throw std::runtime_error(
            "NPC route: 0015f3d0 reads the buffer's point +0, which no route has written (heap "
            "content)");
    }
    // Saved because the search fills the same buffer; it is put back below so the route keeps the
    // ending it had, at a node or at its point.
    const std::int32_t end_node = buffer->end_node;
    const std::size_t index = take_free_request("");
    NpcRouteRequest& r = requests[index];
    r.kind = NpcRouteRequest::kRoute;
    r.fresh = 1;
    r.client.reset();
    r.client_id = -1;
    r.buffer = buffer;
    r.start_node = start;
    r.second_start_node = -1;
    r.destination_node = goal;
    r.destination_is_node = 1;
    r.destination = buffer->point;
    r.destination_region = g.node(goal).region;
    r.start_region = g.node(start).region;
    r.start = g.node_position(start);
    r.saved_entry_count = 0;
    bool result = false;
    try {
        result = find_route(r);
    } catch (...) {
        // The record goes back to the pool before the error travels on, so a failed search does
        // not use one up.
        free_requests.push_back(index);
        throw;
    }
    free_requests.push_back(index);
    buffer->end_node = end_node;
    return result;
}

void NpcRouteManager::release_requests(std::int32_t client_id) {
    for (std::size_t i = 0; i < pending.size();) {
        const std::size_t index = pending[i];
        NpcRouteRequest& r = requests[index];
        if (!r.client_live()) throw std::runtime_error(kQueuedGone);
        if (r.client->id != client_id) {
            ++i;
            continue;
        }
        // Work is done on the head alone, so removing a waiting request leaves los_state as it is.
        // Neither 1 nor 2 lets update step the queue; that needs 0.
        if (i == 0) {
            if (los_state == 1) los_state = 2;
            if (!r.fresh) emit_trace(r, "00163c50 frees the started head request");
        }
        free_requests.push_back(index);
        // Erasing moves the next entry into position i, so i is not advanced, or that entry would
        // be skipped.
        pending.erase_at(i);
    }
}

// Looks at the head alone: a client whose request is further back gets false, as does one whose
// head request is already answered.
bool NpcRouteManager::head_request_waiting(std::int32_t client_id) const {
    if (pending.empty()) return false;
    const NpcRouteRequest& head = requests[pending.front()];
    if (!head.client_live()) throw std::runtime_error(kQueuedGone);
    return head.client->id == client_id && !head.answered;
}

// The result is an index into requests, not a position in the queue, and is the client's earliest
// match, which may be the head.
std::optional<std::size_t> NpcRouteManager::find_queued_request(std::int32_t client_id,
                                                                std::uint8_t kind_mask) const {
    for (std::size_t index : pending) {
        const NpcRouteRequest& r = requests[index];
        if (!r.client_live()) throw std::runtime_error(kQueuedGone);
        if (r.client->id == client_id && (r.kind & kind_mask) != 0) return index;
    }
    return std::nullopt;
}

// Takes the head through at most one step per call, then refreshes one player slot's region. A
// head that is not finished stays in front and holds back everything behind it.
void NpcRouteManager::update(const NpcPlayerSlotQuery& players) {
    if (!pending.empty() && los_state == 0) {
        const std::size_t index = pending.front();
        NpcRouteRequest& head = requests[index];
        // Starting from true drops a head whose client is gone, or a route whose buffer is missing
        // or inactive, without searching.
        bool finished = true;
        if (head.client_live() &&
            !(head.kind == NpcRouteRequest::kRoute && (!head.buffer || !head.buffer->active))) {
            finished =
                head.kind == NpcRouteRequest::kRoute ? find_route(head) : node_search_step(head);
        }
        if (finished) {
            if (!head.client_live() && !head.fresh) {
                emit_trace(head, "00163ad0 frees a started request of an actor that is gone");
            }
            // A callback of the step may have released the head already.
            if (!pending.empty() && pending.front() == index) {
                // If the head was already released, its index is back in the free list; adding it
                // again would give one record to two requests.
                pending.pop_front();
                free_requests.push_back(index);
            }
        }
    }

    // The low two bits of the frame pick the slot, so each of the four is refreshed every fourth
    // frame: frame 6 serves slot 2.
    const auto slot = static_cast<std::int32_t>(players.frame & 3u);
    if (!players.slot) {
        throw std::runtime_error(
            "NPC route: the manager's update needs the player slots (003fb8d0)");
    }
    const std::optional<NpcVec4> position = players.slot(slot);
    // An empty slot keeps the region last found for it.
    if (!position) return;
    const NpcNodeGraph& g = graph("NPC route: no node collection");
    if (regions == nullptr) throw std::runtime_error("NPC route: no region groups");
    // The slot's last region is the hint, so a player still inside that box is settled without a
    // scan. A result of -1 is not stored, so the last known region survives outside every box.
    const std::int32_t r =
        regions->region_at(g, *position, player_regions[static_cast<std::size_t>(slot)],
                           players.fallback, "00163c1c: the main update's frame delta 00168764");
    if (r >= 0) player_regions[static_cast<std::size_t>(slot)] = r;
}

namespace {

// A follower on a node starts there. Between nodes, on a chain or not grounded, it gives the node
// ahead and puts the one behind in second: walking from 5 to 8 yields 8 and 5. Otherwise the start
// stays -1.
std::int32_t follower_start(const NpcPathFollower& follower, std::int32_t& second) {
    second = -1;
    std::int32_t start = follower.current_node;
    if (start == -1 &&
        (follower.flags & (NpcPathFollower::kOnChainNode | NpcPathFollower::kNotGrounded)) != 0) {
        start = follower.next_node;
        second = follower.previous_node;
    }
    return start;
}

}  // namespace

std::optional<bool> request_route_to_node(NpcRouteManager& routes, const NpcPathFollower& follower,
                                          const std::shared_ptr<NpcRouteClient>& client,
                                          std::int32_t node) {
    std::int32_t second = -1;
    const std::int32_t start = follower_start(follower, second);
    return routes.request_route(client, start, second, follower.region, node, -1, std::nullopt,
                                follower.route);
}

// The destination node is always -1 here, so the region passed in is what the record keeps for the
// point.
std::optional<bool> request_route_to_point(NpcRouteManager& routes, const NpcPathFollower& follower,
                                           const std::shared_ptr<NpcRouteClient>& client,
                                           const NpcVec4& point, std::int32_t region) {
    std::int32_t second = -1;
    const std::int32_t start = follower_start(follower, second);
    return routes.request_route(client, start, second, follower.region, -1, region, point,
                                follower.route);
}

}  // namespace tovik
