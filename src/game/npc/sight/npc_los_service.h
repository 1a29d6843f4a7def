#pragma once
// The NPC AI's line-of-sight service (the "LOS manager"): 30 request slots
// that the NPC AI fills and the play session answers once a frame, all
// mode-1 requests together and one mode-2 request, through a provider that
// runs the segment query. Answers reach the asker through its callback and
// result target in a later frame; a slot is free again right after.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "col5_collision.h"

namespace tovik {

using LosVec4 = std::array<float, 4>;

struct NpcLosResult {
    std::uint8_t hit = 0;  // 1 blocked
    LosVec4 point{};
    std::uint8_t point_valid = 0;
    std::int32_t serial = 0;
    ExpandedCollisionTriangle triangle;  // meaningful with a hit only
    std::uint8_t object_known = 0;
    std::uint64_t object = 0;
};

struct NpcLosRequest {
    LosVec4 from{};
    LosVec4 delta{};  // end = from + delta
    std::function<void(const NpcLosResult&)> callback;
    std::int32_t* ticket = nullptr;             // receives the serial
    std::array<std::uint64_t, 2> exclusions{};  // 0 = none
    std::uint32_t flags = 0;                    // low byte: excluded materials
    std::uint8_t mode = 1;                      // 1 all at the next update, 2 one per update
    NpcLosResult* result_target = nullptr;
};

// What the provider is asked: exclusions packed from the front.
struct NpcLosQuery {
    LosVec4 from{};
    LosVec4 delta{};
    std::uint8_t material_mask = 0;
    std::array<std::uint64_t, 2> exclusions{};
    std::uint8_t exclusion_count = 0;
};

struct NpcLosTraceHit {
    LosVec4 point{};
    ExpandedCollisionTriangle triangle;
    std::uint8_t object_known = 1;
    std::uint64_t object = 0;
};

using NpcLosProvider = std::function<std::optional<NpcLosTraceHit>(const NpcLosQuery&)>;

class NpcLosService {
public:
    static constexpr std::size_t kSlotCount = 30;

    struct Slot {
        NpcLosRequest request;  // ticket and mode are not kept
        std::uint8_t in_use = 0;
        std::int32_t serial = 0;
        NpcLosResult answer;
    };

    // False when every slot is in use or the mode is neither 1 nor 2; mode 0:
    // "NPC LOS: a request with +5c = 0 is answered at once
    // (answer_los_request), not queued".
    bool submit(const NpcLosRequest& request);
    // Mode-1 slots all (also those their callbacks submit), then the oldest
    // mode-2 slot.
    void update(const NpcLosProvider& provider);
    void answer_slot(std::size_t slot, const NpcLosProvider& provider);

    const std::array<Slot, kSlotCount>& slots() const { return slots_; }
    std::int32_t serial_counter() const { return serial_counter_; }
    void set_serial_counter(std::int32_t value) { serial_counter_ = value; }
    std::size_t queued() const { return answer_all_.size() + answer_one_.size(); }

private:
    std::array<Slot, kSlotCount> slots_{};
    std::deque<std::size_t> answer_all_;
    std::deque<std::size_t> answer_one_;
    std::int32_t serial_counter_ = 0;
};

// One request answered through `provider` into `result`.
NpcLosResult answer_npc_los(const NpcLosRequest& request, std::int32_t serial,
                            const NpcLosProvider& provider);

}  // namespace tovik
