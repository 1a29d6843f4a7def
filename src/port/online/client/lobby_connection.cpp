/*
 * Carries the lobby protocol over one TCP socket: outgoing frames go through a send queue,
 * incoming bytes are cut into frames and sorted by type. pump() is the path inward: poll()
 * flushes, reads and cuts, then dispatch() puts answers into the response queue and turns server
 * pushes (types from 0xF000) into stored state. wait_frame(), and the row readers built on it,
 * pump until an answer of the wanted type is queued or time runs out. State from pushes therefore
 * changes only while someone pumps. A send or read failure closes the socket and leaves a text in
 * last_error_, while answers already queued stay readable until the next successful connect.
 */
#include "lobby_connection.h"

#include "online_fields.h"
#include "relay_datagram.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <utility>

namespace tovik::online {

namespace {

// Upper bound for one send call; flush() loops, so a longer queue goes out in several calls.
constexpr std::size_t kSendChunk = 1 << 20;
constexpr std::size_t kReceiveChunk = 8192;
// Longest single pump inside wait_frame(), in milliseconds, so the deadline is looked at again at
// least about this often.
constexpr int kWaitSlice = 50;
// Tracing stops after this many traced polls per connection. flush() tests the same counter but
// does not advance it, so send lines end together with poll lines.
constexpr std::uint32_t kTracedEvents = 16;
// Types from here up are server pushes handled in dispatch(); lower ones are answers that go to
// the response queue.
constexpr std::uint16_t kPushFirst = 0xF000;
constexpr std::uint16_t kHelloType = 0xF001;

std::string dotted(std::uint32_t address, std::uint16_t port) {
    return lan::format_endpoint(lan::LanAddress{address, port});
}

std::int64_t steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Milliseconds left until the deadline, clamped so the cast to int cannot overflow and a passed
// deadline gives 0: deadline 5000 at time 5200 yields 0, not -200.
int wait_left(std::int64_t deadline, std::int64_t now) {
    return static_cast<int>(std::clamp<std::int64_t>(deadline - now, 0, INT_MAX));
}

// Room for a whole largest frame beyond what one poll reads, so a poll never
// waits on a frame it has no room for.
constexpr std::size_t kReceiveHold =
    LobbyConnection::kPollByteBudget + kMaxFramePayload + kFrameHeaderSize;

// True when the bytes at `offset` hold a whole frame, or a length word no
// frame can have (the cut then closes the connection).
bool whole_frame_at(const std::vector<unsigned char>& buffer, std::size_t offset) {
    if (buffer.size() - offset < kFrameHeaderSize) {
        return false;
    }
    // The length word counts 4 bytes besides the payload but not itself. A length of 10 means a
    // payload of 6 and 14 bytes in all. The test for length < 4 has to come first, as the unsigned
    // subtraction would wrap.
    const std::uint32_t length = read_u32(std::span(buffer).subspan(offset), 0);
    return length < 4 || length - 4 > kMaxFramePayload ||
           buffer.size() - offset >= std::size_t{length} + 4;
}

std::int64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 since)
        .count();
}

}  // namespace

LobbyConnection::LobbyConnection() {
    ensure_socket_library();
}

LobbyConnection::~LobbyConnection() {
    close();
}

// Records the error for last_error_ and, when the caller passed a string, copies it there too; out
// may be null.
void LobbyConnection::fail(const std::string& error, std::string* out) {
    last_error_ = error;
    if (out) {
        *out = error;
    }
}

// Opens a connection within timeout_ms. The new socket stays in a local until the connect has
// succeeded, so each failure path closes it itself and leaves the object closed. Any earlier
// connection is closed first, even if this attempt then fails.
bool LobbyConnection::connect(std::uint32_t address, std::uint16_t port, int timeout_ms,
                              std::string* error) {
    close();
    NativeSocket socket = net_platform::open_tcp_socket();
    if (socket == kInvalidNativeSocket) {
        fail(socket_error_text(), error);
        return false;
    }
    std::string status;
    // If the socket cannot be made non-blocking, a plain read or write could hang the caller. This
    // flag makes flush() and poll() ask for readiness before calls that might block.
    wait_for_select_ = !set_non_blocking(socket, &status);
    trace_count_ = 0;
    if (trace_enabled()) {
        trace("socket " + std::to_string(socket) + " for " + dotted(address, port) + ": " + status +
              (wait_for_select_ ? ": NOT non-blocking" : ": non-blocking") +
              (wait_for_select_ ? ", reads and writes wait for select()" : ""));
    }
    // Frames are mostly small and often wait for an answer, so they should leave at once and not
    // be held back to be merged with later bytes.
    net_platform::set_no_delay(socket);
    // A loopback address other than 127.0.0.1 speaks from that same address,
    // so a server on the machine can tell several local clients apart.
    if ((address >> 24) == 127 && address != 0x7F000001) {
        // The first octet sits in the top byte: 0x7F000002 has 127 there and is bound, while
        // 0x7F000001 skips this step.
        net_platform::bind_local(socket, address);
    }
    const auto started = std::chrono::steady_clock::now();
    const auto start = net_platform::start_connect(socket, address, port);
    if (trace_enabled()) {
        trace("connect() " +
              std::string(start == net_platform::ConnectStart::connected ? "0" : "-1") +
              " (error " +
              std::to_string(
                  start == net_platform::ConnectStart::connected ? 0 : net_platform::last_error()) +
              ") after " + std::to_string(elapsed_ms(started)) + " ms");
    }
    if (start == net_platform::ConnectStart::failed) {
        // The error text is taken before the socket is closed, because closing can replace the
        // last socket error.
        fail(socket_error_text(), error);
        lan::udp_platform::close_socket(socket);
        return false;
    }
    const auto ready = net_platform::select_socket(socket, false, true, timeout_ms);
    // A finished non-blocking connect is not yet a successful one: a refused connection also ends
    // the select. The socket's pending error tells the two apart.
    const int so_error = net_platform::pending_error(socket);
    if (trace_enabled()) {
        trace("connect select " + std::to_string(ready.result) + ", writable " +
              (ready.writable ? "1" : "0") + ", failed " + (ready.failed ? "1" : "0") +
              ", SO_ERROR " + std::to_string(so_error));
    }
    // Zero is a timeout and a negative result a failed select; both are reported with the same
    // text.
    if (ready.result <= 0) {
        fail("connect timed out", error);
        lan::udp_platform::close_socket(socket);
        return false;
    }
    if (ready.failed || so_error != 0) {
        fail("connect failed (error " + std::to_string(so_error) + ")", error);
        lan::udp_platform::close_socket(socket);
        return false;
    }
    socket_ = socket;
    server_address_ = address;
    // Bytes left from an earlier connection would be read as the start of this one's first frame
    // and shift every frame border after it, so the buffer, its start offset and the broken mark
    // are reset together.
    receive_buffer_.clear();
    receive_start_ = 0;
    framing_broken_ = false;
    send_queue_.clear();
    // An answer still queued from an earlier connection would be matched by
    // its frame type to a request of this one, so it goes with the old bytes.
    responses_.clear();
    queued_bytes_ = 0;
    return true;
}

// Closes just the socket and may be called repeatedly. Queued answers, the relay ticket and the
// relay peers survive, so a lost lobby connection does not take them away; disconnect() is the
// call that also drops the relay state.
void LobbyConnection::close() {
    if (socket_ != kInvalidNativeSocket) {
        lan::udp_platform::close_socket(socket_);
    }
    socket_ = kInvalidNativeSocket;
}

void LobbyConnection::disconnect() {
    close();
    relay_ticket_present_ = false;
    relay_peers_.clear();
}

// Writes as much of the queue as the socket takes now. True means the connection is still usable,
// not that the queue is empty: the rest stays in order for the next flush. False means a send
// error; closing is left to the caller.
bool LobbyConnection::flush() {
    const std::size_t size = send_queue_.size();
    std::size_t written = 0;
    while (!send_queue_.empty()) {
        if (wait_for_select_ && !lan::socket_ready(socket_, true)) {
            break;
        }
        const std::size_t count = std::min(kSendChunk, send_queue_.size());
        const long sent = net_platform::send_some(socket_, std::span(send_queue_.data(), count));
        if (sent > 0) {
            // A send may take just part of the chunk. With 100 bytes queued and 60 sent, the last
            // 40 move to the front and the loop tries again.
            send_queue_.erase(send_queue_.begin(), send_queue_.begin() + sent);
            written += static_cast<std::size_t>(sent);
            continue;
        }
        // -1 stands for "would block", which is no error; other results that are not positive fall
        // through to the failure below.
        if (sent == -1) {
            break;
        }
        if (trace_enabled() && trace_count_ < kTracedEvents) {
            trace("send " + std::to_string(size) + " bytes: failed (error " +
                  std::to_string(net_platform::last_error()) + ")");
        }
        return false;
    }
    if (size != 0 && trace_enabled() && trace_count_ < kTracedEvents) {
        trace("send " + std::to_string(size) + " bytes: " + std::to_string(written) + " written, " +
              std::to_string(send_queue_.size()) + " queued");
    }
    return true;
}

void LobbyConnection::queue_bytes(std::span<const unsigned char> bytes) {
    if (!is_open()) {
        return;
    }
    // New bytes are appended before flushing, so they cannot overtake part of an earlier frame
    // still waiting. On a closed connection the bytes are dropped without an error.
    send_queue_.insert(send_queue_.end(), bytes.begin(), bytes.end());
    if (!flush()) {
        last_error_ = "connection lost";
        close();
    }
}

void LobbyConnection::send_frame(std::uint16_t type, std::span<const unsigned char> payload) {
    queue_bytes(encode_frame(type, payload));
}

// Waits up to timeout_ms, flushes, reads within the byte budget and returns at most
// kPollFrameBudget frames in the order received. Frames are returned even when this same poll
// finds the connection lost. A closed connection gives an empty list at once.
std::vector<LobbyFrame> LobbyConnection::poll(int timeout_ms) {
    std::vector<LobbyFrame> frames;
    last_poll_bytes_ = 0;
    if (!is_open()) {
        return frames;
    }
    // A frame the last poll left uncut is served without waiting.
    const bool cut_waiting = framing_broken_ || whole_frame_at(receive_buffer_, receive_start_);
    // Writability is asked for only while something is queued; an idle socket is nearly always
    // writable and would end the wait immediately.
    const auto ready = net_platform::select_socket(socket_, true, !send_queue_.empty(),
                                                   cut_waiting ? 0 : timeout_ms);
    // Called whether or not select reported the socket writable: a full socket just answers "would
    // block", and in the waiting mode flush() checks readiness itself.
    bool alive = flush();
    std::size_t bytes = 0;
    int calls = 0;
    std::string status;
    if (alive && ready.readable) {
        // Kept between polls: a fresh 8 KiB buffer per poll costs more than
        // the small frames it usually carries.
        std::vector<unsigned char>& chunk = receive_chunk_;
        while (true) {
            // A server that never stops sending must not hold the caller:
            // one poll reads a budget, the rest waits for the next.
            const std::size_t held = buffered_bytes();
            // The smaller of what is left of this poll's budget and of the buffer's hold limit.
            // The subtraction is guarded because held may already have reached the limit and the
            // types are unsigned.
            const std::size_t room =
                std::min(kPollByteBudget - bytes, held >= kReceiveHold ? 0 : kReceiveHold - held);
            if (room == 0) {
                status = "budget used";
                break;
            }
            // The first read needs no check, as the select above has just reported data. Later
            // reads on a blocking socket could hang without one.
            if (calls > 0 && wait_for_select_ && !lan::socket_ready(socket_, false)) {
                status = "select: nothing more";
                break;
            }
            chunk.resize(std::min(kReceiveChunk, room));
            const long got = net_platform::receive_some(socket_, chunk);
            ++calls;
            if (got > 0) {
                receive_buffer_.insert(receive_buffer_.end(), chunk.begin(), chunk.begin() + got);
                bytes += static_cast<std::size_t>(got);
                if (static_cast<std::size_t>(got) < chunk.size()) {
                    // A short read took all the socket held: asking again
                    // would only hear that it would block.
                    status = "would block";
                    break;
                }
                continue;
            }
            // Zero bytes means the peer ended the stream. The bytes read before that are still cut
            // into frames below.
            if (got == 0) {
                status = "peer closed";
                alive = false;
            } else if (got == -1) {
                status = "would block";
            } else {
                status = "error";
                alive = false;
            }
            break;
        }
    }
    last_poll_bytes_ = bytes;
    // Cutting stops at an incomplete frame, a broken length or the frame budget. extract_frame_at
    // works on receive_start_ and framing_broken_, so the position carries over from one frame to
    // the next.
    while (frames.size() < kPollFrameBudget) {
        auto frame = extract_frame_at(receive_buffer_, receive_start_, framing_broken_);
        if (!frame) {
            break;
        }
        frames.push_back(std::move(*frame));
    }
    // The cut bytes leave the buffer once per poll, not once per frame.
    if (receive_start_ != 0) {
        receive_buffer_.erase(
            receive_buffer_.begin(),
            receive_buffer_.begin() + static_cast<std::ptrdiff_t>(receive_start_));
        receive_start_ = 0;
    }
    // Frames still buffered are cut by the next poll; only a close with
    // nothing left to cut ends the connection here.
    if (!alive && !framing_broken_ && whole_frame_at(receive_buffer_, 0)) {
        alive = true;
    }
    const bool closed = !alive || framing_broken_;
    // Polls in which nothing happened are left out after the first, so idle waiting does not use
    // up the trace lines.
    if (trace_enabled() && trace_count_ < kTracedEvents &&
        (trace_count_ == 0 || ready.result != 0)) {
        std::string line = "poll " + std::to_string(trace_count_) + ": select " +
                           std::to_string(ready.result) + ", readable " +
                           (ready.readable ? "1" : "0") + ", read " + std::to_string(bytes) +
                           " bytes in " + std::to_string(calls) + " recv (" + status + "), " +
                           std::to_string(frames.size()) + " frame(s)";
        for (const LobbyFrame& frame : frames) {
            char type[8];
            std::snprintf(type, sizeof type, " %04x", frame.type);
            line += type;
        }
        if (closed) {
            line += ", connection closed";
        }
        trace(line);
        ++trace_count_;
    }
    if (closed) {
        last_error_ = "connection closed by the server";
        close();
    }
    return frames;
}

void LobbyConnection::pump(int timeout_ms) {
    for (LobbyFrame& frame : poll(timeout_ms)) {
        dispatch(std::move(frame));
    }
}

void LobbyConnection::queue_response(LobbyFrame frame) {
    queued_bytes_ += frame.payload.size();
    responses_.push_back(std::move(frame));
    // Frames nobody asked for must not pile up: the oldest go first, as an
    // answer a caller still waits for is the newest.
    while (responses_.size() > kQueuedFrameLimit ||
           (queued_bytes_ > kQueuedByteLimit && responses_.size() > 1)) {
        queued_bytes_ -= responses_.front().payload.size();
        responses_.pop_front();
    }
}

// Sorts one frame. Push fields are read into locals and stored only once the reader or parser
// accepts the frame, so a truncated push leaves the earlier state untouched. Unknown push types
// are dropped and do not reach the response queue.
void LobbyConnection::dispatch(LobbyFrame frame) {
    if (frame.type < kPushFirst) {
        queue_response(std::move(frame));
        return;
    }
    ByteReader reader(frame.payload);
    switch (frame.type) {
        case 0xF002: {
            // This first value is read just to move the reader on to the flags.
            reader.read_u16();
            const std::uint32_t flags = reader.read_u32();
            const std::uint8_t flag_byte = reader.read_u8();
            std::string name = reader.read_string16();
            if (reader.ok()) {
                hello_answered_ = true;
                server_flags_ = flags;
                server_flag_byte_ = flag_byte;
                server_name_ = std::move(name);
            }
            break;
        }
        case 0xF010:
            if (auto badges = parse_badge_list(frame.payload)) {
                badges_ = std::move(*badges);
            }
            break;
        case 0xF021: {
            std::string line = reader.read_string16();
            if (reader.ok()) {
                if (line.size() > kServerLineBytes) {
                    line.resize(kServerLineBytes);
                }
                server_lines_.push_back(std::move(line));
                while (server_lines_.size() > kServerLineLimit) {
                    server_lines_.pop_front();
                }
            }
            break;
        }
        case 0xF030: {
            const std::uint32_t value = reader.read_u32();
            std::string text = reader.read_string16();
            if (reader.ok()) {
                // What the store cannot keep is counted, so that its owner
                // can say the server's notices were not all read.
                if (text.size() > kNoticeBytes) {
                    text.resize(kNoticeBytes);
                    ++notices_cut_;
                }
                notices_.push_back({value, std::move(text)});
                while (notices_.size() > kNoticeLimit) {
                    notices_.pop_front();
                    ++notices_dropped_;
                }
            }
            break;
        }
        case 0xF040: {
            const std::uint8_t flag_byte = reader.read_u8();
            if (reader.ok()) {
                // Replaces the byte first received with the hello answer, leaving the other hello
                // values as they are.
                server_flag_byte_ = flag_byte;
            }
            break;
        }
        case 0xF070:
            if (const auto ticket = parse_relay_ticket(frame.payload)) {
                // The ticket brings a port but the address kept for the relay is that of the lobby
                // server, saved here so that it still belongs to this ticket after a later connect
                // elsewhere.
                relay_server_address_ = server_address_;
                relay_ticket_.fill(0);
                // Layout of the stored ticket: port in bytes 0 and 1, low byte first, zeros in 2
                // and 3, the virtual address in 4 to 7, low byte first, and the token from 8. Port
                // 10075 (0x275B) is stored as 5B 27.
                relay_ticket_[0] = static_cast<unsigned char>(ticket->port);
                relay_ticket_[1] = static_cast<unsigned char>(ticket->port >> 8);
                for (int i = 0; i < 4; ++i) {
                    relay_ticket_[4 + i] =
                        static_cast<unsigned char>(ticket->virtual_address >> (8 * i));
                }
                std::copy(ticket->token.begin(), ticket->token.end(), relay_ticket_.begin() + 8);
                relay_ticket_present_ = true;
            }
            break;
        case 0xF071:
            if (const auto peer = parse_relay_peer(frame.payload)) {
                // A game has few players; a server naming more peers than
                // that is not believed past the limit.
                if (relay_peers_.size() < kRelayPeerLimit || relay_peers_.contains(peer->peer_id)) {
                    relay_peers_[peer->peer_id] = {peer->virtual_address, peer->port};
                }
            }
            break;
        case 0xF081:
            if (auto players = parse_recent_players(frame.payload)) {
                recent_players_ = std::move(*players);
            }
            break;
        default:
            break;
    }
}

// Time for the deadlines, from clock_ when one is set and the steady clock otherwise. A deadline
// and the times compared with it must both come from here.
std::int64_t LobbyConnection::now_ms() const {
    return clock_ ? clock_() : steady_ms();
}

// Takes the oldest queued frame of this type, pumping until one arrives. The queue is searched
// before time and connection are checked, so a timeout of 0 still returns a queued answer, as does
// a connection that closed right after delivering it. Frames of other types stay queued for their
// own callers.
std::optional<LobbyFrame> LobbyConnection::wait_frame(std::uint16_t type, int timeout_ms) {
    const std::int64_t deadline = now_ms() + timeout_ms;
    while (true) {
        const auto found =
            std::find_if(responses_.begin(), responses_.end(),
                         [&](const LobbyFrame& frame) { return frame.type == type; });
        if (found != responses_.end()) {
            LobbyFrame frame = std::move(*found);
            responses_.erase(found);
            // The size is read from the local frame, because the queue's entry was moved from and
            // is already erased.
            queued_bytes_ -= frame.payload.size();
            return frame;
        }
        const int left = wait_left(deadline, now_ms());
        if (left <= 0 || !is_open()) {
            return std::nullopt;
        }
        pump(std::min(left, kWaitSlice));
    }
}

// Hands rows to take until it returns true for the last one. False means that the time ran out,
// the connection closed or kListRowLimit rows passed without an end; rows taken by then have
// already been handed over.
bool LobbyConnection::read_rows(std::uint16_t type, int timeout_ms,
                                const std::function<bool(LobbyFrame& row)>& take) {
    // One time limit for the whole read: a server trickling rows must not
    // hold the caller a time limit per row.
    const std::int64_t deadline = now_ms() + timeout_ms;
    for (std::size_t rows = 0; rows < kListRowLimit; ++rows) {
        // With a limit of 5000 ms, rows that took 3000 leave 2000 for the rest. Once nothing is
        // left, rows already queued are still taken.
        auto frame = wait_frame(type, wait_left(deadline, now_ms()));
        if (!frame) {
            return false;
        }
        if (take(*frame)) {
            return true;
        }
    }
    return false;
}

// Gathers a list whose last row has a non-zero byte at end_flag_offset. After a timeout or close
// the rows so far are returned, so a caller who needs the full list has to check the last frame.
std::vector<LobbyFrame> LobbyConnection::collect_frames(std::uint16_t type,
                                                        std::size_t end_flag_offset,
                                                        int timeout_ms) {
    std::vector<LobbyFrame> frames;
    read_rows(type, timeout_ms, [&](LobbyFrame& frame) {
        const bool last =
            frame.payload.size() <= end_flag_offset || frame.payload[end_flag_offset] != 0;
        frames.push_back(std::move(frame));
        return last;
    });
    return frames;
}

// Only sends; the server's answer arrives as push 0xF002 and shows in hello_answered_ after a
// later pump.
void LobbyConnection::send_hello(std::uint8_t platform, std::uint32_t value,
                                 std::uint32_t capabilities) {
    HelloFields hello;
    hello.platform = platform;
    hello.client_value = value;
    hello.capabilities = capabilities;
    send_frame(kHelloType, encode_hello(hello));
}

std::vector<std::string> LobbyConnection::take_server_lines() {
    std::vector<std::string> lines(std::make_move_iterator(server_lines_.begin()),
                                   std::make_move_iterator(server_lines_.end()));
    server_lines_.clear();
    return lines;
}

// Hands over the stored notices and empties the store. The counts of cut and dropped notices are
// not reset here.
std::vector<LobbyNotice> LobbyConnection::take_notices() {
    std::vector<LobbyNotice> notices(std::make_move_iterator(notices_.begin()),
                                     std::make_move_iterator(notices_.end()));
    notices_.clear();
    return notices;
}

// Returns 0 for an account that is not in the latest badge list, and the first match if an id is
// listed twice.
std::uint8_t LobbyConnection::badge_platform(std::uint32_t account_id) const {
    const auto found =
        std::find_if(badges_.begin(), badges_.end(),
                     [&](const PlatformBadge& badge) { return badge.account_id == account_id; });
    return found == badges_.end() ? 0 : found->platform;
}

std::optional<RelayPeerEndpoint> LobbyConnection::relay_peer(std::uint32_t peer_id) const {
    const auto found = relay_peers_.find(peer_id);
    if (found == relay_peers_.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Gives each received list out once. No value means none has come since the last take, which
// differs from a list that came empty.
std::optional<std::vector<RecentPlayer>> LobbyConnection::take_recent_players() {
    return std::exchange(recent_players_, std::nullopt);
}

}  // namespace tovik::online
