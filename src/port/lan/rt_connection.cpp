// The rt connections of the console game's wire: handshake, send queue with
// retransmission and round-trip estimation, acknowledgements, in-order
// delivery and time-outs.

#include "rt_engine.h"

#include "binary_writer.h"

#include <algorithm>

namespace tovik::lan {
namespace {

// Any fixed non-zero seed: identifiers repeat from run to run unless the
// engine is mixed with its port when opened.
constexpr std::uint64_t kIdentifierSeed = 0x6A09E667F3BCC909ull;
// Cap on the buffer pool; recycle lets buffers beyond it be freed, so a burst does not hold its
// memory for good.
constexpr std::size_t kSpareBufferLimit = 256;

// Signed difference, so the order survives the 32-bit wrap: later(2, 0xFFFFFFFE) computes 4 and is
// true, though 2 is the smaller number. Meaningful while the two numbers lie less than half the
// range apart.
bool later(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(a - b) > 0;
}

// Hands out the counter and steps it past 0 at the wrap: after 0xFFFFFFFF comes 1. Zero is kept
// free because the records use sequence 0 for "none".
std::uint32_t take_sequence(std::uint32_t& counter) {
    const std::uint32_t used = counter;
    counter = used == 0xFFFFFFFFu ? 1 : used + 1;
    return used;
}

bool connection_in(RtConnectionState state, std::initializer_list<RtConnectionState> states) {
    return std::find(states.begin(), states.end(), state) != states.end();
}

}  // namespace

using State = RtConnectionState;

RtEngine::RtEngine(RtConfig config)
    : config_(std::move(config)), id_state_(kIdentifierSeed), receive_buffer_(kRtReceiveBuffer) {}

RtEngine::~RtEngine() {
    close();
}

// Result is non-zero on both paths, since id 0 means "still to be learned" and sequence 0 means
// "none". A configured source that yields 0 is mapped to 1; the built-in xorshift generator takes
// the high half of its product and draws again on 0.
std::uint32_t RtEngine::next_id() {
    if (config_.connection_id_source) {
        const std::uint32_t id = config_.connection_id_source();
        return id == 0 ? 1 : id;
    }
    for (;;) {
        id_state_ ^= id_state_ >> 12;
        id_state_ ^= id_state_ << 25;
        id_state_ ^= id_state_ >> 27;
        const auto high = static_cast<std::uint32_t>((id_state_ * 0x2545F4914F6CDD1Dull) >> 32);
        if (high != 0) {
            return high;
        }
    }
}

// Puts the local port into the upper half of the state, so it has an effect once the socket has
// its port. A configured source is left alone and keeps its own sequence.
void RtEngine::mix_identifiers(std::uint64_t add) {
    if (!config_.connection_id_source) {
        id_state_ ^= (static_cast<std::uint64_t>(local_port()) << 32) + add;
    }
}

// The buffer comes back empty but usually with capacity from earlier use, so filling it need not
// allocate.
std::vector<unsigned char> RtEngine::take_buffer() {
    if (spare_buffers_.empty()) {
        return {};
    }
    auto buffer = std::move(spare_buffers_.back());
    spare_buffers_.pop_back();
    return buffer;
}

void RtEngine::recycle(std::vector<unsigned char>&& buffer) {
    // Moved-from vectors normally have no capacity; pooling them would use up places without
    // saving an allocation.
    if (buffer.capacity() != 0 && spare_buffers_.size() < kSpareBufferLimit) {
        buffer.clear();
        spare_buffers_.push_back(std::move(buffer));
    }
}

// Byte buffers go back to the pool before the entries are destroyed; clearing the queues alone
// would free them.
void RtEngine::empty_queues(RtConnection& c) {
    for (auto& entry : c.send_queue) {
        recycle(std::move(entry.bytes));
    }
    for (auto& entry : c.receive_queue) {
        recycle(std::move(entry.bytes));
    }
    c.send_queue.clear();
    c.receive_queue.clear();
}

// Resets a record to its defaults, state free included, while its index stays valid for reuse. The
// queues are emptied first, so what is moved out and back is storage without entries.
void RtEngine::blank(RtConnection& c) {
    empty_queues(c);
    auto send_queue = std::move(c.send_queue);
    auto receive_queue = std::move(c.receive_queue);
    c = RtConnection{};
    // Keep the queues' storage for the record's next use.
    c.send_queue = std::move(send_queue);
    c.receive_queue = std::move(receive_queue);
}

// Reuses the first free record, else appends one up to kRtMaxConnections; -1 when the table is
// full. The record is still in state free on return, so the caller must set a state before the
// next allocation or the same index is handed out again. Appending can move the vector's storage,
// which invalidates references to other records.
std::int32_t RtEngine::allocate_connection() {
    for (std::size_t i = 0; i < connections_.size(); ++i) {
        if (connections_[i].state == State::free) {
            blank(connections_[i]);
            connections_[i].link = quiet_link_measure();
            return static_cast<std::int32_t>(i);
        }
    }
    if (connections_.size() >= kRtMaxConnections) {
        return -1;
    }
    connections_.emplace_back();
    connections_.back().link = quiet_link_measure();
    return static_cast<std::int32_t>(connections_.size() - 1);
}

// Encodes the datagram and appends it; nothing is sent until pump runs. The reliable counter wins
// when both bits are set, so control flags 7 draw from next_reliable. Without either bit the
// sequence is 0.
void RtEngine::queue_datagram(RtConnection& c, std::uint8_t flags,
                              std::span<const unsigned char> payload) {
    std::uint32_t sequence = 0;
    if ((flags & kRtReliable) != 0) {
        sequence = take_sequence(c.next_reliable);
    } else if ((flags & kRtSequenced) != 0) {
        sequence = take_sequence(c.next_sequenced);
    }
    RtQueuedDatagram entry;
    entry.bytes = take_buffer();
    write_rt_datagram(entry.bytes, {flags, config_.channel, c.connection_id, sequence}, payload);
    // One round trip is measured at a time, on a reliable datagram with payload. Connects and
    // disconnects carry none and are left out of the estimate.
    if (c.probe_sequence == 0 && (flags & kRtReliable) != 0 && !payload.empty()) {
        c.probe_sequence = sequence;
    }
    entry.flags = flags;
    entry.sequence = sequence;
    entry.payload_length = static_cast<std::uint16_t>(payload.size());
    c.send_queue.push_back(std::move(entry));
}

// The tap sees the datagram even when no socket is open. The result of send_to is ignored: a
// failed send of a reliable entry is made up for by the resend in pump.
void RtEngine::send_now(const LanAddress& to, std::span<const unsigned char> datagram) {
    if (config_.datagram_tap) {
        config_.datagram_tap(1, to, datagram);
    }
    if (socket_) {
        socket_->send_to(to, datagram);
    }
}

// Header-only datagram with sequence 0, sent at once and not queued, so it is neither acknowledged
// nor resent.
void RtEngine::send_bare(const RtConnection& c, std::uint8_t flags, std::uint32_t connection_id) {
    write_rt_datagram(scratch_, {flags, config_.channel, connection_id, 0}, {});
    send_now(c.address, scratch_);
}

// Takes an address instead of a record, so that a datagram matching no connection can be answered
// too.
void RtEngine::send_reset(const LanAddress& to, std::uint32_t connection_id) {
    write_rt_datagram(scratch_, {kRtReset, config_.channel, connection_id, 0}, {});
    send_now(to, scratch_);
}

// The payload echoes the flags and the sequence, low byte first: 0x01020304 goes out as 04 03 02
// 01. The echoed flags matter because receive_ack compares them as well. The ack's own header has
// neither the reliable nor the connect bit, so an ack is not itself acknowledged.
void RtEngine::send_ack(RtConnection& c, std::uint8_t flags, std::uint32_t sequence) {
    unsigned char body[kRtAckPayloadSize] = {
        flags, static_cast<unsigned char>(sequence), static_cast<unsigned char>(sequence >> 8),
        static_cast<unsigned char>(sequence >> 16), static_cast<unsigned char>(sequence >> 24)};
    write_rt_datagram(scratch_, {kRtAckFlag, config_.channel, c.connection_id, 0}, body);
    send_now(c.address, scratch_);
    // An ack counts as traffic and postpones the next heartbeat.
    c.last_send = now();
}

// Starts the handshake by queueing a reliable connect without payload; pump sends it. Returns the
// record's index, or -1 when the table is full or the target is this node's own port at address 0
// or 127.0.0.1.
std::int32_t RtEngine::connect(const LanAddress& target, bool zero_id) {
    const std::uint16_t own_port = local_port();
    if (target.port == own_port && (target.address == 0 || target.address == 0x7F000001u)) {
        return -1;
    }
    const std::int32_t index = allocate_connection();
    if (index < 0) {
        return -1;
    }
    const std::uint64_t t = now();
    auto& c = connections_[static_cast<std::size_t>(index)];
    c.state = State::connecting;
    c.connection_id = next_id();
    c.next_sequenced = next_id();
    c.next_reliable = next_id();
    c.address = target;
    c.last_receive = c.last_send = c.state_since = t;
    c.rto = config_.initial_rto_ms;
    queue_datagram(c, kRtConnectData | kRtReliable, {});
    if (zero_id) {
        // The connect is already encoded, so the id must be cleared both in the record and in
        // bytes 4 to 7 of the datagram. With id 0 the second pass of match_connection can find the
        // record, and the peer's connect then supplies the id.
        c.connection_id = 0;
        std::fill_n(c.send_queue.back().bytes.begin() + 4, 4, 0);
    }
    return index;
}

// Answers an offer with a connect of our own; in other states the call does nothing. The peer's
// ack of that connect moves the record to acknowledged, and tick then makes it established.
void RtEngine::accept_connection(std::int32_t record) {
    auto& c = connections_[static_cast<std::size_t>(record)];
    if (c.state != State::offered) {
        return;
    }
    c.state = State::accepting;
    c.state_since = now();
    queue_datagram(c, kRtConnectData | kRtReliable, {});
}

void RtEngine::refuse_connection(std::int32_t record) {
    auto& c = connections_[static_cast<std::size_t>(record)];
    if (c.state != State::offered) {
        return;
    }
    // The record lingers instead of being freed, so a repeated connect from this peer matches it
    // and gets another reset rather than becoming a fresh offer.
    c.state = State::closing;
    c.state_since = now();
    send_reset(c.address, c.connection_id);
}

// An open connection says goodbye with a reliable disconnect and reaches closing when that is
// acknowledged, or by way of timed_out when it is not. Other live states go to closing without a
// word to the peer; on a record already closing this restarts the linger.
void RtEngine::close_connection(std::int32_t record) {
    auto& c = connections_[static_cast<std::size_t>(record)];
    switch (c.state) {
        case State::free:
            return;
        case State::established:
        case State::peer_closed:
            c.state = State::disconnecting;
            c.state_since = now();
            queue_datagram(c, kRtDisconnect | kRtReliable, {});
            return;
        default:
            c.state = State::closing;
            c.state_since = now();
            return;
    }
}

// True means the payload was queued and pumped once, not that it arrived. False for a bad index, a
// connection not yet or no longer established, and an empty or oversized payload.
bool RtEngine::send_on(std::int32_t record, std::uint8_t send_flags,
                       std::span<const unsigned char> payload) {
    if (record < 0 || static_cast<std::size_t>(record) >= connections_.size()) {
        return false;
    }
    auto& c = connections_[static_cast<std::size_t>(record)];
    if (c.state != State::established || payload.empty() || payload.size() > kRtMaxPayload) {
        return false;
    }
    // The mask keeps the three delivery bits, so a caller cannot set reset, disconnect or ack:
    // flags 7 become 0x47, and 0x0F becomes 0x47 as well.
    queue_datagram(c, static_cast<std::uint8_t>(kRtConnectData | (send_flags & 7)), payload);
    pump(record, now());
    return true;
}

// Sends new entries and resends reliable ones whose wait is over, then adds a heartbeat if the
// connection has been quiet too long. Reliable entries stay queued until receive_ack removes them.
void RtEngine::pump(std::int32_t record, std::uint64_t now) {
    auto& c = connections_[static_cast<std::size_t>(record)];
    if (c.state == State::free) {
        return;
    }
    for (auto it = c.send_queue.begin(); it != c.send_queue.end();) {
        auto& entry = *it;
        // The wait grows with the number of tries. With an rto of 1000 the first resend comes
        // after more than 2000 ms, because tries is 2 after the first send, and the next after
        // more than another 3000 ms.
        if (entry.tries > 0 && !(entry.tries * c.rto < now - entry.last_send)) {
            ++it;
            continue;
        }
        send_now(c.address, entry.bytes);
        const bool reliable = (entry.flags & kRtReliable) != 0;
        if (reliable && c.probe_sequence != 0 && entry.sequence == c.probe_sequence) {
            // After a resend an ack could belong to either copy, so the measurement is abandoned
            // and a later payload becomes the probe.
            if (entry.tries > 0) {
                c.probe_sequence = 0;
            } else {
                c.probe_sent_at = now;
            }
        }
        c.last_send = now;
        if (reliable) {
            c.link.sent(entry.tries > 0);
            // Jumps from 0 to 2, so the first resend waits for two time-outs and not one.
            entry.tries = entry.tries == 0 ? 2 : entry.tries + 1;
            entry.last_send = now;
            ++it;
        } else {
            // Unreliable entries get a single send. The bytes are recycled before the erase, after
            // which entry refers to nothing.
            recycle(std::move(entry.bytes));
            it = c.send_queue.erase(it);
        }
    }
    // Flags 0 and sequence 0 are the form handle_datagram accepts as a sign of life. With the
    // defaults a heartbeat goes out after 5 s of quiet against a time-out of 30 s, so losing a few
    // does no harm.
    if (c.state == State::established && now - c.last_send > config_.heartbeat_ms) {
        send_bare(c, 0, c.connection_id);
        c.last_send = now;
    }
}

// An exact match of address and id wins. Failing that, a record still in its handshake is accepted
// if either side's id is 0, searching from the highest index down. Returns -1 when neither pass
// finds one.
std::int32_t RtEngine::match_connection(const LanAddress& from, std::uint32_t id) const {
    for (std::size_t i = 0; i < connections_.size(); ++i) {
        const auto& c = connections_[i];
        if (c.state != State::free && c.address == from && c.connection_id == id) {
            return static_cast<std::int32_t>(i);
        }
    }
    for (std::size_t i = connections_.size(); i-- > 0;) {
        const auto& c = connections_[i];
        if (c.address == from && (c.state == State::accepting || c.state == State::connecting) &&
            (c.connection_id == 0 || id == 0)) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

// Tells fresh datagrams from repeats and late arrivals. Reliable ones are old if at or behind the
// last one delivered, or if already waiting in the queue; sequenced ones are old if at or behind
// the newest received. Datagrams with neither bit count as new.
bool RtEngine::is_new(RtConnection& c, std::uint8_t flags, std::uint32_t sequence) const {
    if ((flags & kRtReliable) != 0) {
        if (c.last_reliable_in != 0 &&
            static_cast<std::int32_t>(c.last_reliable_in - sequence) >= 0) {
            return false;
        }
        return std::none_of(c.receive_queue.begin(), c.receive_queue.end(), [&](const auto& e) {
            return (e.flags & kRtReliable) != 0 && e.sequence == sequence;
        });
    }
    if ((flags & kRtSequenced) != 0) {
        if (static_cast<std::int32_t>(c.last_sequenced_in - sequence) >= 0) {
            // Counters start at an arbitrary id, so the first sequence can lie in the upper half.
            // With last_sequenced_in still 0 and sequence 0x90000000 the difference is 0x70000000,
            // which looks old; this case accepts it and moves the mark.
            if (c.last_sequenced_in < 0x7FFFFFFFu && (sequence & 0x80000000u) != 0) {
                c.last_sequenced_in = sequence;
                return true;
            }
            return false;
        }
    }
    return true;
}

// Feeds the round-trip estimate if the ack is for the probe, then drops the acknowledged entry
// from the send queue and advances the handshake if the entry was a connect or disconnect.
void RtEngine::receive_ack(RtConnection& c, std::span<const unsigned char> payload,
                           std::uint64_t now) {
    const auto ack = parse_ack_payload(payload);
    if (!ack) {
        return;
    }
    if ((ack->flags & kRtReliable) != 0 && c.probe_sequence != 0 &&
        c.probe_sequence == ack->sequence) {
        const auto sample = static_cast<std::uint32_t>(now - c.probe_sent_at);
        c.link.acknowledged(sample);
        // A first sample of 100 ms gives srtt 100, rttvar 50 and an rto of 150. If 180 follows,
        // delta is 80, rttvar becomes (150 + 80) >> 2 = 57, srtt (180 + 700) >> 3 = 110 and the
        // rto 167. Delta must be taken before srtt is updated.
        if (!c.rtt_sampled) {
            c.srtt = sample;
            c.rttvar = sample >> 1;
            c.rtt_sampled = true;
        } else {
            const std::uint32_t delta = c.srtt > sample ? c.srtt - sample : sample - c.srtt;
            c.rttvar = (3 * c.rttvar + delta) >> 2;
            c.srtt = (sample + 7 * c.srtt) >> 3;
        }
        // The floor of 1 keeps the rto above srtt when the samples do not vary. The cap applies to
        // measured values; until the first sample initial_rto_ms holds, which may be larger.
        c.rto =
            std::min<std::uint64_t>(config_.max_rto_ms, static_cast<std::uint64_t>(c.srtt) +
                                                            std::max<std::uint32_t>(c.rttvar, 1));
        c.probe_sequence = 0;
    }
    const auto it = std::find_if(c.send_queue.begin(), c.send_queue.end(), [&](const auto& e) {
        return e.flags == ack->flags && e.sequence == ack->sequence;
    });
    // A repeated ack finds its entry gone and ends here, without counting as a sign of life.
    if (it == c.send_queue.end()) {
        return;
    }
    // Without payload the entry is a handshake step. The state is only marked here; tick reports
    // the new connection to the mesh.
    if (it->payload_length == 0) {
        if ((it->flags & kRtConnectData) != 0) {
            c.state = State::acknowledged;
        } else if ((it->flags & kRtDisconnect) != 0) {
            c.state = State::closing;
            c.state_since = now;
        }
    }
    recycle(std::move(it->bytes));
    c.send_queue.erase(it);
    c.last_receive = now;
    c.link.heard(now);
}

// Liveness is refreshed before the duplicate check, so even repeats keep the connection from
// timing out.
void RtEngine::receive_data(RtConnection& c, const RtHeaderView& header, std::uint64_t now) {
    c.last_receive = now;
    c.link.heard(now);
    const bool reliable = (header.flags & kRtReliable) != 0;
    if (!is_new(c, header.flags, header.sequence)) {
        // The sender repeats a reliable payload when our ack was lost, so it is acknowledged
        // again; otherwise it would go on resending. Late sequenced payloads are dropped without
        // an answer.
        if (reliable) {
            send_ack(c, header.flags, header.sequence);
        }
        return;
    }
    // A peer must not make the queue grow without bound: reliable payloads
    // too far ahead of the next one expected are dropped unacknowledged (the
    // sender resends them), and nothing more is held once the queue is full.
    if (c.receive_queue.size() >= kRtReceiveQueueLimit ||
        (reliable && c.last_reliable_in != 0 &&
         header.sequence - (c.last_reliable_in + 1) >= kRtReceiveWindow)) {
        // With last_reliable_in 100 the next expected is 101: sequence 1124 is 1023 ahead and
        // held, 1125 is 1024 ahead and dropped.
        return;
    }
    RtReceivedPayload entry{header.flags, header.sequence, take_buffer()};
    entry.bytes.assign(header.payload.begin(), header.payload.end());
    if (!reliable) {
        // The mark moves on arrival, not on delivery, so an older sequenced payload arriving
        // afterwards is dropped even while this one still waits.
        if ((header.flags & kRtSequenced) != 0) {
            c.last_sequenced_in = header.sequence;
        }
        c.receive_queue.push_back(std::move(entry));
        return;
    }
    // Goes in front of the first later reliable payload from the same half of the sequence range,
    // else at the end. This order decides which payload is taken first while last_reliable_in is
    // 0; after that next_delivery looks for the exact successor.
    const bool high = header.sequence > 0x7FFFFFFFu;
    const auto at =
        std::find_if(c.receive_queue.begin(), c.receive_queue.end(), [&](const auto& e) {
            return (e.flags & kRtReliable) != 0 && later(e.sequence, header.sequence) &&
                   (e.sequence > 0x7FFFFFFFu) == high;
        });
    c.receive_queue.insert(at, std::move(entry));
    // Sent once the payload is held: the ack promises storage, not delivery, since earlier
    // payloads may still be missing.
    send_ack(c, header.flags, header.sequence);
}

// Takes the first entry that is unreliable or the direct successor of the last reliable one. With
// 10 delivered and 12 and 13 waiting, both stay until 11 arrives, while unreliable payloads pass
// them. The record index is not checked.
bool RtEngine::next_delivery(std::int32_t record, std::vector<unsigned char>& out) {
    auto& c = connections_[static_cast<std::size_t>(record)];
    const auto it =
        std::find_if(c.receive_queue.begin(), c.receive_queue.end(), [&](const auto& e) {
            return (e.flags & kRtReliable) == 0 || c.last_reliable_in == 0 ||
                   e.sequence == c.last_reliable_in + 1;
        });
    if (it == c.receive_queue.end()) {
        return false;
    }
    if ((it->flags & kRtReliable) != 0) {
        // The sender follows 0xFFFFFFFF with 1, so storing 0 makes the successor 1; storing the
        // number itself would make it wait for 0, which take_sequence skips.
        c.last_reliable_in = it->sequence == 0xFFFFFFFFu ? 0 : it->sequence;
    }
    // The caller's previous buffer returns to the pool in exchange for the delivered one, so a
    // delivery loop keeps using the same memory.
    recycle(std::move(out));
    out = std::move(it->bytes);
    c.receive_queue.erase(it);
    return true;
}

// Sorts a datagram by whether it matches a record, then by payload, then by flags. State changes
// are recorded here and told to the mesh by the next tick. Anything that does not parse or has a
// trailer is dropped.
void RtEngine::handle_datagram(const LanAddress& from, std::span<const unsigned char> bytes,
                               std::uint64_t now) {
    const auto header = parse_rt_header(bytes);
    if (!header || header->trailer) {
        return;
    }
    const bool has_payload = !header->payload.empty();
    const std::uint8_t flags = header->flags;
    const std::int32_t index = match_connection(from, header->connection);
    if (index < 0) {
        if (has_payload) {
            return;
        }
        if ((flags & kRtConnectData) == 0) {
            // A plain reset for an unknown connection gets no reply; otherwise two nodes without a
            // matching record would answer each other's resets forever.
            if ((flags & kRtReset) != 0 && (flags & kRtDisconnect) == 0) {
                return;
            }
            // Tells the sender that its connection does not exist here, for example when it still
            // sends heartbeats on one this node has freed.
            send_reset(from, header->connection);
            return;
        }
        // A new record takes its id from the connect, so one without an id can only meet a
        // handshake this node already has under way.
        if (header->connection == 0) {
            return;
        }
        const std::int32_t record = allocate_connection();
        if (record < 0) {
            return;
        }
        auto& c = connections_[static_cast<std::size_t>(record)];
        c.connection_id = header->connection;
        c.next_sequenced = next_id();
        c.next_reliable = next_id();
        c.address = from;
        // The peer's connect used up a reliable sequence number, so its first payload is expected
        // right after it: a connect with 500 makes 501 the next.
        c.last_reliable_in = header->sequence;
        c.last_receive = c.last_send = c.state_since = now;
        c.rto = config_.initial_rto_ms;
        c.state = State::offered;
        // No ack yet: the peer keeps resending its connect until the mesh has accepted or refused
        // the offer in tick.
        return;
    }
    auto& c = connections_[static_cast<std::size_t>(index)];
    if (has_payload) {
        if ((flags & kRtAckFlag) != 0) {
            receive_ack(c, header->payload, now);
        }
        if ((flags & kRtConnectData) != 0) {
            receive_data(c, *header, now);
        }
        return;
    }
    if ((flags & kRtConnectData) == 0) {
        if ((flags & kRtReset) != 0) {
            // A closing record ignores the reset, since its loss has already been dealt with and a
            // return to reset would report it again.
            if (c.state != State::closing) {
                empty_queues(c);
                c.state = State::reset;
            }
            return;
        }
        // Heartbeat: counts only on an established connection with matching channel and id, and
        // does nothing but refresh the time of last contact.
        if (flags == 0) {
            if (header->channel == config_.channel && header->connection == c.connection_id &&
                header->sequence == 0 && c.state == State::established) {
                c.last_receive = now;
                c.link.heard(now);
            }
            return;
        }
        if ((flags & kRtDisconnect) != 0) {
            if (is_new(c, flags, header->sequence)) {
                if ((flags & kRtReliable) != 0) {
                    c.last_reliable_in = header->sequence;
                }
                // An open connection ends as peer_closed. If both sides disconnect at once the
                // state stays as it is and the peer just gets its ack. In the remaining states the
                // handshake is cut off with a reset, and no ack follows.
                if (c.state == State::established) {
                    c.state = State::peer_closed;
                } else if (c.state != State::disconnecting && c.state != State::closing) {
                    c.state = State::reset;
                    send_reset(c.address, c.connection_id);
                    return;
                }
            }
            // Also reached for a repeated disconnect, whose earlier ack may have been lost.
            send_ack(c, flags, header->sequence);
        }
        return;
    }
    // A connect.
    if (header->sequence == 0) {
        // Sequence 0 stands for "none" in last_reliable_in, so it could not serve as the starting
        // point for the payloads that follow.
        return;
    }
    // A record waiting for its id adopts the peer's here, along with the peer's starting sequence.
    if (c.connection_id == 0 && (c.state == State::accepting || c.state == State::connecting)) {
        c.connection_id = header->connection;
        c.last_reliable_in = header->sequence;
        if (c.send_queue.empty()) {
            c.state = State::refused;
            send_reset(c.address, c.connection_id);
            return;
        }
        // The queued connect was encoded with id 0; rewriting bytes 4 to 7 makes later resends
        // carry the learned id.
        auto& front = c.send_queue.front().bytes;
        put_u32_at(front, 4, c.connection_id);
    }
    // Still undecided, so the connect is left unacknowledged and the peer will repeat it.
    if (c.state == State::offered) {
        return;
    }
    if (!connection_in(c.state, {State::accepting, State::connecting, State::acknowledged,
                                 State::established})) {
        c.state = State::reset;
        send_reset(c.address, c.connection_id);
        return;
    }
    // When this node connected with an id of its own, the peer's answering connect is the first to
    // show where its reliable numbering starts. A repeat leaves the mark alone, so payloads
    // delivered since are not expected again.
    if (c.last_reliable_in == 0) {
        c.last_reliable_in = header->sequence;
    }
    // This ack is what completes the peer's side; our own record advances when the peer
    // acknowledges our connect.
    send_ack(c, flags, header->sequence);
}

// Moves time-driven states on and tells the mesh about offers, new connections and losses, which
// the receive path has only marked in the record.
void RtEngine::tick(std::uint64_t now) {
    // The mesh may add records while this runs; index, never hold references.
    for (std::size_t i = 0; i < connections_.size(); ++i) {
        const auto record = static_cast<std::int32_t>(i);
        auto& c = connections_[i];
        switch (c.state) {
            case State::reset:
            case State::timed_out:
            case State::peer_closed:
            case State::refused: {
                const bool timeout = c.state == State::timed_out;
                // State is set before the mesh is called, so a loss is reported once. The call may
                // also grow connections_ and leave c dangling, so c is not used afterwards; the
                // time-out is remembered beforehand because the state is overwritten.
                c.state = State::closing;
                c.state_since = now;
                if (timeout) {
                    timed_out(record);
                } else {
                    lost(record, LanLeaveReason::closed);
                }
                break;
            }
            case State::closing:
                // For this long late datagrams still match the record instead of being treated as
                // unknown; then the index becomes available again.
                if (now - c.state_since > kRtClosingLingerMs) {
                    blank(c);
                }
                break;
            case State::disconnecting:
                // The peer did not acknowledge our disconnect in time. The next tick reports the
                // time-out and starts the linger.
                if (now - c.state_since > config_.timeout_ms) {
                    c.state = State::timed_out;
                }
                break;
            case State::offered:
                // Repeated on each tick while the record stays offered, so the mesh may put off
                // its decision.
                offered(record, now);
                break;
            case State::accepting:
            case State::connecting:
            case State::established:
                // Covers a handshake that gets no answer as well as an open connection gone
                // silent.
                if (now - c.last_receive > config_.timeout_ms) {
                    c.state = State::timed_out;
                }
                break;
            case State::acknowledged:
                // Must come before the call: send_on refuses records that are not established, so
                // the mesh could not send on the new connection from within it.
                c.state = State::established;
                established(record);
                break;
            case State::free:
                break;
        }
    }
}

}  // namespace tovik::lan
