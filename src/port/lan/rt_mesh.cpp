// The rt_p2p peer mesh of the console game's wire: opening as host or joiner,
// slots, peer records, join completion, departures and host migration.

#include "rt_engine.h"

#include <algorithm>

namespace tovik::lan {
namespace {

// open_host passes this value to mix_identifiers and open_join passes the next one, so the two
// roles never mix in the same number.
constexpr std::uint64_t kHostMix = 7;
constexpr std::uint64_t kJoinMix = 9;
constexpr std::uint32_t kLocalhostAddress = 0x7F000001u;

std::string dotted(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// The three states mark the slot this node itself occupies; local_slot() relies on them to find
// it.
bool is_local(RtSlotState state) {
    return state == RtSlotState::local_joining || state == RtSlotState::local_in_game ||
           state == RtSlotState::local_host;
}

// assigned and joining are left out: such a slot may hold a connection, but none has been
// established yet, so sends and peer lists pass it over.
bool is_connected(RtSlotState state) {
    return state == RtSlotState::joined || state == RtSlotState::host_link;
}

}  // namespace

using State = RtConnectionState;

// On failure socket_ is left null, which is what poll, send and close test to know whether the
// engine is open. A missing factory fails in the same way.
bool RtEngine::open_socket(std::uint16_t port) {
    socket_ = config_.socket_factory ? config_.socket_factory() : nullptr;
    if (!socket_ || !socket_->open(port, LanSocketOptions{})) {
        socket_.reset();
        return false;
    }
    return true;
}

// The host needs no handshake: it takes slot 0 at once. reset_mesh must come first, as it ends any
// earlier session and sizes the slot table that is written here.
bool RtEngine::open_host(std::uint16_t port) {
    reset_mesh();
    if (!open_socket(port)) {
        return false;
    }
    mix_identifiers(kHostMix);
    slots_[0].state = RtSlotState::local_host;
    local_index_ = 0;
    state_ = RtEngineState::hosting;
    return true;
}

// Both addresses lead to the host, so both links go into slot 0, the primary as connection_a and
// the secondary as connection_b. This node's own slot stays unknown until the host's record marked
// `you` arrives. One link that can be started is enough for success.
bool RtEngine::open_join(const LanAddress& primary, const LanAddress& secondary,
                         std::uint16_t port) {
    reset_mesh();
    if (!open_socket(port)) {
        return false;
    }
    mix_identifiers(kJoinMix);
    // When both addresses are equal, the host is dialled once, as connection_b.
    const bool primary_is_secondary = primary == secondary;
    slots_[0] = RtPeerSlot{};
    if (secondary.address != 0 && secondary.port != 0) {
        const std::int32_t c = connect(secondary, false);
        if (c >= 0) {
            slots_[0].connection_b = c;
            slots_[0].state = RtSlotState::joining;
        }
    }
    if (!primary_is_secondary && primary.address != 0 && primary.port != 0 &&
        !(primary.address == kLocalhostAddress && primary.port == local_port())) {
        const std::int32_t c = connect(primary, false);
        if (c >= 0) {
            slots_[0].connection_a = c;
            slots_[0].state = RtSlotState::joining;
        }
    }
    // The state changes only when connect() returned an index, so it also tells whether at least
    // one attempt started.
    if (slots_[0].state != RtSlotState::joining) {
        socket_->close();
        socket_.reset();
        state_ = RtEngineState::failed;
        return false;
    }
    state_ = RtEngineState::joining;
    return true;
}

// Ends the session and forgets connections, slots and events not yet handed out, so no `left` is
// reported for the peers. It also runs at the start of each open, through reset_mesh.
void RtEngine::close() {
    if (socket_) {
        const std::uint64_t t = connections_.empty() ? 0 : now();
        for (std::size_t i = 0; i < connections_.size(); ++i) {
            auto& c = connections_[i];
            // Connections in other states are dropped without a closing exchange.
            if (c.state != State::established && c.state != State::peer_closed) {
                continue;
            }
            close_connection(static_cast<std::int32_t>(i));
            // Nothing will be pumped again: what was never sent goes out twice now.
            for (auto& entry : c.send_queue) {
                // Entries with a nonzero count have gone out before; only those still at zero are
                // sent here, and the count of 2 then matches the two copies.
                if (entry.tries != 0) {
                    continue;
                }
                send_now(c.address, entry.bytes);
                send_now(c.address, entry.bytes);
                entry.tries = 2;
                entry.last_send = t;
            }
        }
        socket_->close();
        socket_.reset();
    }
    // An engine that was never opened stays idle; from any other state, failed included, it
    // becomes closed.
    if (state_ != RtEngineState::idle) {
        state_ = RtEngineState::closed;
    }
    connections_.clear();
    slots_.clear();
    events_.clear();
}

void RtEngine::reset_mesh() {
    close();
    connections_.clear();
    // At least one slot is made even when max_slots is 0, because both open functions write to
    // slots_[0] without a check.
    slots_.assign(std::max<std::uint16_t>(config_.max_slots, 1), RtPeerSlot{});
    pending_.fill(Pending{});
    events_.clear();
    local_index_ = 0;
}

// One step of the engine: read all waiting datagrams, advance the connections, deliver what
// arrived, see whether the join is done, and only then call the handlers. The pump is repeated
// after delivery so that control messages queued by deliver() and check_join_complete() need not
// wait for the next poll.
void RtEngine::poll(const RtEngineHandlers& handlers) {
    const std::uint64_t t = now();
    if (socket_) {
        LanAddress from;
        // The socket is tested before each receive, so the loop ends if handling a datagram closed
        // it.
        while (socket_) {
            const auto got = socket_->receive_from(from, receive_buffer_);
            if (!got) {
                break;
            }
            const std::span<const unsigned char> bytes(receive_buffer_.data(), *got);
            if (config_.datagram_tap) {
                config_.datagram_tap(0, from, bytes);
            }
            handle_datagram(from, bytes, t);
        }
    }
    if (socket_) {
        for (std::size_t i = 0; i < connections_.size(); ++i) {
            pump(static_cast<std::int32_t>(i), t);
        }
        tick(t);
        deliver();
        check_join_complete();
        for (std::size_t i = 0; i < connections_.size(); ++i) {
            pump(static_cast<std::int32_t>(i), t);
        }
    }
    // Handlers run over a local batch, so one that calls close() or causes new events does not
    // disturb the loop; new events wait for the next poll. events_ receives the emptied vector of
    // the previous round, which saves allocating it again. This part also runs without a socket,
    // so events queued before a loss still come out.
    std::vector<RtEvent> batch = std::move(draining_);
    batch.clear();
    batch.swap(events_);
    for (auto& event : batch) {
        switch (event.kind) {
            case RtEventKind::payload:
                if (handlers.payload) {
                    handlers.payload(event.peer, event.bytes);
                }
                break;
            case RtEventKind::joined:
                if (handlers.joined) {
                    handlers.joined(event.peer);
                }
                break;
            case RtEventKind::left:
                if (handlers.left) {
                    handlers.left(event.peer, static_cast<LanLeaveReason>(event.reason));
                }
                break;
            case RtEventKind::join_complete:
                if (handlers.join_complete) {
                    handlers.join_complete(event.peer, event.count);
                }
                break;
        }
    }
    // Payload buffers go back for reuse here, so a payload handler must copy any bytes it wants to
    // keep beyond its call.
    for (auto& event : batch) {
        recycle(std::move(event.bytes));
    }
    batch.clear();
    draining_ = std::move(batch);
}

// Picks the link to send on: connection_a when established() has marked it ready, otherwise
// connection_b. On false, `connection` is left untouched.
bool RtEngine::usable(const RtPeerSlot& slot, std::int32_t& connection) const {
    if (slot.connection_a >= 0 && slot.a_ready != 0) {
        connection = slot.connection_a;
        return true;
    }
    if (slot.connection_b >= 0 && slot.b_ready != 0) {
        connection = slot.connection_b;
        return true;
    }
    return false;
}

// Returns 0 when sent, 1 when there is no socket or no link that takes the payload, 2 for an empty
// or too large payload, and 3 for a slot outside the table.
int RtEngine::send(std::uint16_t peer, std::span<const unsigned char> payload,
                   std::uint8_t send_flags) {
    if (!socket_) {
        return 1;
    }
    if (payload.empty() || payload.size() > kRtMaxPayload) {
        return 2;
    }
    std::int32_t c = -1;
    // A send to every peer succeeds if at least one link took it, so 0 does not mean that all of
    // them did.
    if (peer == kRtEveryPeer) {
        bool any = false;
        for (std::size_t s = 0; s < slots_.size(); ++s) {
            const auto& slot = slots_[s];
            // The broadcast flag is the one the peer announced in its own control message. It
            // limits only sends to every peer; a send addressed to one slot ignores it.
            if (is_connected(slot.state) && slot.broadcast != 0 && usable(slot, c) &&
                send_on(c, send_flags, payload)) {
                any = true;
            }
        }
        return any ? 0 : 1;
    }
    if (peer >= slots_.size()) {
        return 3;
    }
    const auto& slot = slots_[peer];
    if (!is_connected(slot.state) || !usable(slot, c)) {
        return 1;
    }
    return send_on(c, send_flags, payload) ? 0 : 1;
}

// Checks neither the slot number nor its state: callers must pass an index inside the table. It
// returns false while no link of the slot is ready.
bool RtEngine::send_control(int slot, std::span<const unsigned char> payload) {
    std::int32_t c = -1;
    return usable(slots_[static_cast<std::size_t>(slot)], c) &&
           send_on(c, kRtControlSendFlags, payload);
}

void RtEngine::set_broadcast_flag(std::uint8_t flag) {
    // Kept in the configuration as well, because established() sends the flag to peers that
    // connect later.
    config_.broadcast_flag = flag;
    const auto message = build_p2p_broadcast_flag(flag);
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        if (is_connected(slots_[s].state)) {
            send_control(static_cast<int>(s), message);
        }
    }
}

std::vector<std::uint16_t> RtEngine::connected_peers() const {
    std::vector<std::uint16_t> peers;
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        if (is_connected(slots_[s].state)) {
            peers.push_back(static_cast<std::uint16_t>(s));
        }
    }
    return peers;
}

std::optional<LanLinkSample> RtEngine::peer_link(std::uint16_t index) const {
    if (index >= slots_.size() || !is_connected(slots_[index].state)) return std::nullopt;
    std::int32_t connection = -1;
    // Samples the same link that send() would choose, so the figures describe the path payloads
    // take.
    if (!usable(slots_[index], connection)) return std::nullopt;
    return connections_[static_cast<std::size_t>(connection)].link.sample();
}

LanAddress RtEngine::peer_address(std::uint16_t index) const {
    if (index >= slots_.size()) {
        return {};
    }
    const auto& slot = slots_[index];
    const auto address = [&](std::int32_t c) {
        return connections_[static_cast<std::size_t>(c)].address;
    };
    if (slot.connection_a >= 0 && slot.a_ready != 0) {
        return address(slot.connection_a);
    }
    if (slot.connection_b >= 0 && slot.b_ready != 0) {
        return address(slot.connection_b);
    }
    // With no ready link, the address of one still being set up is given; a slot without
    // connections yields an empty address.
    if (slot.connection_a >= 0) {
        return address(slot.connection_a);
    }
    if (slot.connection_b >= 0) {
        return address(slot.connection_b);
    }
    return {};
}

std::uint16_t RtEngine::local_port() const {
    return socket_ ? socket_->local_port() : 0;
}

// Links that are absent are stored as -1, so callers must pass a real connection index: -1 would
// match the first slot that lacks a link.
int RtEngine::slot_of(std::int32_t connection) const {
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        if (slots_[s].connection_a == connection || slots_[s].connection_b == connection) {
            return static_cast<int>(s);
        }
    }
    return -1;
}

// Gives -1 on a joiner until the host has told it its slot. Several methods read a negative result
// as "still joining".
int RtEngine::local_slot() const {
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        if (is_local(slots_[s].state)) {
            return static_cast<int>(s);
        }
    }
    return -1;
}

// For events without bytes; deliver() builds payload events itself so that it can move the buffer
// in.
void RtEngine::queue_event(RtEventKind kind, std::uint16_t peer, std::uint16_t count,
                           std::uint8_t reason) {
    RtEvent event;
    event.kind = kind;
    event.peer = peer;
    event.count = count;
    event.reason = reason;
    events_.push_back(std::move(event));
}

void RtEngine::free_pending(std::int32_t connection) {
    for (auto& entry : pending_) {
        if (entry.connection == connection) {
            entry = Pending{};
        }
    }
}

// Decides on an incoming connection. The host gives it a free slot and accepts. Any other node
// cannot tell yet who is calling, so it parks the connection in pending_ until a record from the
// host describes that address, and connect_described then accepts it.
void RtEngine::offered(std::int32_t connection, std::uint64_t now) {
    const int local = local_slot();
    if (local >= 0 && slots_[static_cast<std::size_t>(local)].state == RtSlotState::local_host) {
        const auto free = std::find_if(slots_.begin(), slots_.end(), [](const RtPeerSlot& slot) {
            return slot.state == RtSlotState::free;
        });
        // The host's own slot counts: a table of 4 has room for three joiners, and the next is
        // refused.
        if (free == slots_.end()) {
            refuse_connection(connection);
            return;
        }
        *free = RtPeerSlot{};
        // Asked only once a free slot is found; a refusal leaves that slot free for the next
        // caller.
        if (config_.accept_join && !config_.accept_join()) {
            refuse_connection(connection);
            return;
        }
        // The slot is tied to the connection before accepting, because established() finds it
        // through slot_of and closes a connection that no slot holds.
        free->state = RtSlotState::assigned;
        free->connection_a = connection;
        accept_connection(connection);
        return;
    }
    for (auto& entry : pending_) {
        if (entry.connection == connection) {
            // `since` keeps the time of the first offer, and repeated offers do not renew it. With
            // a time-out of 5000 and a first offer at 1000, an offer at 6000 is still left waiting
            // and one at 6001 is refused.
            if (now - entry.since > config_.pending_timeout_ms) {
                refuse_connection(connection);
                entry = Pending{};
            }
            return;
        }
    }
    for (auto& entry : pending_) {
        if (entry.connection < 0) {
            entry = {connection, now};
            return;
        }
    }
    refuse_connection(connection);
}

// Describes a slot for other nodes. For this node it gives the configured addresses with the
// socket's port; for a peer, the addresses its connections really use.
RtPeerRecord RtEngine::record_for(int index) const {
    RtPeerRecord record;
    record.slot = static_cast<std::uint32_t>(index);
    const auto& slot = slots_[static_cast<std::size_t>(index)];
    if (index == local_slot()) {
        record.self = true;
        record.address_a = config_.address_a;
        record.address_b = config_.address_b;
        record.port_a = record.port_b = local_port();
        return record;
    }
    const auto describe = [&](std::int32_t c, std::string& text, std::uint16_t& port) {
        if (c >= 0) {
            const auto& address = connections_[static_cast<std::size_t>(c)].address;
            text = dotted(address.address);
            port = address.port;
        } else {
            // No connection on this side: the address remembered by timed_out or connect_described
            // stands in, so others can still learn of it.
            text = slot.address;
            port = slot.port;
        }
    };
    describe(slot.connection_a, record.address_a, record.port_a);
    describe(slot.connection_b, record.address_b, record.port_b);
    return record;
}

// Called when a connection is up. The slot's state decides what follows: the host introduces the
// newcomer to everyone, other nodes mark the peer as joined or as the host, and a second link to a
// connected slot merely becomes ready.
void RtEngine::established(std::int32_t connection) {
    const int s = slot_of(connection);
    if (s < 0) {
        close_connection(connection);
        return;
    }
    auto& slot = slots_[static_cast<std::size_t>(s)];
    const auto set_ready = [&] {
        if (slot.connection_a == connection) {
            slot.a_ready = 1;
        } else {
            slot.b_ready = 1;
        }
    };
    const int local = local_slot();
    const auto flag = build_p2p_broadcast_flag(config_.broadcast_flag);
    if (local >= 0 && slots_[static_cast<std::size_t>(local)].state == RtSlotState::local_host &&
        slot.state == RtSlotState::assigned) {
        slot.state = RtSlotState::joined;
        set_ready();
        // A joiner already keeps the host in slot 0, so the host names its own slot only when it
        // sits elsewhere, as after a migration. It goes first because it frees slot 0 in the
        // joiner's table for a player who may be described next.
        if (local != 0) {
            send_control(s, build_p2p_peer_record(record_for(local)));
        }
        // Existing players are described before the newcomer's own record. That record makes the
        // joiner local_joining, which lets check_join_complete finish; sent earlier, the join
        // could complete before the other players were in its table.
        for (std::size_t k = 0; k < slots_.size(); ++k) {
            if (static_cast<int>(k) != s && slots_[k].state == RtSlotState::joined) {
                send_control(s, build_p2p_peer_record(record_for(static_cast<int>(k))));
            }
        }
        RtPeerRecord newcomer = record_for(s);
        newcomer.you = true;
        send_control(s, build_p2p_peer_record(newcomer));
        // The players already present get the same record without the `you` mark, so they treat it
        // as a peer to connect to.
        newcomer.you = false;
        const auto introduction = build_p2p_peer_record(newcomer);
        for (std::size_t k = 0; k < slots_.size(); ++k) {
            if (static_cast<int>(k) != s && slots_[k].state == RtSlotState::joined) {
                send_control(static_cast<int>(k), introduction);
            }
        }
        send_control(s, flag);
        return;
    }
    if (slot.state == RtSlotState::assigned) {
        slot.state = RtSlotState::joined;
        set_ready();
        send_control(s, flag);
    } else if (slot.state == RtSlotState::joining) {
        // Only open_join sets joining, and only on the slot that leads to the host, so this link
        // becomes the host link.
        slot.state = RtSlotState::host_link;
        set_ready();
        send_control(s, flag);
    } else {
        set_ready();
    }
}

// Ends a peer's membership. Before this node is in the game, losing a slot's link fails the whole
// join; afterwards only that slot is cleared, a new host is chosen if needed, and the other peers
// are told.
void RtEngine::lost(std::int32_t connection, LanLeaveReason reason) {
    const int s = slot_of(connection);
    const int local = local_slot();
    const bool still_joining =
        local < 0 || slots_[static_cast<std::size_t>(local)].state == RtSlotState::local_joining;
    // Must happen before the connection is closed, so that no parked entry goes on naming it.
    free_pending(connection);
    if (s < 0) {
        close_connection(connection);
        if (still_joining && state_ == RtEngineState::joining) {
            state_ = RtEngineState::failed;
        }
        return;
    }
    if (still_joining) {
        for (std::size_t i = 0; i < connections_.size(); ++i) {
            close_connection(static_cast<std::int32_t>(i));
        }
        state_ = RtEngineState::failed;
        return;
    }
    auto& slot = slots_[static_cast<std::size_t>(s)];
    if (slot.connection_a >= 0) {
        close_connection(slot.connection_a);
    }
    if (slot.connection_b >= 0) {
        close_connection(slot.connection_b);
    }
    // `left` is reported only for peers whose `joined` was reported, so handlers see the two in
    // pairs.
    if (slot.joined_reported != 0) {
        queue_event(RtEventKind::left, static_cast<std::uint16_t>(s), 0,
                    static_cast<std::uint8_t>(reason));
    }
    // The lowest remaining slot becomes host. Nodes with the same table reach the same choice
    // without messages: if host 0 is lost with players 1 and 2 left, node 1 finds itself first and
    // becomes local_host, while node 2 finds slot 1 joined and makes it its host_link.
    if (slot.state == RtSlotState::host_link) {
        for (std::size_t k = 0; k < slots_.size(); ++k) {
            if (slots_[k].state == RtSlotState::local_in_game) {
                slots_[k].state = RtSlotState::local_host;
                break;
            }
            if (slots_[k].state == RtSlotState::joined) {
                slots_[k].state = RtSlotState::host_link;
                break;
            }
        }
    }
    slot = RtPeerSlot{};
    // Tell the others, unless a connected peer nearer in line will.
    const auto lost_slot = static_cast<std::size_t>(s);
    bool nearer = false;
    for (std::size_t k = 0; k < slots_.size(); ++k) {
        if (!is_connected(slots_[k].state)) {
            continue;
        }
        // Example: slot 1 is lost. Node 3 stays silent if slot 2 is connected, since 2 lies
        // between them; node 2 has nobody between and sends the message. Node 0 stays silent if
        // any slot above 1 is connected. A nonzero node below the lost slot always sends.
        if (local_index_ == 0 ? k > lost_slot
                              : (local_index_ > lost_slot && k > lost_slot && k < local_index_)) {
            nearer = true;
        }
    }
    if (!nearer) {
        const auto message = build_p2p_peer_disconnect(static_cast<std::uint32_t>(s));
        for (std::size_t k = 0; k < slots_.size(); ++k) {
            if (is_connected(slots_[k].state)) {
                send_control(static_cast<int>(k), message);
            }
        }
    }
}

// A slot may have two links. If one times out while the other is still held, only that link is
// dropped and the peer stays; its address is saved so record_for can still pass it on. Without a
// second link the peer is lost.
void RtEngine::timed_out(std::int32_t connection) {
    const int s = slot_of(connection);
    if (s >= 0) {
        auto& slot = slots_[static_cast<std::size_t>(s)];
        const bool is_a = slot.connection_a == connection;
        const std::int32_t other = is_a ? slot.connection_b : slot.connection_a;
        if (other >= 0) {
            const auto& address = connections_[static_cast<std::size_t>(connection)].address;
            slot.address = dotted(address.address);
            slot.port = address.port;
            close_connection(connection);
            if (is_a) {
                slot.connection_a = -1;
                slot.a_ready = 0;
            } else {
                slot.connection_b = -1;
                slot.b_ready = 0;
            }
            return;
        }
    }
    lost(connection, LanLeaveReason::timeout);
}

void RtEngine::deliver() {
    std::vector<unsigned char> bytes;
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        for (const bool first : {true, false}) {
            const std::int32_t c = first ? slots_[s].connection_a : slots_[s].connection_b;
            if (c < 0) {
                continue;
            }
            // The slot is read again for each message, because a control message can clear or move
            // it. If the host's record moves slot 0 to slot 2, this loop stops, and the rest of
            // that connection's messages are delivered when the outer loop reaches slot 2.
            while ((first ? slots_[s].connection_a : slots_[s].connection_b) == c &&
                   connections_[static_cast<std::size_t>(c)].state == State::established &&
                   next_delivery(c, bytes)) {
                if (p2p_payload_kind(bytes) == kP2pApp) {
                    RtEvent event;
                    event.kind = RtEventKind::payload;
                    event.peer = static_cast<std::uint16_t>(s);
                    // The event takes over the buffer, so a new one is fetched for the next
                    // message.
                    event.bytes = std::move(bytes);
                    events_.push_back(std::move(event));
                    bytes = take_buffer();
                } else {
                    control_payload(static_cast<int>(s), bytes);
                }
            }
        }
    }
    recycle(std::move(bytes));
}

void RtEngine::control_payload(int s, std::span<const unsigned char> payload) {
    auto& slot = slots_[static_cast<std::size_t>(s)];
    switch (p2p_payload_kind(payload)) {
        case kP2pComplete: {
            const int local = local_slot();
            const bool ready =
                local >= 0 &&
                (slots_[static_cast<std::size_t>(local)].state == RtSlotState::local_in_game ||
                 slots_[static_cast<std::size_t>(local)].state == RtSlotState::local_host);
            // A peer can announce completion before this node is in the game. That is remembered,
            // and check_join_complete reports the peer later.
            if (!ready) {
                slot.complete_pending = 1;
            } else if (slot.joined_reported == 0) {
                slot.joined_reported = 1;
                queue_event(RtEventKind::joined, static_cast<std::uint16_t>(s), 0, 1);
            }
            return;
        }
        case kP2pBroadcastFlag:
            slot.broadcast = payload[4];
            return;
        case kP2pPeerDisconnect: {
            const auto p = parse_p2p_peer_disconnect(payload);
            if (p && *p < slots_.size()) {
                const auto& gone = slots_[*p];
                const std::int32_t c =
                    gone.connection_a >= 0 ? gone.connection_a : gone.connection_b;
                // A slot with no connection is skipped. As lost() empties the slot, a second
                // report of the same departure finds nothing to do and is not passed on again.
                if (c >= 0) {
                    lost(c, LanLeaveReason::closed);
                }
            }
            return;
        }
        case kP2pPeerRecord:
            // Records make this node connect where they say: only the host
            // introduces players, so a record from anyone else is dropped.
            if (slot.state == RtSlotState::host_link) {
                if (const auto record = parse_p2p_peer_record(payload)) {
                    peer_record(s, *record);
                }
            }
            return;
        default:
            return;
    }
}

// Applies one record from the host. While joining, it can move the host to its real slot, tell
// this node its own slot, or describe a player to connect to. Once in the game, each record
// describes a player; a node that is host itself applies none.
void RtEngine::peer_record(int, const RtPeerRecord& record) {
    if (record.slot >= slots_.size()) {
        return;
    }
    const auto r = static_cast<std::size_t>(record.slot);
    const int local = local_slot();
    const RtSlotState own =
        local >= 0 ? slots_[static_cast<std::size_t>(local)].state : RtSlotState::free;
    if (local < 0 || own == RtSlotState::local_joining) {
        // open_join assumed the host in slot 0. The whole slot moves, links and flags included, so
        // slot_of finds the host under its real number from here on.
        if (record.self && r != 0) {
            slots_[r] = slots_[0];
            slots_[0] = RtPeerSlot{};
        } else if (record.you && local < 0) {
            // From here local_slot() is no longer negative, so players described later are dialled
            // with zero_id true, those before with false.
            slots_[r].state = RtSlotState::local_joining;
            local_index_ = static_cast<std::uint16_t>(r);
        } else {
            connect_described(record, local >= 0);
        }
    } else if (own == RtSlotState::local_in_game) {
        connect_described(record, true);
    }
}

// Links this node to a described player. If that player's connection is already parked, it is
// accepted; otherwise both of its addresses are dialled.
void RtEngine::connect_described(const RtPeerRecord& record, bool zero_id) {
    auto& slot = slots_[record.slot];
    for (auto& entry : pending_) {
        if (entry.connection < 0) {
            continue;
        }
        const auto& address = connections_[static_cast<std::size_t>(entry.connection)].address;
        const std::string text = dotted(address.address);
        // Text and port must both match. Address a is tried first, so a record with two equal
        // addresses fills connection_a.
        const bool on_a =
            record.port_a != 0 && text == record.address_a && address.port == record.port_a;
        const bool on_b = !on_a && record.port_b != 0 && text == record.address_b &&
                          address.port == record.port_b;
        if (!on_a && !on_b) {
            continue;
        }
        accept_connection(entry.connection);
        if (on_a) {
            slot.connection_a = entry.connection;
            // The address that was not used is kept in the slot, where record_for picks it up for
            // the side without a connection.
            slot.address = record.address_b;
            slot.port = record.port_b;
        } else {
            slot.connection_b = entry.connection;
            slot.address = record.address_a;
            slot.port = record.port_a;
        }
        slot.state = RtSlotState::assigned;
        entry = Pending{};
        return;
    }
    // An empty, unreadable or refused address leaves the slot as it was. If neither address works,
    // the slot does not become assigned and the join does not wait for it.
    const auto try_connect = [&](const std::string& text, std::uint16_t port, std::int32_t& into) {
        if (text.empty() || port == 0) {
            return;
        }
        const auto address = parse_ipv4(text);
        if (!address) {
            return;
        }
        const std::int32_t c = connect({*address, port}, zero_id);
        if (c >= 0) {
            into = c;
            slot.state = RtSlotState::assigned;
        }
    };
    try_connect(record.address_a, record.port_a, slot.connection_a);
    try_connect(record.address_b, record.port_b, slot.connection_b);
}

// The join is complete once this node knows its slot, no slot is still joining or assigned, and at
// least one peer is connected. It then leaves local_joining, so later polls return early and the
// event comes once per join.
void RtEngine::check_join_complete() {
    int local = -1;
    bool waiting = false;
    std::uint16_t connected = 0;
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        const auto state = slots_[s].state;
        if (state == RtSlotState::local_joining) {
            local = static_cast<int>(s);
        } else if (state == RtSlotState::joining || state == RtSlotState::assigned) {
            waiting = true;
        } else if (is_connected(state)) {
            ++connected;
        }
    }
    if (local < 0 || waiting || connected == 0) {
        return;
    }
    slots_[static_cast<std::size_t>(local)].state = RtSlotState::local_in_game;
    local_index_ = static_cast<std::uint16_t>(local);
    state_ = RtEngineState::joined;
    // The count includes this node: with two connected peers it is 3.
    queue_event(RtEventKind::join_complete, local_index_, static_cast<std::uint16_t>(connected + 1),
                1);
    const auto complete = build_p2p_complete();
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        auto& slot = slots_[s];
        if (!is_connected(slot.state)) {
            continue;
        }
        send_control(static_cast<int>(s), complete);
        // Peers that announced completion early are reported now, after join_complete, so handlers
        // learn of their own join first.
        if (slot.complete_pending != 0 && slot.joined_reported == 0) {
            slot.joined_reported = 1;
            queue_event(RtEventKind::joined, static_cast<std::uint16_t>(s), 0, 1);
        }
    }
}

}  // namespace tovik::lan
