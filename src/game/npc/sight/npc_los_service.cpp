/*
 * Holds line-of-sight requests in a fixed pool of slots and answers them later through a provider
 * handed in at each update. submit copies a request into the first free slot and queues that
 * slot's index; update pops indices and has answer_slot run the query, store the result and call
 * back. The queues carry bare indices, so a slot must stay in use until its answer is out.
 * answer_npc_los does the query step alone and touches no slot, which lets answer_los_request use
 * it directly.
 */
#include "npc_los_service.h"

#include <stdexcept>
#include <string>

namespace tovik {

namespace {

NpcLosQuery query_of(const NpcLosRequest& request) {
    NpcLosQuery q;
    q.from = request.from;
    q.delta = request.delta;
    q.material_mask = static_cast<std::uint8_t>(request.flags & 0xFFu);
    for (std::uint64_t key : request.exclusions) {
        // A zero key means no exclusion and is skipped: {0, 7} becomes {7, 0} with a count of 1.
        if (key != 0) q.exclusions[q.exclusion_count++] = key;
    }
    return q;
}

}  // namespace

NpcLosResult answer_npc_los(const NpcLosRequest& request, std::int32_t serial,
                            const NpcLosProvider& provider) {
    if (!provider) {
        throw std::runtime_error(
            "NPC LOS: the LOS manager's query (003c26d0 through the provider *004ea0b8) is not "
            "hosted");
    }
    const std::optional<NpcLosTraceHit> hit = provider(query_of(request));
    NpcLosResult result;
    result.serial = serial;
    if (hit) {
        result.hit = 1;
        result.point = hit->point;
        result.point_valid = 1;
        result.triangle = hit->triangle;
        result.object_known = hit->object_known;
        result.object = hit->object;
    }
    return result;
}

bool NpcLosService::submit(const NpcLosRequest& request) {
    if (request.mode == 0) {
        throw std::runtime_error(
            "NPC LOS: a request with +5c = 0 is answered at once (answer_los_request), not queued");
    }
    std::size_t index = kSlotCount;
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        if (!slots_[i].in_use) {
            index = i;
            break;
        }
    }
    // A full pool is refused before the ticket is written, so no serial is spent.
    if (index == kSlotCount) return false;
    Slot& slot = slots_[index];
    slot.serial = 0;
    if (request.ticket != nullptr) {
        // Serials run through the negative numbers after the positive ones
        // but never take 0, which means "no ticket".
        serial_counter_ =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(serial_counter_) + 1u);
        // The unsigned addition wraps without signed overflow: 2147483647 is followed by
        // -2147483648, and -1 gives 0, which becomes 1 here.
        if (serial_counter_ == 0) serial_counter_ = 1;
        *request.ticket = serial_counter_;
        slot.serial = serial_counter_;
    }
    slot.request = request;
    slot.request.ticket = nullptr;
    slot.in_use = 1;
    if (request.mode != 1 && request.mode != 2) {
        // Refused only now: the ticket has already taken its serial.
        slot.in_use = 0;
        return false;
    }
    (request.mode == 1 ? answer_all_ : answer_one_).push_back(index);
    return true;
}

void NpcLosService::answer_slot(std::size_t index, const NpcLosProvider& provider) {
    if (index >= kSlotCount) {
        throw std::runtime_error("NPC LOS: slot " + std::to_string(index) +
                                 " outside the LOS manager's 30");
    }
    Slot& slot = slots_[index];
    const NpcLosResult result = answer_npc_los(slot.request, slot.serial, provider);
    // result_target is written during a later call than submit, so the asker must keep it alive
    // until then. Without one the answer stays in the slot, readable through slots().
    NpcLosResult& target =
        slot.request.result_target != nullptr ? *slot.request.result_target : slot.answer;
    target = result;
    // The slot stays taken while its callback runs (a request the callback
    // submits takes another slot) and is free right after, whatever happened.
    const auto callback = slot.request.callback;
    try {
        if (callback) callback(result);
    } catch (...) {
        slot.in_use = 0;
        throw;
    }
    slot.in_use = 0;
}

void NpcLosService::update(const NpcLosProvider& provider) {
    while (!answer_all_.empty()) {
        const std::size_t index = answer_all_.front();
        // Popped before answering, so the queue is already in order when the callback submits
        // another request or throws.
        answer_all_.pop_front();
        answer_slot(index, provider);
    }
    // A mode-2 request submitted by a callback in the loop above is answered in this same update
    // if no older one is waiting.
    if (!answer_one_.empty()) {
        const std::size_t index = answer_one_.front();
        answer_one_.pop_front();
        answer_slot(index, provider);
    }
}

}  // namespace tovik
