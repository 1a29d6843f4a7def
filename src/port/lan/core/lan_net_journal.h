#pragma once
// The ordered event journal the play session replays, and the records of
// the remote humans' actions, body events and controller states it carries.

#include "lan_net_journal_records.h"
#include "lan_net_part.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovik::lan {

class LanJournal final : public LanNetPart {
public:
    using LanNetPart::LanNetPart;

    // The number of remote humans created whose event (kind 0) still waits
    // in the journal for the play session.
    std::size_t remote_human_record_count() const;
    // The event journal, in the order of appending.
    std::vector<RemoteHumanLifecycle> remote_records;
    // Numbers the event from the process-wide message sequence, raises the
    // reserved-order mark past it, marks it appended and journals it.
    void append_journal_event(RemoteHumanLifecycle event);
    // The reserved-order mark: one more than the highest order number the
    // core took from the sequence for a queued item.
    std::uint64_t next_world_message_order = 0;
    std::vector<CapturedActorMessage> captured_actor_messages;
    // Moves the captured actor messages out and erases their journal events.
    std::vector<CapturedActorMessage> take_remote_human_actions();
    // Console 0x0022f5b0 (a0 object, a1 target, a2 weapon, a3 aim value):
    // a remote human's body event, journalled as kind 17 while the human is
    // registered and relays are not suppressed.
    std::vector<RemoteHumanBodyEvent> remote_human_body_events;
    std::uint32_t record_body_event(LevelLoadMemory& memory, std::span<const std::uint32_t> args);
    std::vector<RemoteHumanBodyEvent> take_remote_human_body_events();
    // The remote controller's state (controller +68, its weapon sub-record
    // +72, console 0x002d83c0's finishing callback) of a registered remote
    // human, journalled as kind 18; the actions the console routine posts
    // after it are then not relayed, since the play replays the state.
    void queue_npc_state_record(std::uint32_t controller);
    bool relay_suppressed = false;
    // The journal itself; the queues whose records it also carries lose
    // them, since the play session replays the journal in order.
    std::vector<RemoteHumanLifecycle> take_remote_human_lifecycle();
    // Erases every journal event of the kind, keeping the others' order.
    void erase_journal_kind(std::uint32_t kind);
    // Sees each journal event as the play takes it, in the journal's order:
    // a test console's record of what it applied of the others' humans. It
    // serves no routine of the game, so it is no hook of the play session
    // and outlives the levels.
    std::function<void(const RemoteHumanLifecycle&)> journal_taken;
};

}  // namespace tovik::lan
