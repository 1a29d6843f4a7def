/*
 * Links a host at index 0 with up to three joiners over one datagram socket; joiners talk to the
 * host alone, which relays data between them. A joiner sends a request, answers the host's
 * challenge and is then accepted or refused. After that `poll` drives everything on one clock
 * reading: it reads the waiting datagrams, services each link's resends, keep-alives and
 * time-outs, and last hands the queued events to the handlers. Reliable frames stay in the
 * sender's `pending` until acknowledged and in the receiver's `held` until their turn; unreliable
 * ones are dropped when older than the last from their source. Call `host` or `join` before
 * `send`, and keep polling.
 */
#include "lan_transport.h"

#include "host_slot.h"
#include "lan_wire.h"

#include <algorithm>
#include <random>
#include <utility>

namespace tovik::lan {

namespace {

// `receive_from` cuts a longer datagram to this size, so the rest of it does not reach
// `parse_frame`.
constexpr std::size_t kReceiveBuffer = 2048;
// Reliable frames this far ahead of the expected one are dropped, which
// bounds what a link holds.
constexpr auto kHeldWindow = static_cast<std::int32_t>(kLanHeldWindow);
// `attempts` keeps growing while a frame goes unanswered; without this cap the shift in
// `send_pending` could reach the width of its type, which is undefined.
constexpr std::uint32_t kMaxBackoffShift = 20;

// Keeps order across the 32-bit wrap: 1 against 0xFFFFFFFF gives 2, so 1 counts as later.
std::int32_t signed_difference(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(a - b);
}

// Stands in when the configuration has no `challenge_source`. Each random word fills four bytes,
// low byte first, so the challenge's size must be a multiple of four or the inner loop writes past
// its end.
LanChallenge random_challenge() {
    std::random_device source;
    LanChallenge challenge{};
    for (std::size_t i = 0; i < challenge.size(); i += 4) {
        const std::uint32_t word = source();
        for (std::size_t b = 0; b < 4; ++b)
            challenge[i + b] = static_cast<unsigned char>(word >> (8 * b));
    }
    return challenge;
}

}  // namespace

LanTransport::LanTransport(LanTransportConfig config) : config_(std::move(config)) {
    // The count includes the host, so 1 leaves no place for a joiner. The upper limit matches the
    // four slots of the per-peer arrays.
    config_.max_peers = std::clamp<std::uint16_t>(config_.max_peers, 1, 4);
}

LanTransport::~LanTransport() {
    close();
}

std::uint16_t LanTransport::local_port() const {
    return socket_ ? socket_->local_port() : 0;
}

std::vector<std::uint16_t> LanTransport::connected_peers() const {
    std::vector<std::uint16_t> peers;
    // Both sides leave themselves out; on a joiner the list includes the host as 0.
    for (std::uint16_t i = 0; i < 4; ++i) {
        if (connected_[i] && i != local_index_) {
            peers.push_back(i);
        }
    }
    return peers;
}

std::string LanTransport::peer_name(std::uint16_t index) const {
    return index < 4 && connected_[index] ? names_[index] : std::string();
}

std::optional<LanLinkSample> LanTransport::link_sample(std::uint16_t peer) const {
    if (peer >= 4 || peer == local_index_ || !connected_[peer]) return std::nullopt;
    // A joiner has one link, kept in slot 0, and what other joiners send comes over it, so asking
    // about any of them gives the sample of the link to the host.
    const std::unique_ptr<LanPeer>& link = is_host() ? peers_[peer] : peers_[0];
    if (!link || !link->accepted) return std::nullopt;
    return link->link.sample();
}

// Ends the previous session first, which tells its peers goodbye. Events and refusal details are
// cleared here because `shut_down` leaves them alone for the caller to read after a session has
// ended.
bool LanTransport::start() {
    close();
    events_.clear();
    refusal_reason_ = 0;
    refusal_text_.clear();
    socket_ = host_slot(config_.socket_factory, "LanTransportConfig", "socket_factory")();
    return socket_ != nullptr;
}

bool LanTransport::host(std::uint16_t port) {
    if (!start() || !socket_->open(port, {})) {
        // The state is already closed, since `start` went through `close`, so a failed open needs
        // no more than the socket's release.
        socket_.reset();
        return false;
    }
    state_ = LanTransportState::hosting;
    // The host occupies index 0 without a `LanPeer`: `peers_[0]` stays empty on this side, while
    // on a joiner it is the link to the host.
    local_index_ = 0;
    connected_[0] = true;
    names_[0] = config_.name;
    session_id_ = config_.session_id;
    return true;
}

bool LanTransport::join(const LanAddress& host) {
    if (!start() || !socket_->open(0, {})) {
        socket_.reset();
        return false;
    }
    state_ = LanTransportState::joining;
    const std::uint64_t now = host_slot(config_.clock, "LanTransportConfig", "clock")();
    auto slot = std::make_unique<LanPeer>();
    // `handle_datagram` finds a link by address and port, so a reply sent from any other endpoint
    // than this one is ignored.
    slot->address = host;
    slot->index = 0;
    slot->join_started = now;
    slot->last_receive = now;
    // The join request carries the same number, and the host sets its `expected` from it; if the
    // two differed, the first reliable frame would not be the one the host waits for.
    slot->next_reliable = config_.initial_sequence;
    peers_[0] = std::move(slot);
    challenge_.reset();
    send_join(*peers_[0], now);
    return true;
}

// `send_join` picks the frame kind by the same test of `challenge_`, so kind and body agree. With
// `join_data_for` set, the join data is computed from the challenge on each send; otherwise the
// fixed `join_data` goes out.
std::vector<unsigned char> LanTransport::join_request_body() const {
    // Before the host's challenge the request only asks for one: the join
    // data (a password's digest among it) waits for the answer.
    if (!challenge_) {
        return write_join_request(
            {config_.version, config_.build, config_.name, config_.initial_sequence, {}});
    }
    return write_join_answer(*challenge_,
                             {config_.version, config_.build, config_.name,
                              config_.initial_sequence,
                              config_.join_data_for ? config_.join_data_for(*challenge_)
                                                    : config_.join_data});
}

void LanTransport::send_join(LanPeer& host, std::uint64_t now) {
    const auto kind = challenge_ ? LanFrameKind::join_answer : LanFrameKind::join_request;
    send_control(host, static_cast<std::uint8_t>(kind), 0, join_request_body(), now);
}

void LanTransport::close() {
    if (socket_) {
        // The clock is read only when a peer is there to be told: a host
        // without joiners closes (and is destroyed) without one.
        std::optional<std::uint64_t> now;
        const unsigned char leave[1] = {1};
        for (auto& peer : peers_) {
            if (peer) {
                if (!now) {
                    now = host_slot(config_.clock, "LanTransportConfig", "clock")();
                }
                // No resend can follow once the socket is closed, so three copies raise the chance
                // that one arrives. Extra ones do no harm: the host has no slot for that address
                // after the first, and a joiner has shut its socket.
                for (int i = 0; i < 3; ++i) {
                    send_control(*peer, static_cast<std::uint8_t>(LanFrameKind::leave), 0, leave,
                                 *now);
                }
            }
        }
    }
    // Comes after the notices, which need the socket and the peers' addresses.
    shut_down();
    state_ = LanTransportState::closed;
}

// Ends the session without telling anyone. `state_`, `events_` and the refusal fields are left as
// they are: `lose_host` queues its events before calling this and `poll` still has to deliver
// them. Every `LanPeer` is destroyed, so a caller's reference to one is dead afterwards.
void LanTransport::shut_down() {
    if (socket_) {
        socket_->close();
        socket_.reset();
    }
    for (auto& peer : peers_) {
        peer.reset();
    }
    connected_.fill(false);
    for (std::string& name : names_) {
        name.clear();
    }
    next_data_sequence_ = 1;
    sources_.fill({});
    challenges_.clear();
    challenge_.reset();
    local_index_ = 0;
    clock_offset_ = 0;
    session_id_ = 0;
}

// Checks state, size and recipient in that order, then passes the payload to `fan_out`. An ok
// result says nothing about arrival: a reliable frame is merely queued, an unreliable one was
// taken by the socket for at least one recipient.
std::uint32_t LanTransport::send(std::uint16_t peer, std::span<const unsigned char> payload,
                                 std::uint8_t flags) {
    if (state_ != LanTransportState::hosting && state_ != LanTransportState::joined) {
        return static_cast<std::uint32_t>(LanSendResult::wrong_state);
    }
    if (payload.size() > kLanMaxPayload) {
        return static_cast<std::uint32_t>(LanSendResult::too_large);
    }
    // A joiner may name the host without knowing its index; the host cannot address itself this
    // way.
    if (peer == kLanHostPeer) {
        if (is_host()) {
            return static_cast<std::uint32_t>(LanSendResult::bad_peer);
        }
    } else if (peer != kLanEveryPeer && (peer >= 4 || peer == local_index_ || !connected_[peer])) {
        return static_cast<std::uint32_t>(LanSendResult::bad_peer);
    }
    // Only the low three bits are the caller's to set. None of them set turns into 1, so flags of
    // 0 or 8 both go out as 1.
    std::uint8_t effective = flags & 7;
    if (effective == 0) {
        effective = 1;
    }
    const bool reliable = (effective & kLanFrameReliable) != 0;
    // A reliable frame gets its number from each link's own count in `queue_reliable`. Unreliable
    // frames share one count over all recipients, so a receiver may see gaps, which matter little
    // as it tests just for newer.
    const std::uint32_t sequence = reliable ? 0 : next_data_sequence_++;
    const LanFanOut out = fan_out(static_cast<std::uint8_t>(local_index_), peer, effective, sequence,
                                  payload, host_slot(config_.clock, "LanTransportConfig", "clock")());
    // An unreliable frame the socket refused for every recipient went
    // nowhere and nothing will send it again: the caller hears so, as for a
    // link that is not up, and may try once more. A reliable one stays
    // queued and is resent like a lost one.
    if (out.recipients != 0 && out.taken == 0) {
        return static_cast<std::uint32_t>(LanSendResult::wrong_state);
    }
    // Nobody to send to also ends here: a host without joiners that sends to everyone gets ok.
    return static_cast<std::uint32_t>(LanSendResult::ok);
}

// On the host this picks the connected joiners that match `target`, leaving out the frame's
// source: data from joiner 2 for everyone goes to 1 and 3. A joiner sends its own frames to the
// host whatever the target, and the header keeps the target so that the host can relay. An
// unreliable frame keeps the sequence of its first sender, because receivers compare it per
// source.
LanFanOut LanTransport::fan_out(std::uint8_t source, std::uint16_t target, std::uint8_t flags,
                                std::uint32_t sequence, std::span<const unsigned char> payload,
                                std::uint64_t now) {
    LanFanOut out;
    std::array<std::uint16_t, 4> recipients{};
    std::size_t count = 0;
    if (is_host()) {
        for (std::uint16_t i = 0; i < 4; ++i) {
            if (connected_[i] && i != local_index_ && i != source &&
                (target == kLanEveryPeer || target == i)) {
                recipients[count++] = i;
            }
        }
    } else if (source == local_index_) {
        recipients[count++] = 0;
    }
    for (std::size_t k = 0; k < count; ++k) {
        LanPeer* peer = peers_[recipients[k]].get();
        // A link without an acceptance does not count as a recipient, so it cannot turn the result
        // of `send` into a failure.
        if (peer == nullptr || !peer->accepted) {
            continue;
        }
        ++out.recipients;
        if ((flags & kLanFrameReliable) != 0) {
            queue_reliable(*peer, static_cast<std::uint8_t>(LanFrameKind::data),
                           flags | kLanFrameReliable, target, source, payload, now);
            // Counts even if the socket refused the first try, since the queued copy is sent again
            // by `service`.
            ++out.taken;
        } else if (transmit(*peer,
                            static_cast<std::uint8_t>((flags & kLanFrameClassBits) | kLanFrameData),
                            static_cast<std::uint8_t>(LanFrameKind::data), target, source, sequence,
                            payload, now)) {
            ++out.taken;
        }
    }
    return out;
}

// Bit k stands for sequence `expected` + k. With 10 expected and 12 and 14 held, bits 2 and 4 are
// set, giving 20, beside an `ack` of 9.
std::uint32_t LanTransport::ack_bits(const LanPeer& peer) const {
    std::uint32_t bits = 0;
    for (const auto& [sequence, frame] : peer.held) {
        const std::uint32_t k = sequence - peer.expected;
        // The unsigned difference works across the wrap. A held frame 32 or more ahead goes
        // unreported until `expected` moves closer.
        if (k < 32) {
            bits |= 1u << k;
        }
    }
    return bits;
}

// Every frame on a link goes through here and carries that link's newest acknowledgement, whatever
// its kind. `payload` must not be a view into `scratch_`, which is cleared before the frame is
// written.
bool LanTransport::transmit(LanPeer& peer, std::uint8_t flags, std::uint8_t kind,
                            std::uint16_t target, std::uint8_t source, std::uint32_t sequence,
                            std::span<const unsigned char> payload, std::uint64_t now) {
    LanFrameHeader header;
    header.flags = flags;
    header.kind = kind;
    header.target = target;
    header.source = source;
    header.sequence = sequence;
    // The last sequence received with none missing before it.
    header.ack = peer.expected - 1;
    header.ack_bits = ack_bits(peer);
    scratch_.clear();
    write_frame(scratch_, header, payload);
    // A datagram the socket refused did not carry the link's acknowledgement
    // nor keep it alive: the next service sends them again.
    if (!socket_ || !socket_->send_to(peer.address, scratch_)) {
        return false;
    }
    peer.last_send = now;
    // The frame just sent carried the acknowledgement, so `service` need not send a keep-alive for
    // it.
    peer.ack_pending = false;
    return true;
}

// Sends once, with sequence 0 and no place in `pending`, so a lost control frame is not resent
// from here. Joins are repeated by `service`, an accept when the joiner asks again, and
// keep-alives by their interval.
void LanTransport::send_control(LanPeer& peer, std::uint8_t kind, std::uint8_t flags,
                                std::span<const unsigned char> body, std::uint64_t now) {
    // Before acceptance a joiner has no index of its own, so it addresses the host by the special
    // target and marks its source as unaccepted.
    const std::uint16_t target = peer.accepted || is_host() ? peer.index : kLanTargetHost;
    const std::uint8_t source = state_ == LanTransportState::joining
                                    ? kLanSourceUnaccepted
                                    : static_cast<std::uint8_t>(local_index_);
    transmit(peer, flags, kind, target, source, 0, body, now);
}

// Numbers the frame for this link and sends it at once. Appending in number order keeps `pending`
// sorted, and `service` relies on that: the front is the oldest frame and the window test may stop
// at the first one beyond it.
void LanTransport::queue_reliable(LanPeer& peer, std::uint8_t kind, std::uint8_t flags,
                                  std::uint16_t target, std::uint8_t source,
                                  std::span<const unsigned char> payload, std::uint64_t now) {
    LanPendingFrame frame;
    frame.sequence = peer.next_reliable++;
    frame.kind = kind;
    frame.flags = flags | kLanFrameReliable;
    frame.target = target;
    frame.source = source;
    frame.payload.assign(payload.begin(), payload.end());
    // Stays fixed over all resends, so the acknowledgement time-out runs from the first try.
    frame.first_sent = now;
    peer.pending.push_back(std::move(frame));
    send_pending(peer, peer.pending.back(), now);
}

// A resend keeps its sequence, so the receiver can recognise a duplicate, but takes the
// acknowledgement fields of the moment. A try the socket refused counts as an attempt too and
// waits for its next turn.
void LanTransport::send_pending(LanPeer& peer, LanPendingFrame& frame, std::uint64_t now) {
    const std::uint8_t flags = static_cast<std::uint8_t>(
        (frame.kind == static_cast<std::uint8_t>(LanFrameKind::data) ? kLanFrameData : 0) |
        (frame.flags & 7));
    transmit(peer, flags, frame.kind, frame.target, frame.source, frame.sequence, frame.payload,
             now);
    peer.link.sent(frame.attempts > 0);
    const std::uint32_t shift = std::min(frame.attempts, kMaxBackoffShift);
    // The wait doubles with each attempt up to the maximum: a base of 100 and a maximum of 1000
    // give 100, 200, 400, 800, then 1000.
    frame.resend_at = now + std::min(config_.resend_base_ms << shift, config_.resend_max_ms);
    ++frame.attempts;
}

// Handlers run last, after all datagrams and links are dealt with, so they may send, close or
// start another session without disturbing those loops.
void LanTransport::poll(const LanTransportHandlers& handlers) {
    if (socket_) {
        const std::uint64_t now = host_slot(config_.clock, "LanTransportConfig", "clock")();
        // Keeps the time of the previous poll, which `handle_datagram` needs to leave this side's
        // own delay out of the round-trip time.
        read_before_ = read_at_;
        read_at_ = now;
        std::array<unsigned char, kReceiveBuffer> buffer;
        LanAddress from;
        // Tested on each turn because a refusal or the loss of the host resets `socket_` while a
        // datagram is being handled.
        while (socket_) {
            const std::optional<std::size_t> got = socket_->receive_from(from, buffer);
            if (!got) {
                break;
            }
            handle_datagram(from, std::span(buffer).first(*got), now);
        }
        // Reading comes before servicing, so acknowledgements and signs of life that were waiting
        // in the socket count before anything is resent or timed out. Servicing one slot can also
        // end the session, hence the socket test.
        for (std::uint16_t i = 0; i < 4 && socket_; ++i) {
            if (peers_[i]) {
                service(i, now);
            }
        }
    }
    // Runs without a socket too, since `lose_host` closes it after queueing its events. Moving the
    // list out keeps the loop valid when a handler changes `events_`: `drop_peer` may add to it
    // and `start` clears it. Events added by a handler wait for the next poll.
    std::vector<LanTransportEvent> events = std::move(events_);
    events_.clear();
    for (const LanTransportEvent& event : events) {
        switch (event.type) {
            case LanTransportEvent::payload_event:
                if (handlers.payload) {
                    handlers.payload(event.peer, event.payload);
                }
                break;
            case LanTransportEvent::joined_event:
                if (handlers.joined) {
                    handlers.joined(event.peer);
                }
                break;
            default:
                if (handlers.left) {
                    handlers.left(event.peer, static_cast<LanLeaveReason>(event.reason));
                }
                break;
        }
    }
}

// Finds the link by the sender's address, not by what the header claims. An unknown sender can do
// no more than begin or answer a join, or be told that it was dropped; a known one goes on to the
// acknowledgement and kind handling.
void LanTransport::handle_datagram(const LanAddress& from, std::span<const unsigned char> datagram,
                                   std::uint64_t now) {
    const std::optional<LanFrame> frame = parse_frame(datagram);
    if (!frame) {
        return;
    }
    const LanFrameHeader& h = frame->header;
    const auto kind = static_cast<LanFrameKind>(h.kind);
    std::uint16_t slot = 4;
    for (std::uint16_t i = 0; i < 4; ++i) {
        if (peers_[i] && peers_[i]->address == from) {
            slot = i;
            break;
        }
    }
    if (slot == 4) {
        // A joiner listens to the host's address alone.
        if (!is_host()) {
            return;
        }
        if (kind == LanFrameKind::join_request) {
            // A joiner of another version learns so at once; every other
            // rule waits for its answer.
            const std::optional<LanJoinRequest> request = parse_join_request(frame->payload);
            if (!request) {
                return;
            }
            if (request->version != config_.version || request->build != config_.build) {
                refuse(from, static_cast<std::uint8_t>(LanJoinRefusal::version_mismatch), {});
                return;
            }
            challenge(from, now);
        } else if (kind == LanFrameKind::join_answer) {
            answer_challenge(from, frame->payload, now);
        } else if ((kind == LanFrameKind::keepalive || kind == LanFrameKind::data ||
                    kind == LanFrameKind::peer_joined || kind == LanFrameKind::peer_left) &&
                   h.source >= 1 && h.source < 4) {
            // A joiner this host dropped still sends as one of the game: it
            // missed the notice (its stall outlasted its socket's buffer).
            tell_dropped(nullptr, from, h.source, now);
        }
        return;
    }
    // This reference dies when the slot is cleared by `remove_peer`, `shut_down` or `lose_host`,
    // so nothing may use it after those calls.
    LanPeer& peer = *peers_[slot];
    peer.last_receive = now;
    peer.link.heard(now);
    // True on a joiner still waiting, since `admit` creates the host's links already accepted.
    // Other frames that overtake the accept are dropped here; a reliable one stays in the host's
    // `pending` and comes again.
    if (!peer.accepted) {
        if (kind == LanFrameKind::join_accept) {
            take_accept(peer, frame->payload, now);
        } else if (kind == LanFrameKind::join_challenge) {
            // A new challenge (the host forgot the last, or never had it)
            // is answered at once; the same one again is the host's resend.
            const std::optional<LanChallenge> challenge = parse_join_challenge(frame->payload);
            if (challenge && challenge != challenge_) {
                challenge_ = challenge;
                send_join(peer, now);
            }
        } else if (kind == LanFrameKind::join_refusal) {
            if (const auto refusal = parse_join_refusal(frame->payload)) {
                refusal_reason_ = refusal->reason;
                refusal_text_ = refusal->text;
                // Destroys `peer` and the socket, which ends the read loop in `poll`. The refusal
                // fields survive it, and the state is set afterwards.
                shut_down();
                state_ = LanTransportState::failed;
            }
        }
        return;
    }
    // A joiner writes these two kinds before it knows the host's first sequence, so their
    // acknowledgement fields mean nothing and must not remove pending frames.
    if (kind != LanFrameKind::join_request && kind != LanFrameKind::join_answer) {
        // Drops each frame the peer reports as received. One sent just once gives a round-trip
        // measurement; after a resend nobody can tell which copy was acknowledged. For a frame
        // first sent at 100, a previous poll at 130 is passed on as 30 and one at 90 as 0.
        std::erase_if(peer.pending, [&](const LanPendingFrame& pending) {
            if (!lan_frame_acknowledged(pending.sequence, h.ack, h.ack_bits)) return false;
            // The acknowledgement came after this side last read its socket
            // and found none: the time since that reading is this
            // console's own pace (a long frame), not the link's.
            if (pending.attempts == 1)
                peer.link.acknowledged(
                    read_before_ > pending.first_sent ? read_before_ - pending.first_sent : 0);
            return true;
        });
    }
    switch (kind) {
        case LanFrameKind::join_request:
        case LanFrameKind::join_answer:
            // The joiner is admitted already but still asking, so the accept was lost or is on its
            // way: it is repeated with the same index and a fresh clock value.
            if (is_host()) {
                send_control(peer, static_cast<std::uint8_t>(LanFrameKind::join_accept), 0,
                             write_join_accept({peer.index, config_.max_peers, session_id_,
                                                static_cast<std::uint32_t>(now),
                                                config_.initial_sequence, config_.name}),
                             now);
            }
            break;
        case LanFrameKind::data:
        case LanFrameKind::peer_joined:
        case LanFrameKind::peer_left:
            // Join and leave notices count only when reliable, because their order matters.
            // Unreliable data skips the ordering and goes straight to `deliver`.
            if ((h.flags & kLanFrameReliable) != 0) {
                reliable_receive(slot, h.kind, h.flags, h.target, h.source, h.sequence,
                                 frame->payload);
            } else if (kind == LanFrameKind::data) {
                deliver(slot, h.kind, h.flags, h.target, h.source, h.sequence, frame->payload);
            }
            break;
        case LanFrameKind::leave:
            if (is_host()) {
                // Whatever reason the joiner put in its body, the others hear that it closed.
                remove_peer(slot, LanLeaveReason::closed);
            } else {
                // The host's notice that it dropped this joiner carries the
                // time-out; the one of a host that closes its game, the close.
                const bool dropped = !frame->payload.empty() &&
                                     frame->payload[0] == static_cast<unsigned char>(LanLeaveReason::timeout);
                lose_host(dropped ? LanLeaveReason::timeout : LanLeaveReason::closed);
            }
            break;
        default:
            break;  // accept, refusal and keep-alive only refresh the link
    }
}

// The sender has no `LanPeer`, so the frame is built here without `transmit` and is not queued. If
// it is lost, the joiner's next try leads to another refusal.
void LanTransport::refuse(const LanAddress& to, std::uint8_t reason, const std::string& text) {
    LanFrameHeader header;
    header.kind = static_cast<std::uint8_t>(LanFrameKind::join_refusal);
    header.target = kLanTargetHost;
    header.source = 0;
    scratch_.clear();
    write_frame(scratch_, header, write_join_refusal({reason, text}));
    (void)socket_->send_to(to, scratch_);
}

// With a peer, the notice goes over its link, so call this before the slot is cleared. Without one
// it answers a stranger's address, and such answers share one limit per second across all
// addresses, so stray traffic cannot draw an unbounded number of replies.
void LanTransport::tell_dropped(LanPeer* peer, const LanAddress& to, std::uint8_t index,
                                std::uint64_t now) {
    const unsigned char reason[1] = {static_cast<unsigned char>(LanLeaveReason::timeout)};
    if (peer != nullptr) {
        send_control(*peer, static_cast<std::uint8_t>(LanFrameKind::leave), 0, reason, now);
        return;
    }
    // Seconds are whole thousands of the clock: 12999 belongs to second 12, and 13000 starts the
    // count again.
    if (now / 1000 != notice_second_) {
        notice_second_ = now / 1000;
        notices_in_second_ = 0;
    }
    if (notices_in_second_ >= kLanDroppedNoticesPerSecond) {
        return;
    }
    ++notices_in_second_;
    LanFrameHeader header;
    header.kind = static_cast<std::uint8_t>(LanFrameKind::leave);
    header.target = index;
    header.source = 0;
    scratch_.clear();
    write_frame(scratch_, header, reason);
    (void)socket_->send_to(to, scratch_);
}

// Clears lapsed challenges, then finds or creates the one for this address and sends it. Reuse
// does not renew `issued`, so a challenge lapses `timeout_ms` after it was made however often it
// is asked for.
void LanTransport::challenge(const LanAddress& from, std::uint64_t now) {
    std::erase_if(challenges_, [&](const OpenChallenge& open) {
        return now - open.issued >= config_.timeout_ms;
    });
    auto open = std::find_if(challenges_.begin(), challenges_.end(),
                             [&](const OpenChallenge& c) { return c.address == from; });
    // A joiner's repeated requests get the challenge it already has, so
    // its answer on the way still matches.
    if (open == challenges_.end()) {
        if (challenges_.size() >= kLanOpenChallenges) {
            // New entries go to the back, so the front is the oldest. A joiner that loses its
            // entry this way is challenged afresh when its answer comes.
            challenges_.erase(challenges_.begin());
        }
        challenges_.push_back({from,
                               config_.challenge_source ? config_.challenge_source()
                                                        : random_challenge(),
                               now});
        // Adding an entry can move the list, so the iterator is taken again.
        open = challenges_.end() - 1;
    }
    LanFrameHeader header;
    header.kind = static_cast<std::uint8_t>(LanFrameKind::join_challenge);
    header.target = kLanTargetHost;
    header.source = 0;
    scratch_.clear();
    write_frame(scratch_, header, write_join_challenge(open->value));
    (void)socket_->send_to(from, scratch_);
}

// Admits an answer when address, challenge value and age all match an entry in `challenges_`. On
// the joiner's side a new value replaces the old and is answered at once, so a lapsed challenge
// costs one more exchange, not the join.
void LanTransport::answer_challenge(const LanAddress& from, std::span<const unsigned char> body,
                                    std::uint64_t now) {
    const std::optional<LanJoinAnswer> answer = parse_join_answer(body);
    if (!answer) {
        return;
    }
    const auto open = std::find_if(challenges_.begin(), challenges_.end(), [&](const OpenChallenge& c) {
        return c.address == from && c.value == answer->challenge &&
               now - c.issued < config_.timeout_ms;
    });
    // An answer to no challenge of this host's for that address (a join
    // captured and sent again, or one whose challenge has lapsed) admits
    // no one: the sender is challenged afresh.
    if (open == challenges_.end()) {
        challenge(from, now);
        return;
    }
    // Copied before the entry goes, as the iterator is dead after `erase`. Erasing ahead of
    // `admit` lets each challenge serve one answer, even when that answer ends in a refusal.
    const LanChallenge spent = open->value;
    challenges_.erase(open);
    admit(from, answer->request, spent, now);
}

// Runs through the refusals in a fixed order, and creates the link when none applies. The version
// is tested again because the answer brings its own copy of the request, which need not match the
// first one.
void LanTransport::admit(const LanAddress& from, const LanJoinRequest& joining,
                         const LanChallenge& challenge, std::uint64_t now) {
    const LanJoinRequest* request = &joining;
    if (request->version != config_.version || request->build != config_.build) {
        refuse(from, static_cast<std::uint8_t>(LanJoinRefusal::version_mismatch), {});
        return;
    }
    if (!accepting_) {
        refuse(from, static_cast<std::uint8_t>(LanJoinRefusal::not_accepting), {});
        return;
    }
    std::uint16_t index = 0;
    // Slot 0 is the host's, so 0 can mean that no place was found. With `max_peers` at 2, index 1
    // is the single place.
    for (std::uint16_t i = 1; i < config_.max_peers; ++i) {
        if (!connected_[i] && !peers_[i]) {
            index = i;
            break;
        }
    }
    if (index == 0) {
        refuse(from, static_cast<std::uint8_t>(LanJoinRefusal::full), {});
        return;
    }
    if (config_.join_filter) {
        // A returned text means refusal and is cut to the length limit; no value lets the joiner
        // pass. The filter gets the spent challenge so that it can check join data computed from
        // it.
        if (const auto text =
                config_.join_filter(from, request->name, request->join_data, challenge)) {
            refuse(from, static_cast<std::uint8_t>(LanJoinRefusal::filtered),
                   text->substr(0, kLanMaxRefusalText));
            return;
        }
    }
    // Asked after all other tests, so a gate that says yes is followed by an admission.
    if (join_gate_ && !join_gate_()) {
        refuse(from, static_cast<std::uint8_t>(LanJoinRefusal::not_accepting), {});
        return;
    }
    auto slot = std::make_unique<LanPeer>();
    slot->address = from;
    slot->index = index;
    slot->name = request->name;
    slot->accepted = true;
    slot->last_receive = now;
    slot->link.heard(now);
    // The accept below tells the joiner this number, and the joiner's request supplied the one in
    // `expected`; each direction of the link thus starts on a number both sides know.
    slot->next_reliable = config_.initial_sequence;
    slot->expected = request->initial_sequence;
    peers_[index] = std::move(slot);
    LanPeer& joined = *peers_[index];
    send_control(
        joined, static_cast<std::uint8_t>(LanFrameKind::join_accept), 0,
        write_join_accept({index, config_.max_peers, session_id_, static_cast<std::uint32_t>(now),
                           config_.initial_sequence, config_.name}),
        now);
    const auto notice = static_cast<std::uint8_t>(LanFrameKind::peer_joined);
    for (std::uint16_t i = 1; i < 4; ++i) {
        // Introduces both ways: the newcomer hears of each joiner present, and each of them hears
        // of the newcomer. These are reliable, so they survive arriving before the accept, when
        // the newcomer still ignores them.
        if (i == index || !peers_[i]) {
            continue;
        }
        queue_reliable(joined, notice, kLanFrameReliable, index, 0,
                       write_peer_notice(i, peers_[i]->name), now);
        queue_reliable(*peers_[i], notice, kLanFrameReliable, i, 0,
                       write_peer_notice(index, request->name), now);
    }
    connected_[index] = true;
    names_[index] = request->name;
    // A new joiner counts its unreliable frames from 1 again, so a higher sequence remembered from
    // the slot's former holder would make `deliver` reject them as old.
    forget_source(index);
    events_.push_back({LanTransportEvent::joined_event, index, 0, {}});
}

// Turns the waiting link into a full one. A malformed accept or an index outside 1 to 3 is
// ignored, and the join goes on being resent until its time-out.
void LanTransport::take_accept(LanPeer& host, std::span<const unsigned char> body,
                               std::uint64_t now) {
    const std::optional<LanJoinAccept> accept = parse_join_accept(body);
    if (!accept || accept->index < 1 || accept->index > 3) {
        return;
    }
    host.accepted = true;
    host.name = accept->name;
    host.expected = accept->initial_sequence;
    local_index_ = accept->index;
    session_id_ = accept->session_id;
    // Both clocks are compared in their low 32 bits. A host at 1000 and a local time of 4000 give
    // -3000, stored wrapped in the unsigned field; added to a local 4500, it wraps back to 1500.
    const std::int64_t offset = static_cast<std::int64_t>(accept->host_clock) -
                                static_cast<std::int64_t>(static_cast<std::uint32_t>(now));
    clock_offset_ = static_cast<std::uint64_t>(offset);
    connected_[0] = true;
    names_[0] = accept->name;
    connected_[local_index_] = true;
    names_[local_index_] = config_.name;
    sources_.fill({});
    state_ = LanTransportState::joined;
    // Announces the host alone; other joiners follow as `peer_joined` notices.
    events_.push_back({LanTransportEvent::joined_event, 0, 0, {}});
}

// Puts reliable frames back in order and delivers each once. With 10 expected, 11 is held; when 10
// arrives both are delivered and 12 is expected next.
void LanTransport::reliable_receive(std::uint16_t slot, std::uint8_t kind, std::uint8_t flags,
                                    std::uint16_t target, std::uint8_t source,
                                    std::uint32_t sequence,
                                    std::span<const unsigned char> payload) {
    LanPeer& peer = *peers_[slot];
    // Set even for a duplicate: its sender has probably missed the acknowledgement and would go on
    // resending without a new one.
    peer.ack_pending = true;
    const std::int32_t ahead = signed_difference(sequence, peer.expected);
    if (ahead < 0 || peer.held.contains(sequence) || ahead >= kHeldWindow) {
        return;  // a duplicate, or too far ahead
    }
    peer.held[sequence] =
        LanHeldFrame{kind, flags, target, source, {payload.begin(), payload.end()}};
    for (auto next = peer.held.find(peer.expected); next != peer.held.end();
         next = peer.held.find(peer.expected)) {
        const std::uint32_t taken_sequence = next->first;
        // The frame is taken out and `expected` moved on before delivery, so `held` and the
        // acknowledgement are already up to date while `deliver` runs.
        LanHeldFrame frame = std::move(next->second);
        peer.held.erase(next);
        ++peer.expected;
        deliver(slot, frame.kind, frame.flags, frame.target, frame.source, taken_sequence,
                frame.payload);
        // `peer` belongs to this slot, so the loop may look at `held` again only while the slot is
        // filled.
        if (!peers_[slot]) {
            return;
        }
    }
}

// Acts on a frame whose turn has come. Data becomes an event if it is meant for this side, and the
// host relays it as well; notices update a joiner's view of who is present.
void LanTransport::deliver(std::uint16_t slot, std::uint8_t kind, std::uint8_t flags,
                           std::uint16_t target, std::uint8_t header_source, std::uint32_t sequence,
                           std::span<const unsigned char> payload) {
    switch (static_cast<LanFrameKind>(kind)) {
        case LanFrameKind::data: {
            // The host trusts the link, not the header, for who sent a frame.
            const std::uint16_t source = is_host() ? slot : header_source;
            // The value comes from the header on a joiner and indexes `sources_`, which has four
            // entries.
            if (source >= 4) {
                return;
            }
            const bool reliable = (flags & kLanFrameReliable) != 0;
            // Reliable data skips this test: `reliable_receive` has already ordered it, and its
            // numbers belong to the link, not to the source.
            if (!reliable) {
                SourceState& last = sources_[source];
                if (last.seen && !lan_sequence_newer(sequence, last.last)) {
                    return;  // older than one already taken from that source
                }
                last = {sequence, true};
            }
            if (target == local_index_ || target == kLanEveryPeer ||
                (target == kLanTargetHost && is_host())) {
                events_.push_back({LanTransportEvent::payload_event, source, 0,
                                   std::vector<unsigned char>(payload.begin(), payload.end())});
            }
            if (is_host()) {
                // Relays even what the host took itself, as a frame for everyone needs both. The
                // source is left out there, so nothing returns to its sender.
                fan_out(static_cast<std::uint8_t>(source), target, flags & 7, sequence, payload,
                        host_slot(config_.clock, "LanTransportConfig", "clock")());
            }
            return;
        }
        case LanFrameKind::peer_joined: {
            const auto notice = parse_peer_notice(payload);
            // A joiner adds the host through the accept and itself by its own index, so a notice
            // naming either is ignored, as is any notice sent to a host.
            if (is_host() || !notice || notice->index < 1 || notice->index > 3 ||
                notice->index == local_index_) {
                return;
            }
            connected_[notice->index] = true;
            names_[notice->index] = notice->name;
            forget_source(notice->index);
            events_.push_back({LanTransportEvent::joined_event, notice->index, 0, {}});
            return;
        }
        case LanFrameKind::peer_left: {
            const auto left = parse_peer_left(payload);
            // A peer not known as connected is skipped, so no left event comes without a join
            // before it.
            if (is_host() || !left || left->index < 1 || left->index > 3 ||
                !connected_[left->index]) {
                return;
            }
            connected_[left->index] = false;
            names_[left->index].clear();
            events_.push_back({LanTransportEvent::left_event, left->index, left->reason, {}});
            return;
        }
        default:
            return;
    }
}

// Does one link's timed work: the join's resend and time-out before acceptance; after it, first
// the tests for a dead link, then resends, then a keep-alive if one is still needed.
void LanTransport::service(std::uint16_t slot, std::uint64_t now) {
    LanPeer& peer = *peers_[slot];
    if (!peer.accepted) {
        // Counts from the start of the join, not from the last datagram, so a host that keeps
        // sending challenges cannot stretch the wait.
        if (now - peer.join_started >= config_.timeout_ms) {
            refusal_reason_ = static_cast<std::uint8_t>(LanJoinRefusal::timed_out);
            shut_down();
            state_ = LanTransportState::failed;
        } else if (now - peer.last_send >= config_.join_resend_ms) {
            send_join(peer, now);
        }
        return;
    }
    // Keep-alives alone do not keep a link: a peer that acknowledges nothing
    // would have every reliable frame resent for ever.
    // A frame queued during this poll (by a handler, on a later reading of
    // the clock) may be newer than `now`.
    const auto waited = [now](const LanPendingFrame& frame) {
        return now > frame.first_sent ? now - frame.first_sent : 0;
    };
    // The front frame has waited longest, so it speaks for the whole queue. The second limit
    // bounds the memory held for a peer that acknowledges too slowly.
    const bool unacknowledged =
        !peer.pending.empty() && (waited(peer.pending.front()) >= config_.ack_timeout_ms ||
                                  peer.pending.size() > kLanPendingLimit);
    if (now - peer.last_receive >= config_.timeout_ms || unacknowledged) {
        if (is_host()) {
            // A joiner back from a stall finds this after the older frames
            // its socket kept, which would otherwise hold its link up for
            // another time-out after this host let it go.
            tell_dropped(&peer, peer.address, 0, now);
            // Frees `peer`, so the notice goes first and the function returns right after.
            remove_peer(slot, LanLeaveReason::timeout);
        } else {
            lose_host(LanLeaveReason::timeout);
        }
        return;
    }
    // While the receiver waits for the oldest frame it drops every frame
    // kLanHeldWindow or more past it: resending those only floods its
    // socket, whose overflow then loses the very frame it waits for. They
    // go again once the acknowledgements bring them into the window.
    const std::uint32_t oldest = peer.pending.empty() ? 0 : peer.pending.front().sequence;
    for (LanPendingFrame& frame : peer.pending) {
        // The queue is in sequence order, so every later frame is beyond the window too. The
        // unsigned difference stays right when the numbers wrap between the two frames.
        if (frame.sequence - oldest >= kLanHeldWindow) break;
        if (frame.resend_at <= now) {
            send_pending(peer, frame, now);
        }
    }
    // Any frame resent above has cleared `ack_pending` and renewed `last_send`, so a keep-alive
    // goes out only when nothing else did the job.
    if (peer.ack_pending || now - peer.last_send >= config_.keepalive_ms) {
        send_control(peer, static_cast<std::uint8_t>(LanFrameKind::keepalive), kLanFrameKeepalive,
                     {}, now);
    }
}

// Lets the host drop a joiner by choice, reported as a time-out to the joiner and the others. The
// left event is queued for a later hand-out by `poll`. If the single notice is lost, the joiner's
// further frames come from an unknown address and draw another.
void LanTransport::drop_peer(std::uint16_t peer) {
    if (is_host() && peer >= 1 && peer < 4 && peers_[peer] && peers_[peer]->accepted) {
        const std::uint64_t now = host_slot(config_.clock, "LanTransportConfig", "clock")();
        tell_dropped(peers_[peer].get(), peers_[peer]->address, 0, now);
        remove_peer(peer, LanLeaveReason::timeout);
    }
}

void LanTransport::remove_peer(std::uint16_t index, LanLeaveReason reason) {
    // Clearing the slot first keeps the departed joiner out of the loop below, which queues a
    // reliable notice for every remaining one.
    peers_[index].reset();
    connected_[index] = false;
    names_[index].clear();
    forget_source(index);
    events_.push_back(
        {LanTransportEvent::left_event, index, static_cast<std::uint8_t>(reason), {}});
    // Read afresh, so these notices can be stamped later than the `now` of the poll under way; the
    // wait computed in `service` allows for that.
    const std::uint64_t now = host_slot(config_.clock, "LanTransportConfig", "clock")();
    for (std::uint16_t i = 0; i < 4; ++i) {
        if (peers_[i] && peers_[i]->accepted) {
            queue_reliable(*peers_[i], static_cast<std::uint8_t>(LanFrameKind::peer_left),
                           kLanFrameReliable, i, 0,
                           write_peer_left(index, static_cast<std::uint8_t>(reason)), now);
        }
    }
}

// Without the host no joiner can reach another, so all are reported gone: joiner 2 in a full game
// queues events for 0, 1 and 3. The host's event carries the real reason.
void LanTransport::lose_host(LanLeaveReason reason) {
    events_.push_back({LanTransportEvent::left_event, 0, static_cast<std::uint8_t>(reason), {}});
    for (std::uint16_t i = 1; i < 4; ++i) {
        if (connected_[i] && i != local_index_) {
            events_.push_back({LanTransportEvent::left_event,
                               i,
                               static_cast<std::uint8_t>(LanLeaveReason::host_gone),
                               {}});
        }
    }
    // Comes after the loop because it clears `connected_`, which the loop reads. The queued events
    // outlast it.
    shut_down();
    state_ = LanTransportState::ended;
}

}  // namespace tovik::lan
