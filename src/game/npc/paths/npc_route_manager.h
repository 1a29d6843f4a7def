#pragma once
// The level's route service for its NPCs: 16 request records shared by route
// requests and node searches, a queue of pending requests of which only the
// head is worked on (one step a frame), the 400-entry table of the A* route
// search, the manager's own node search used inside route searches, and the
// link to the line-of-sight service. Answers go back to the NPC as path
// events through its route client.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "npc_path_follower.h"
#include "npc_region_groups.h"
#include "npc_route_client.h"

namespace tovik {

class NpcLosService;

struct NpcSearchCandidate {
    float score = 0.0f;
    std::int32_t node = -1;
    std::int32_t partner = -1;
    std::int32_t node_visible = -1;  // -1 not tested, 0 blocked, 1 clear
    std::int32_t partner_visible = -1;
};

struct NpcSearchRegion {
    std::int32_t region = -1;
    std::int32_t unused = -1;
    float distance = 0.0f;
};

// What the AI modes hand a node search for its scores.
struct NpcScoreParameters {
    float min_distance = 0.0f;
    float max_distance = 0.0f;
    std::uint8_t pair_mode = 0;
};

struct NpcRouteRequest {
    static constexpr std::uint8_t kRoute = 1;
    static constexpr std::uint8_t kNodeSearch = 2;
    static constexpr std::size_t kCandidateSlots = 32;

    std::shared_ptr<NpcRouteClient> client;
    std::int32_t client_id = -1;
    std::int32_t ticket = -1;
    std::uint8_t kind = 0;
    std::uint8_t fresh = 0;
    std::uint8_t answered = 0;
    // Route search.
    std::uint8_t state = 0;
    std::uint8_t succeeded = 0;
    std::uint8_t destination_is_node = 0;
    std::shared_ptr<NpcRouteBuffer> buffer;
    NpcVec4 destination{};
    NpcVec4 start{};
    std::int32_t start_node = -1;
    std::int32_t second_start_node = -1;
    std::int32_t start_region = -1;
    std::int32_t destination_node = -1;
    std::int32_t destination_region = -1;
    std::int32_t saved_entry_count = 0;
    std::vector<std::int32_t> open_list;
    std::vector<std::int32_t> closed_list;
    std::int32_t open_count = 0;
    std::int32_t closed_count = 0;
    // Where each node's entry is, so that a link's target is found without
    // walking both lists: per node the entries of it in the lists and the
    // last one listed; per entry 0 unlisted, 1 open, 2 closed. Sized once.
    std::vector<std::int32_t> listed_count;
    std::vector<std::int32_t> node_entry;
    std::vector<std::uint8_t> entry_list;
    // Node search.
    std::vector<std::size_t> candidate_order;
    std::array<NpcSearchCandidate, kCandidateSlots> candidates{};
    NpcScoreParameters score;
    NpcVec4 compare_point{};
    NpcVec4 centre{};
    float radius = 0.0f;
    std::int32_t region = -1;
    std::uint32_t node_mask = 0;
    std::uint8_t los_mode = 0;  // 0 none, 1 must be visible, 2 must be hidden
    std::int32_t excluded_node = -1;
    std::uint8_t search_state = 0;
    std::int32_t result_node = -1;
    std::int32_t result_partner = -1;
    std::uint8_t checking_partner = 0;
    std::uint8_t collect_all = 0;
    std::uint8_t height_mode = 0;
    std::array<NpcSearchRegion, 32> search_regions{};
    std::int32_t search_region_count = 0;

    // Present, still carrying the id it had when it asked, and alive.
    bool client_live() const;
    // Path event {kind, -1, 0}: `notify` stays silent when the NPC is gone,
    // `answer` raises.
    void notify(std::uint8_t event_kind) const;
    void answer(std::uint8_t event_kind) const;
};

// What the play session hands the manager's update each frame.
struct NpcPlayerSlotQuery {
    std::uint32_t frame = 0;
    std::optional<float> fallback;
    std::function<std::optional<NpcVec4>(std::int32_t slot)> slot;
};

// A first-in first-out queue of up to 16 request indices in fixed storage,
// so that taking and returning records never touches the heap.
class NpcRequestQueue {
public:
    static constexpr std::size_t kCapacity = 16;

    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    std::size_t front() const { return (*this)[0]; }
    std::size_t operator[](std::size_t i) const {
        if (i >= count_) throw std::out_of_range("NPC route: request queue position out of range");
        return slots_[(head_ + i) % kCapacity];
    }
    void push_back(std::size_t index) {
        if (count_ == kCapacity) throw std::length_error("NPC route: request queue overflow");
        slots_[(head_ + count_++) % kCapacity] = index;
    }
    void pop_front() {
        if (count_ == 0) throw std::out_of_range("NPC route: pop from an empty request queue");
        head_ = (head_ + 1) % kCapacity;
        --count_;
    }
    // Removes position i; those after it move up one.
    void erase_at(std::size_t i) {
        if (i >= count_) throw std::out_of_range("NPC route: request queue position out of range");
        for (std::size_t k = i; k + 1 < count_; ++k) {
            slots_[(head_ + k) % kCapacity] = slots_[(head_ + k + 1) % kCapacity];
        }
        --count_;
    }

    class const_iterator {
    public:
        const_iterator(const NpcRequestQueue* q, std::size_t i) : q_(q), i_(i) {}
        std::size_t operator*() const { return (*q_)[i_]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator!=(const const_iterator& o) const { return i_ != o.i_; }

    private:
        const NpcRequestQueue* q_;
        std::size_t i_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, count_}; }

private:
    std::array<std::size_t, kCapacity> slots_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

class NpcRouteManager {
public:
    static constexpr std::size_t kRequestCount = 16;
    static constexpr std::int32_t kSearchEntryCount = 400;
    static constexpr std::size_t kGoalCandidateLimit = 64;

    struct SearchEntry {
        float f = 0.0f;
        std::int32_t parent = -1;
        std::int32_t node = 0;
        float g = 0.0f;
        std::uint8_t state = 0;  // 0 free, 1 open, 2 closed
    };

    NpcRouteManager(const NpcNodeGraph* nodes, NpcRegionGroups* regions);
    NpcRouteManager(const NpcRouteManager&) = delete;  // the LOS callbacks hold `this`
    NpcRouteManager& operator=(const NpcRouteManager&) = delete;

    const NpcNodeGraph* nodes = nullptr;
    NpcRegionGroups* regions = nullptr;
    std::array<NpcRouteRequest, kRequestCount> requests;
    NpcRequestQueue free_requests;
    NpcRequestQueue pending;
    std::array<SearchEntry, kSearchEntryCount> search_entries{};
    std::int32_t entry_count = 0;
    std::uint8_t los_state = 0;
    std::array<std::int32_t, 4> player_regions{-1, -1, -1, -1};
    std::uint8_t answered = 0;
    NpcRouteRequest global_search;
    std::vector<std::int32_t> goal_candidates;
    const float* global_radius = nullptr;
    NpcLosService* los = nullptr;
    std::function<std::optional<std::uint32_t>(std::int32_t node)> node_reserved_by;
    std::function<void(const NpcRouteRequest&, std::string_view label)> trace;

    // ---- Requests ----
    std::optional<bool> request_route(const std::shared_ptr<NpcRouteClient>& client,
                                      std::int32_t start_node, std::int32_t second_start_node,
                                      std::int32_t start_region, std::int32_t destination_node,
                                      std::int32_t destination_region,
                                      const std::optional<NpcVec4>& point,
                                      const std::shared_ptr<NpcRouteBuffer>& buffer);
    bool rebuild_route(std::int32_t start, std::int32_t goal,
                       const std::shared_ptr<NpcRouteBuffer>& buffer);
    void release_requests(std::int32_t client_id);
    bool head_request_waiting(std::int32_t client_id) const;
    std::optional<std::size_t> find_queued_request(std::int32_t client_id,
                                                   std::uint8_t kind_mask) const;
    void update(const NpcPlayerSlotQuery& players);

    // ---- Route search ----
    bool find_route(NpcRouteRequest& request);
    bool add_search_entry(NpcRouteRequest& request, std::int32_t node);
    void start_global_search(NpcRouteRequest& request);
    void insert_by_estimate(std::vector<std::int32_t>& list, std::int32_t entry) const;

    // ---- Line-of-sight checks ----
    void request_route_los(NpcRouteRequest& request);
    void los_check(NpcRouteRequest& request, std::int32_t node, std::uint32_t flags);
    void on_los_answer(std::uint8_t hit);

    // ---- Node searches ----
    bool request_node_search(const std::shared_ptr<NpcRouteClient>& client, float radius,
                             const NpcScoreParameters& score, const NpcVec4& compare_point,
                             const NpcVec4& centre, std::int32_t region, std::uint32_t node_mask,
                             std::uint8_t los_mode, std::int32_t excluded_node);
    bool node_search_step(NpcRouteRequest& request);
    void apply_los_answer(NpcRouteRequest& request, std::uint8_t hit);
    const std::vector<std::uint32_t>& group_of_region(std::int32_t region) const;

private:
    const NpcNodeGraph& graph(const char* message) const;
    std::size_t take_free_request(const char* message);
    // A free record started for `client`'s request of `kind`.
    std::size_t take_client_request(std::uint8_t kind,
                                    const std::shared_ptr<NpcRouteClient>& client,
                                    const char* message);
    void emit_trace(const NpcRouteRequest& request, std::string_view label) const;
    void write_route(NpcRouteRequest& request, std::int32_t goal_entry);
    bool finish_search(NpcRouteRequest& request);
    bool end_node_phase(NpcRouteRequest& request, bool found, std::uint8_t next,
                        std::string_view label);
    void submit_check(NpcRouteRequest& request, const NpcVec4& from, const NpcVec4& delta,
                      const char* refused);
    void list_entry(NpcRouteRequest& request, std::uint8_t which, std::int32_t entry);
    void unlist_entry(NpcRouteRequest& request, std::int32_t entry);
    void gather_candidates(NpcRouteRequest& request);
    void insert_candidate(NpcRouteRequest& request, float score, std::int32_t node,
                          std::int32_t partner);
    std::size_t first_candidate(const NpcRouteRequest& request) const;
    void remove_first_candidate(NpcRouteRequest& request);
};

// The three ways an NPC asks, built from its path follower.
std::optional<bool> request_route_to_node(NpcRouteManager& routes, const NpcPathFollower& follower,
                                          const std::shared_ptr<NpcRouteClient>& client,
                                          std::int32_t node);
std::optional<bool> request_route_to_point(NpcRouteManager& routes, const NpcPathFollower& follower,
                                           const std::shared_ptr<NpcRouteClient>& client,
                                           const NpcVec4& point, std::int32_t region);

float score_candidate(const NpcScoreParameters& parameters, const NpcVec4& node,
                      std::int32_t partner, const NpcVec4& compare_point, const NpcVec4& centre);
void deliver_to_client(const NpcRouteClient& client, std::uint8_t kind, std::int32_t node,
                       std::int32_t partner);
void deliver_answer(const NpcRouteRequest& request, std::uint8_t kind, std::int32_t node,
                    std::int32_t partner);

}  // namespace tovik
