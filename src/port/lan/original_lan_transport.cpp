/*
 * Puts the engine's peer mesh behind the LanGameTransport interface. The owner drives everything
 * through poll, which first hands over held payloads and then runs the engine, whose events call
 * back into greet, inspect and take_payload. A peer's greeting state and name are kept by peer
 * index and wiped when that peer leaves. Until a payload handler is installed, payloads collect in
 * held_, where take_held_message can cut single messages out of them.
 */
#include "original_lan_transport.h"

#include "console_wire_codec.h"
#include "lan_session.h"

#include <algorithm>
#include <utility>

namespace tovik::lan {
namespace {

// Type bytes of system messages: the second header byte, after a class byte of 0.
constexpr std::uint8_t kClientConnectsType = 16;
constexpr std::uint8_t kClientUpdateType = 15;
constexpr std::uint8_t kUpdateClientStatusType = 22;
constexpr std::uint8_t kPacketFragmentType = 2;
constexpr std::size_t kClientConnectsBody = 72;
constexpr std::size_t kClientStatusBody = 16;
// Bytes of a fragment body that are not counted by its own data length field.
constexpr std::size_t kFragmentFixedPart = 20;
constexpr std::uint8_t kGreetingStatus = 2;
// 2 + 72 + 2 + 16 = 92, so a change to either body size stops the build until the public constant
// follows.
static_assert(kOriginalGreetingSize == 2 + kClientConnectsBody + 2 + kClientStatusBody);

// The body carries the address's octets in wire order, which the codec
// reads as a little-endian word; the log shows them in that order.
std::uint32_t octets_in_order(std::uint32_t little_endian) {
    return ((little_endian & 0xFFu) << 24) | (((little_endian >> 8) & 0xFFu) << 16) |
           (((little_endian >> 16) & 0xFFu) << 8) | (little_endian >> 24);
}

// The body length of a system message that the held-message walk can step
// over; no value when the walk must stop there.
std::optional<std::size_t> walk_body_length(std::uint8_t type,
                                            std::span<const unsigned char> after_header) {
    // A fragment carries its own data length in body bytes 2 and 3, so four bytes must be present
    // before it can be read. Bytes 2C 01 give 300, hence a body of 320. The result may exceed what
    // is left in the payload; the caller checks that.
    if (type == kPacketFragmentType) {
        if (after_header.size() < 4) {
            return std::nullopt;
        }
        const std::size_t data = std::size_t{after_header[2]} | (std::size_t{after_header[3]} << 8);
        return kFragmentFixedPart + data;
    }
    return hne_system_message_size(type);
}

}  // namespace

// Static because it runs while engine_ is still being built. The callback keeps self, and admits
// reads members declared after engine_, so it may be called only once construction has finished.
// The deleted copy operations keep that pointer valid.
RtConfig OriginalLanTransport::engine_config(const OriginalLanConfig& config,
                                             OriginalLanTransport* self) {
    RtConfig wire = config.wire;
    if (wire.max_slots == 0) {
        wire.max_slots = 1;
    }
    wire.accept_join = [self] { return self->admits(); };
    return wire;
}

// config_ is declared before engine_ and so is filled first; engine_config must read the member,
// since the parameter has already been moved from.
OriginalLanTransport::OriginalLanTransport(OriginalLanConfig&& config)
    : config_(std::move(config)), engine_(engine_config(config_, this)) {}

OriginalLanTransport::~OriginalLanTransport() = default;

// The accepting flag outranks the gate, which is not even asked while accepting is off. With no
// gate set, accepting alone decides.
bool OriginalLanTransport::admits() const {
    if (accepting_ == 0) {
        return false;
    }
    return join_gate_ ? join_gate_() : true;
}

void OriginalLanTransport::log(const std::string& line) const {
    if (config_.log_line) {
        config_.log_line(line);
    }
}

std::string OriginalLanTransport::peer_text(std::uint16_t peer) const {
    const LanAddress address = engine_.peer_address(peer);
    return format_ipv4(address.address) + ":" + std::to_string(address.port);
}

// greeted_ marks peers this side has greeted, greeting_seen_ those whose ClientConnects has
// arrived. Both are indexed by peer, so marks left from an earlier session would suppress the
// greeting of a new peer with the same index.
void OriginalLanTransport::clear_greetings() {
    greeted_.fill(0);
    greeting_seen_.fill(0);
}

bool OriginalLanTransport::host(std::uint16_t port) {
    clear_greetings();
    return engine_.open_host(port);
}

bool OriginalLanTransport::join(const LanAddress& primary, const LanAddress& secondary,
                                std::uint16_t port) {
    clear_greetings();
    return engine_.open_join(primary, secondary, port);
}

void OriginalLanTransport::close() {
    engine_.close();
}

std::uint32_t OriginalLanTransport::send(std::uint16_t peer, std::span<const unsigned char> payload,
                                         std::uint8_t flags) {
    return static_cast<std::uint32_t>(engine_.send(peer, payload, flags));
}

// Passes the engine's state on by number, so the engine's values must line up with
// LanTransportState. Anything above ended is reported as 0.
std::uint32_t OriginalLanTransport::state() const {
    const auto value = static_cast<std::uint32_t>(engine_.state());
    return value <= static_cast<std::uint32_t>(LanTransportState::ended) ? value : 0;
}

bool OriginalLanTransport::is_host() const {
    return state() == static_cast<std::uint32_t>(LanTransportState::hosting);
}

// The reason is derived from the state alone: failed reads as a timeout, any other state as no
// refusal.
std::uint8_t OriginalLanTransport::refusal_reason() const {
    return state() == static_cast<std::uint32_t>(LanTransportState::failed)
               ? static_cast<std::uint8_t>(LanJoinRefusal::timed_out)
               : static_cast<std::uint8_t>(LanJoinRefusal::none);
}

void OriginalLanTransport::drop_peer(std::uint16_t peer) {
    // The range check must come before the slot is indexed below, and the host's own index is
    // never dropped.
    if (!is_host() || peer >= engine_.slots().size() || peer == engine_.local_index()) {
        return;
    }
    // Both of the peer's connections are closed; the mesh reports it gone
    // once they are.
    const RtPeerSlot slot = engine_.slots()[peer];
    // A negative number means there is no connection to close. The slot was copied, so both
    // numbers stay fixed even if closing the first changes the engine's slots.
    for (const std::int32_t connection : {slot.connection_a, slot.connection_b}) {
        if (connection >= 0) {
            engine_.close_connection(connection);
        }
    }
}

std::vector<std::uint16_t> OriginalLanTransport::connected_peers() const {
    return engine_.connected_peers();
}

// Empty for an index of 8 or more, and for a peer whose ClientUpdate has not arrived yet.
std::string OriginalLanTransport::peer_name(std::uint16_t index) const {
    return index < kOriginalNamedPeers ? names_[index] : std::string();
}

void OriginalLanTransport::poll(const LanTransportHandlers& handlers) {
    // Held payloads go out before the engine is polled, so the handler sees older payloads ahead
    // of newly received ones.
    if (handlers.payload) {
        while (!held_.empty()) {
            // Moved out and popped before the call, so the handler may itself use the held queue
            // without disturbing this loop or the bytes it was given.
            HeldMessage first = std::move(held_.front());
            held_.pop_front();
            handlers.payload(first.peer, first.bytes);
        }
    }
    // The closures below refer to the caller's handlers, so they must not be used after poll
    // returns.
    RtEngineHandlers events;
    events.join_complete = [this](std::uint16_t index, std::uint16_t count) {
        if (config_.log_line) {
            log("Original wire: rt_p2p join complete: local index " + std::to_string(index) + ", " +
                std::to_string(count) + " peer(s) (p2p_connect_cb -> MyClientConnectsPeerToPeer)");
        }
    };
    events.joined = [this, &handlers](std::uint16_t peer) {
        if (config_.log_line) {
            log("Original wire: peer " + std::to_string(peer) + " complete (" + peer_text(peer) +
                ", p2p_peer_update_cb(peer, 0))");
        }
        // Greeting first means it is handed to the engine ahead of anything the joined handler
        // sends to this peer.
        greet(peer);
        if (handlers.joined) {
            handlers.joined(peer);
        }
    };
    events.left = [this, &handlers](std::uint16_t peer, LanLeaveReason reason) {
        if (config_.log_line) {
            log("Original wire: peer " + std::to_string(peer) + " left (" +
                (reason == LanLeaveReason::timeout ? "timeout" : "closed") + ")");
        }
        // Wiped so that the next peer to get this index is greeted afresh and does not inherit a
        // name. This happens before the left handler runs, so peer_name is already empty there.
        if (peer < kOriginalNamedPeers) {
            greeted_[peer] = 0;
            greeting_seen_[peer] = 0;
            names_[peer].clear();
        }
        if (handlers.left) {
            handlers.left(peer, reason);
        }
    };
    events.payload = [this, &handlers](std::uint16_t peer, std::span<const unsigned char> bytes) {
        take_payload(peer, bytes, handlers);
    };
    engine_.poll(events);
}

void OriginalLanTransport::take_payload(std::uint16_t peer, std::span<const unsigned char> bytes,
                                        const LanTransportHandlers& handlers) {
    // Inspection comes before the choice between delivering and holding, so names and greetings
    // are picked up even while no handler is installed.
    inspect(peer, bytes);
    if (handlers.payload) {
        handlers.payload(peer, bytes);
        return;
    }
    // With 1024 payloads held, the next one pushes out the oldest and the size stays at 1024.
    // Every drop is counted but only the first is logged.
    if (held_.size() >= kOriginalHeldLimit) {
        held_.pop_front();
        ++held_dropped_;
        if (held_dropped_ == 1) {
            log("Original wire: more than " + std::to_string(kOriginalHeldLimit) +
                " payloads held before the level (PORT-ONLY): the oldest dropped");
        }
    }
    // The span only views the bytes, so a held payload needs its own copy.
    held_.push_back({peer, std::vector<unsigned char>(bytes.begin(), bytes.end())});
}

// Reached from the joined event and from inspect, whichever comes first for a peer; the flag
// limits it to one greeting until the peer leaves or the session is reopened. Peers with an index
// of 8 or more are not greeted.
void OriginalLanTransport::greet(std::uint16_t peer) {
    if (peer >= kOriginalNamedPeers || greeted_[peer] != 0) {
        return;
    }
    greeted_[peer] = 1;
    if (config_.log_line) {
        log("Original wire: to peer " + std::to_string(peer) + " (" + peer_text(peer) +
            "): HNE ClientConnects + UpdateClientStatus (status 2), RemoteClientConnects "
            "0x002dd5b8");
    }
    const auto index = static_cast<std::uint8_t>(engine_.local_index());
    ClientConnects hello;
    hello.client_index = index;
    const auto& octets = config_.local_address;
    // Packs the first octet into the lowest byte, the order that octets_in_order undoes on the
    // receiving side.
    hello.address = std::uint32_t{octets[0]} | (std::uint32_t{octets[1]} << 8) |
                       (std::uint32_t{octets[2]} << 16) | (std::uint32_t{octets[3]} << 24);
    ClientStatus status;
    status.bytes = {kGreetingStatus, index, 0, 0};
    // Two messages in one payload: header at 0, ClientConnects body at 2, second header at 74,
    // status body at 76, ending at 92. The class byte 0 lets the receiver's inspect walk from the
    // first to the second.
    std::vector<unsigned char> greeting{0, kClientConnectsType};
    const std::vector<unsigned char> hello_body = build_client_connects_body(hello);
    greeting.insert(greeting.end(), hello_body.begin(), hello_body.end());
    greeting.push_back(0);
    greeting.push_back(kUpdateClientStatusType);
    const std::vector<unsigned char> status_body = build_client_status_body(status);
    greeting.insert(greeting.end(), status_body.begin(), status_body.end());
    engine_.send(peer, greeting, kOriginalGreetingSendFlags);
}

// Walks the system messages at the front of a payload and stops at the first non-zero class byte,
// leaving the payload itself unchanged. position never passes the end, so the unsigned subtraction
// cannot wrap.
void OriginalLanTransport::inspect(std::uint16_t peer, std::span<const unsigned char> bytes) {
    std::size_t position = 0;
    while (bytes.size() - position >= 2 && bytes[position] == 0) {
        const std::uint8_t type = bytes[position + 1];
        const auto length = hne_system_message_size(type);
        // An unknown type has no known length and a truncated body cannot be parsed, so either
        // ends the walk; messages already handled keep their effect.
        if (!length || *length > bytes.size() - position - 2) {
            return;
        }
        const auto body = bytes.subspan(position + 2, *length);
        if (peer < kOriginalNamedPeers) {
            if (type == kClientConnectsType) {
                if (const auto hello = parse_client_connects(body)) {
                    if (config_.log_line && greeting_seen_[peer] == 0) {
                        log("Original wire: from peer " + std::to_string(peer) +
                            ": HNE ClientConnects client " + std::to_string(hello->client_index) +
                            " ip " + format_ipv4(octets_in_order(hello->address)));
                    }
                    greeting_seen_[peer] = 1;
                    // Answers a ClientConnects that arrives before the joined event; that event
                    // then finds the peer already greeted.
                    greet(peer);
                }
            } else if (type == kClientUpdateType) {
                if (const auto update = parse_client_update(body)) names_[peer] = update->name;
            }
        }
        position += 2 + *length;
    }
}

// Searches payloads oldest first, walking the messages inside each one. In a payload holding a
// 72-byte ClientConnects and then a status message, a request for class 0, type 22, length 16
// steps to position 74, cuts 18 bytes there and leaves the first 74 held.
std::optional<HeldMessage> OriginalLanTransport::take_held_message(std::uint8_t message_class,
                                                                   std::uint8_t type,
                                                                   std::size_t length) {
    for (auto it = held_.begin(); it != held_.end(); ++it) {
        auto& bytes = it->bytes;
        std::size_t position = 0;
        while (bytes.size() - position >= 2) {
            const std::uint8_t c = bytes[position];
            const std::uint8_t t = bytes[position + 1];
            const std::size_t rest = bytes.size() - position - 2;
            if (c == message_class && t == type) {
                // Too short a match gives up on this payload only; the search goes on with the
                // next one.
                if (rest < length) {
                    break;
                }
                HeldMessage found{it->peer, {}};
                const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(position);
                // The two header bytes are removed from the payload but not returned.
                found.bytes.assign(first + 2, first + 2 + static_cast<std::ptrdiff_t>(length));
                bytes.erase(first, first + 2 + static_cast<std::ptrdiff_t>(length));
                // A payload emptied by the cut is removed, or poll would later deliver it with no
                // bytes. Both erases invalidate iterators, so the function must return without
                // continuing the walk.
                if (bytes.empty()) {
                    held_.erase(it);
                }
                return found;
            }
            // Only class 0 messages have a length the walk can work out. The match is tested
            // first, so a message of another class can still be taken when the walk reaches it.
            if (c != 0) {
                break;
            }
            const auto body =
                walk_body_length(t, std::span<const unsigned char>(bytes).subspan(position + 2));
            // Keeps position within the payload when a message claims more bytes than remain.
            if (!body || *body > rest) {
                break;
            }
            position += 2 + *body;
        }
    }
    return std::nullopt;
}

}  // namespace tovik::lan
