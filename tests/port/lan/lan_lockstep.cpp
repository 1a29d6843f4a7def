/*
 * Keeps several processes on one shared tick count, so that datagrams between them are read in the
 * same order in each run. A member ends its tick by telling the coordinator how many datagrams it
 * sent to each port; the coordinator adds these up and hands the sums out with the start of the
 * next tick. A member's sockets use the sums to wait for what is still under way, and release a
 * datagram only in a later tick than it was sent in. Control messages travel over UDP and are
 * repeated until answered, so both sides have to tolerate duplicates.
 */
#include "lan_lockstep.h"

#include "console_wire_codec.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

namespace tovik::lan::test {
namespace {

constexpr std::uint32_t kLocalhost = 0x7F000001u;

// The members' and the coordinator's messages: "TBLS", the type, the member,
// the tick (little-endian), then the type's body.
constexpr std::array<unsigned char, 4> kControlMagic = {'T', 'B', 'L', 'S'};
constexpr std::uint8_t kEnd = 1;    // a member ended the tick: its counts and notes
constexpr std::uint8_t kLeave = 2;  // the same, and the member leaves the run
constexpr std::uint8_t kStart = 3;  // the coordinator began the tick: the last one's counts
constexpr std::uint8_t kBye = 4;    // the coordinator took the leave
// 14 bytes: magic, type, member and tick. The member is a single byte, which is why indices stop
// at 255.
constexpr std::size_t kControlHead = 4 + 1 + 1 + 8;
// A game datagram's tag: "TBLD", the sender, the tick it was sent in and the
// sender's number of it.
constexpr std::array<unsigned char, 4> kDataMagic = {'T', 'B', 'L', 'D'};
// 17 bytes put in front of each payload, so a game datagram has that much less room than
// kLargestDatagram.
constexpr std::size_t kDataTag = 4 + 1 + 8 + 4;
// The most a UDP datagram carries over IPv4: 65535 less 20 bytes of IP header and 8 of UDP header.
constexpr std::size_t kLargestDatagram = 65507;

constexpr std::chrono::milliseconds kResend{250};
// Short, because a leaving member may find its coordinator gone and must not hang at its end.
constexpr std::chrono::seconds kLeaveLimit{5};
// How long a receive waits for a datagram the earlier ticks sent: on
// 127.0.0.1 it is in the socket when its send returned, unless the system
// deferred the delivery for a moment.
constexpr std::chrono::seconds kDeliveryLimit{10};
constexpr std::chrono::microseconds kPause{50};

// Keeps the low 16 bits and drops the rest without notice, so callers have to pass values below
// 65536. 0x1234 goes out as 34 12.
void put16(std::vector<unsigned char>& out, std::uint32_t value) {
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}
void put32(std::vector<unsigned char>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}
void put64(std::vector<unsigned char>& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// The messages are read with the console wire's little-endian reader: a
// read past the end fails the message. Its wider fields and texts:
std::uint64_t read64(LeSpanReader& in) {
    // Read in a statement of its own: within one expression the order of the two u32() calls would
    // be unspecified and the halves could be swapped.
    const std::uint64_t low = in.u32();
    return low | std::uint64_t{in.u32()} << 32;
}
// The size comes from the message and can be as large as 32 bits allow. The loop ends at the first
// failed read, so a wrong size costs no more than the bytes that are there.
std::string read_text(LeSpanReader& in, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size && !in.error(); ++i)
        text.push_back(static_cast<char>(in.u8()));
    return text;
}
// Bytes left over count as malformed too, not just a message that ended early.
bool read_whole(const LeSpanReader& in, std::span<const unsigned char> bytes) {
    return !in.error() && in.position() == bytes.size();
}

struct Head {
    std::uint8_t type = 0;
    std::uint32_t member = 0;
    std::uint64_t tick = 0;
};

std::vector<unsigned char> control_head(std::uint8_t type, std::uint32_t member,
                                        std::uint64_t tick) {
    std::vector<unsigned char> out(kControlMagic.begin(), kControlMagic.end());
    out.push_back(type);
    out.push_back(static_cast<unsigned char>(member));
    put64(out, tick);
    return out;
}

// Leaves the reader at the start of the body, so the caller goes on with the same reader. The size
// is checked first, so the comparison and the reads of the head stay within the message.
std::optional<Head> read_head(LeSpanReader& in, std::span<const unsigned char> bytes) {
    if (bytes.size() < kControlHead ||
        !std::equal(kControlMagic.begin(), kControlMagic.end(), bytes.begin()))
        return std::nullopt;
    // Steps over the magic, which was compared just above.
    in.u32();
    Head head;
    head.type = in.u8();
    head.member = in.u8();
    head.tick = read64(in);
    return head;
}

void put_counts(std::vector<unsigned char>& out,
                const std::map<std::uint16_t, std::uint32_t>& counts) {
    put16(out, static_cast<std::uint32_t>(counts.size()));
    for (const auto& [port, count] : counts) {
        put16(out, port);
        put32(out, count);
    }
}

// An empty result means the message ended early, which differs from an empty map: that is a tick
// in which nothing was sent. A port listed twice has its counts added.
std::optional<std::map<std::uint16_t, std::uint32_t>> read_counts(LeSpanReader& in) {
    std::map<std::uint16_t, std::uint32_t> counts;
    const std::uint16_t entries = in.u16();
    for (std::uint16_t i = 0; i < entries && !in.error(); ++i) {
        const std::uint16_t port = in.u16();
        counts[port] += in.u32();
    }
    if (in.error()) return std::nullopt;
    return counts;
}

// The text goes to a ".part" file beside the target and is renamed when complete, so a process
// waiting for the name does not open a half-written note. The folder has to exist already.
void write_note(const std::string& path, const std::string& text) {
    const std::filesystem::path target(path);
    const std::filesystem::path aside = target.string() + ".part";
    {
        std::ofstream out(aside, std::ios::binary);
        out << text;
        // Flushed and checked while the stream is still open, since its destructor would swallow a
        // write error. The block then closes the file before the rename.
        if (!out.flush())
            throw std::runtime_error("The lockstep run could not write the note " + path + ".");
    }
    std::error_code error;
    std::filesystem::rename(aside, target, error);
    if (error)
        throw std::runtime_error("The lockstep run could not put the note " + path +
                                 " in place: " + error.message() + ".");
}

bool loopback(const LanAddress& to) {
    return (to.address >> 24) == 127;
}

}  // namespace

// ---- the member ------------------------------------------------------------

LockstepMember::LockstepMember(std::uint16_t coordinator_port, std::uint32_t index,
                               std::chrono::milliseconds start_limit)
    : index_(index),
      start_limit_(start_limit),
      coordinator_{kLocalhost, coordinator_port},
      control_(lan_udp_socket_factory(kLocalhost)()) {
    if (index > 255) throw std::invalid_argument("A lockstep member's index is below 256.");
    if (coordinator_port == 0)
        throw std::invalid_argument("A lockstep run needs its coordinator's port.");
    // Any free port will do. The coordinator learns it from the member's first message and
    // afterwards ignores that index from another address.
    if (!control_->open(0, {}))
        throw std::runtime_error("A lockstep member could not open its socket.");
}

// Leaving can throw, for instance when the last notes do not fit one datagram, and an exception
// must not escape a destructor.
LockstepMember::~LockstepMember() {
    if (left_) return;
    try {
        leave();
    } catch (...) {
        // The run's end: whatever kept the leave from going, the coordinator's
        // harness sees the console end.
    }
}

// The clock holds a pointer to this member and must not be called after the member is destroyed.
LanClock LockstepMember::clock() const {
    return [this] { return now_ms(); };
}

// Empties the counts and notes into the message, so it can be built once per tick; a repeat has to
// send the same bytes again. The size is checked before the clearing, so nothing is lost when it
// throws.
std::vector<unsigned char> LockstepMember::end_message(std::uint8_t type) {
    std::vector<unsigned char> out = control_head(type, index_, tick());
    put_counts(out, sent_);
    put16(out, static_cast<std::uint32_t>(notes_.size()));
    for (const auto& [path, text] : notes_) {
        put16(out, static_cast<std::uint32_t>(path.size()));
        out.insert(out.end(), path.begin(), path.end());
        put32(out, static_cast<std::uint32_t>(text.size()));
        out.insert(out.end(), text.begin(), text.end());
    }
    if (out.size() > kLargestDatagram)
        throw std::runtime_error(
            "A lockstep member left more notes in one tick than one datagram holds.");
    sent_.clear();
    notes_.clear();
    return out;
}

// Sends the message and blocks until the answer of this type, tick and member comes, repeating the
// message after each resend interval. Returns nothing once the limit has passed.
std::optional<std::vector<unsigned char>> LockstepMember::answer(
    std::uint8_t type, std::uint64_t tick, const std::vector<unsigned char>& message,
    std::chrono::milliseconds resend, std::chrono::milliseconds limit) {
    const auto began = std::chrono::steady_clock::now();
    auto sent = began;
    control_->send_to(coordinator_, message);
    std::vector<unsigned char> buffer(kLargestDatagram);
    for (;;) {
        LanAddress from;
        while (const std::optional<std::size_t> got = control_->receive_from(from, buffer)) {
            if (from != coordinator_) continue;
            const std::span<const unsigned char> bytes(buffer.data(), *got);
            LeSpanReader in(bytes);
            const std::optional<Head> head = read_head(in, bytes);
            // A repeat can bring the same start twice, and the second copy then waits in the
            // socket during the next step. Comparing the tick throws it away.
            if (head && head->type == type && head->tick == tick && head->member == index_)
                return std::vector<unsigned char>(bytes.begin(), bytes.end());
        }
        const auto now = std::chrono::steady_clock::now();
        // Checked after the socket has been emptied, so an answer that is already there wins over
        // the limit.
        if (now - began > limit) return std::nullopt;
        if (now - sent > resend) {
            control_->send_to(coordinator_, message);
            sent = now;
        }
        std::this_thread::sleep_for(kPause);
    }
}

void LockstepMember::bound(LockstepSocket& socket, std::uint16_t port) {
    // Creates the port's empty entry. step() keeps counts just for ports that have one, so without
    // this line the socket would never wait for its datagrams.
    expected_[port];
    sockets_.push_back(&socket);
}

void LockstepMember::unbound(LockstepSocket& socket, std::uint16_t port) {
    expected_.erase(port);
    sockets_.erase(std::remove(sockets_.begin(), sockets_.end(), &socket), sockets_.end());
}

// Blocks until the coordinator has begun the next tick, which takes the other members' ends too.
// Called by the thread that uses the sockets, as it fills the same maps without a lock.
void LockstepMember::step() {
    if (left_) throw std::logic_error("A lockstep member that left steps no more ticks.");
    // Moves waiting datagrams out of the system's limited buffers before the wait, which may last
    // as long as the other members need for their tick.
    for (LockstepSocket* socket : sockets_) socket->take_waiting();
    const std::vector<unsigned char> end = end_message(kEnd);
    const std::uint64_t next = tick() + 1;
    const std::optional<std::vector<unsigned char>> start =
        answer(kStart, next, end, kResend, start_limit_);
    if (!start) {
        // A coordinator that stopped answering would not take a leave either.
        left_ = true;
        throw std::runtime_error("The lockstep coordinator did not begin tick " +
                                 std::to_string(next) + " in time.");
    }
    LeSpanReader in(*start);
    read_head(in, *start);
    const std::optional<std::map<std::uint16_t, std::uint32_t>> counts = read_counts(in);
    if (!counts || !read_whole(in, *start))
        throw std::runtime_error("The lockstep coordinator's start of tick " +
                                 std::to_string(next) + " is malformed.");
    // The sums cover the whole run, so other members' ports are passed over. They belong to the
    // tick just ended: a start of tick 8 with count 3 for a port makes its socket wait for three
    // datagrams of tick 7.
    for (const auto& [port, count] : *counts) {
        const auto own = expected_.find(port);
        if (own != expected_.end() && count != 0) own->second[next - 1] += count;
    }
    // Moved on last, when the counts are in place. The relaxed store orders no other memory, so
    // another thread may read the number but conclude nothing from it about the maps.
    tick_.store(next, std::memory_order_relaxed);
}

// Nothing is written here. The note travels with the end of the tick, and the coordinator writes
// it once the remaining members have ended theirs.
void LockstepMember::note(const std::filesystem::path& path, const std::string& text) {
    if (left_) throw std::logic_error("A lockstep member that left leaves no notes.");
    notes_.emplace_back(path.string(), text);
}

void LockstepMember::leave() {
    if (left_) return;
    // Set before the message is built, so that if building it throws, the destructor does not try
    // again.
    left_ = true;
    const std::vector<unsigned char> end = end_message(kLeave);
    // A coordinator already gone (its harness ended) need not answer.
    answer(kBye, tick(), end, kResend, kLeaveLimit);
}

// The sockets keep a reference to this member and unregister from it when they close, so the
// member has to outlive both the factory and its sockets.
LanSocketFactory LockstepMember::socket_factory(std::uint32_t bind_address) {
    return [this, inner = lan_udp_socket_factory(bind_address)]() -> std::unique_ptr<LanSocket> {
        return std::make_unique<LockstepSocket>(*this, inner());
    };
}

// ---- the member's socket -----------------------------------------------------

LockstepSocket::LockstepSocket(LockstepMember& member, std::unique_ptr<LanSocket> inner)
    : member_(member), inner_(std::move(inner)) {}

LockstepSocket::~LockstepSocket() {
    close();
}

bool LockstepSocket::open(std::uint16_t port, const LanSocketOptions& options) {
    close();
    if (!inner_->open(port, options)) return false;
    // The port really bound, which differs from the argument when that is 0. Senders count by this
    // number, so the registration has to use it.
    port_ = inner_->local_port();
    member_.bound(*this, port_);
    return true;
}

void LockstepSocket::close() {
    // A port other than 0 means the socket is registered, so a second close() does not unregister
    // twice.
    if (port_ != 0) member_.unbound(*this, port_);
    port_ = 0;
    held_.clear();
    foreign_.clear();
    received_.clear();
    inner_->close();
}

// Puts the tag in front of the payload, so the receiver can sort by tick, sender and number
// whatever the order of arrival.
bool LockstepSocket::send_to(const LanAddress& to, std::span<const unsigned char> data) {
    if (!inner_->is_open()) return false;
    scratch_.assign(kDataMagic.begin(), kDataMagic.end());
    scratch_.push_back(static_cast<unsigned char>(member_.index()));
    put64(scratch_, member_.tick());
    put32(scratch_, member_.next_sequence());
    scratch_.insert(scratch_.end(), data.begin(), data.end());
    // Only a successful send may be counted: a counted datagram that never left would hold the
    // receiver up for kDeliveryLimit.
    const bool sent = inner_->send_to(to, scratch_);
    // A broadcast reaches whoever listens, so no receiver can wait for it.
    if (sent && loopback(to)) member_.count_sent(to.port);
    return sent;
}

bool LockstepSocket::take_waiting() {
    bool any = false;
    // send_to() uses the same buffer and leaves it as short as its last message, so it is brought
    // back to full size before reading.
    scratch_.resize(kLargestDatagram);
    LanAddress from;
    while (const std::optional<std::size_t> got = inner_->receive_from(from, scratch_)) {
        any = true;
        const std::span<const unsigned char> bytes(scratch_.data(), *got);
        // Not from a lockstep socket, so it has no tick to be held for and receive_from() hands it
        // out first.
        if (bytes.size() < kDataTag ||
            !std::equal(kDataMagic.begin(), kDataMagic.end(), bytes.begin())) {
            foreign_.push_back({from, {bytes.begin(), bytes.end()}});
            continue;
        }
        LeSpanReader in(bytes);
        in.u32();
        const std::uint32_t sender = in.u8();
        const std::uint64_t tick = read64(in);
        const std::uint32_t number = in.u32();
        // The map keeps datagrams sorted by its key. If sender 2's number 5 arrives before sender
        // 0's number 9, both of tick 7, sender 0's is still given out first.
        held_[Order{tick, sender, number}] = Held{from, {bytes.begin() + kDataTag, bytes.end()}};
        // Counts arrivals and not what is held, because datagrams already handed out have left
        // held_ but still belong to the tick's sum.
        ++received_[tick];
    }
    return any;
}

// Waits until each earlier tick's datagrams for this port have all arrived. Without it, a datagram
// the system delivered late would be read after ones that sort behind it.
void LockstepSocket::settle() {
    std::map<std::uint64_t, std::uint32_t>& due = member_.expected(port_);
    for (auto it = due.begin(); it != due.end() && it->first < member_.tick();) {
        const auto give_up = std::chrono::steady_clock::now() + kDeliveryLimit;
        while (received_[it->first] < it->second) {
            // While datagrams keep coming, the loop goes straight back to the count without a
            // pause or a look at the deadline.
            if (take_waiting()) continue;
            if (std::chrono::steady_clock::now() > give_up) {
                std::cerr << "Lockstep: " << it->second - received_[it->first] << " of the "
                          << it->second << " datagrams sent to port " << port_ << " in tick "
                          << it->first << " never came; the run goes on without them\n";
                // Falls through to the erasing below, so a tick with losses is given up once and
                // does not delay the next receive again.
                break;
            }
            std::this_thread::sleep_for(kPause);
        }
        received_.erase(it->first);
        it = due.erase(it);
    }
    // Counts of ticks no sender told of (a datagram of an earlier binding of
    // this port) are not waited for.
    while (!received_.empty() && received_.begin()->first + 1 < member_.tick() &&
           !due.contains(received_.begin()->first))
        received_.erase(received_.begin());
}

std::optional<std::size_t> LockstepSocket::receive_from(LanAddress& from,
                                                        std::span<unsigned char> buffer) {
    if (!inner_->is_open()) return std::nullopt;
    // Reads first and settles second, so that when everything has arrived settle() need not touch
    // the socket.
    take_waiting();
    settle();
    const auto give = [&](const Held& held) {
        from = held.from;
        // A buffer smaller than the datagram gets its beginning and the rest is lost, as the
        // caller drops the entry afterwards.
        const std::size_t size = std::min(held.data.size(), buffer.size());
        std::copy_n(held.data.begin(), size, buffer.begin());
        return size;
    };
    if (!foreign_.empty()) {
        const std::size_t size = give(foreign_.front());
        foreign_.erase(foreign_.begin());
        return size;
    }
    // What was sent in tick 7 can be read from tick 8 on. The first key has the lowest tick, so if
    // it is too new, so are the others.
    if (held_.empty() || std::get<0>(held_.begin()->first) >= member_.tick()) return std::nullopt;
    // Copied out before the erase, which destroys the entry the reference points to.
    const std::size_t size = give(held_.begin()->second);
    held_.erase(held_.begin());
    return size;
}

// ---- the coordinator ---------------------------------------------------------

LockstepCoordinator::LockstepCoordinator(std::uint32_t members, LockstepTurns turns)
    : members_(members), turns_(turns), socket_(lan_udp_socket_factory(kLocalhost)()) {
    // The index travels in one byte, so 256 members use the values 0 to 255.
    if (members == 0 || members > 256)
        throw std::invalid_argument("A lockstep run has 1 to 256 members.");
    if (!socket_->open(0, {}))
        throw std::runtime_error("The lockstep coordinator could not open its socket.");
}

std::uint16_t LockstepCoordinator::port() const {
    return socket_->local_port();
}

bool LockstepCoordinator::over() const {
    return std::all_of(members_.begin(), members_.end(), [](const Member& m) { return m.gone; });
}

// For a member that ended without a leave, which would otherwise hold the tick open forever. Takes
// no lock, so call it from the serving thread, such as from between_ticks.
void LockstepCoordinator::remove(std::uint32_t member) {
    if (member >= members_.size()) throw std::out_of_range("No such lockstep member.");
    members_[member].gone = true;
    // Between two ticks the next one begins without it anyway.
    if (!advancing_) advance();
}

// Returns false when no member is left and true when the wait is over, so it can be called in a
// loop. Even a wait of zero empties the socket once; exceptions from notes or between_ticks come
// out here.
bool LockstepCoordinator::serve(std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    std::vector<unsigned char> buffer(kLargestDatagram);
    for (;;) {
        LanAddress from;
        bool any = false;
        while (const std::optional<std::size_t> got = socket_->receive_from(from, buffer)) {
            take(from, std::span<const unsigned char>(buffer.data(), *got));
            any = true;
        }
        if (over()) return false;
        if (std::chrono::steady_clock::now() >= until) return true;
        if (!any) std::this_thread::sleep_for(kPause);
    }
}

void LockstepCoordinator::take(const LanAddress& from, std::span<const unsigned char> message) {
    LeSpanReader in(message);
    const std::optional<Head> head = read_head(in, message);
    if (!head || head->member >= members_.size() || (head->type != kEnd && head->type != kLeave)) {
        std::cerr << "Lockstep: the coordinator dropped a message of " << message.size()
                  << " bytes from " << format_endpoint(from)
                  << " that is no member's end of a tick\n";
        return;
    }
    Member& member = members_[head->member];
    // The first message from an index fixes its address. A second process started with the same
    // index is thereby ignored instead of ending ticks for the first.
    if (member.address && *member.address != from) {
        std::cerr << "Lockstep: the coordinator dropped member " << head->member
                  << "'s message from " << format_endpoint(from) << ", not its address "
                  << format_endpoint(*member.address) << "\n";
        return;
    }
    member.address = from;
    const bool leaving = head->type == kLeave;
    // A repeat of an end already taken: its answer was lost.
    if (head->tick + 1 == tick_ && !leaving && !member.last_start.empty()) {
        // At tick 8, a repeated end of tick 7 gets the stored start again. When turns are taken,
        // that may still be the start of tick 7; the member discards it and receives the right one
        // at its turn.
        socket_->send_to(from, member.last_start);
        return;
    }
    if (member.gone || member.arrived || head->tick != tick_) {
        // A leave may be repeated because its answer was lost, so it is answered again without
        // being counted again.
        if (leaving) socket_->send_to(from, control_head(kBye, head->member, head->tick));
        return;
    }
    const std::optional<std::map<std::uint16_t, std::uint32_t>> counts = read_counts(in);
    std::vector<std::pair<std::string, std::string>> notes;
    // Without valid counts the reader is no longer at the notes, so none are read.
    const std::uint16_t note_count = counts ? in.u16() : 0;
    for (std::uint16_t i = 0; i < note_count && !in.error(); ++i) {
        // Each length is read just before its text, and path and text in separate statements, so
        // the order of the reads is fixed.
        std::string path = read_text(in, in.u16());
        std::string text = read_text(in, in.u32());
        notes.emplace_back(std::move(path), std::move(text));
    }
    if (!counts || !read_whole(in, message)) {
        std::cerr << "Lockstep: the coordinator dropped member " << head->member
                  << "'s malformed end of tick " << head->tick << "\n";
        return;
    }
    // Reached only when the message was read to its last byte, so a malformed end leaves no
    // partial counts or notes behind. Several senders to one port add up here.
    for (const auto& [port, count] : *counts) counts_[port] += count;
    member.notes.insert(member.notes.end(), notes.begin(), notes.end());
    if (leaving) {
        member.gone = true;
        socket_->send_to(from, control_head(kBye, head->member, head->tick));
    } else {
        // No answer goes out yet: the start of the next tick is the answer, and the member repeats
        // its end until it comes.
        member.arrived = true;
    }
    advance();
}

// Goes by member index and not by arrival, so when two members leave a note at the same path, the
// one with the higher index stays.
void LockstepCoordinator::write_notes() {
    for (Member& member : members_) {
        for (const auto& [path, text] : member.notes) write_note(path, text);
        member.notes.clear();
    }
}

// The body is the same for the members of a tick, the head carries the member's own index, which
// it checks. The message is kept so that a repeated end can be answered with it.
void LockstepCoordinator::give_start(std::uint32_t member) {
    Member& m = members_[member];
    m.started = true;
    m.last_start = control_head(kStart, member, tick_);
    m.last_start.insert(m.last_start.end(), start_body_.begin(), start_body_.end());
    if (m.address) socket_->send_to(*m.address, m.last_start);
}

// Called whenever a member ends or goes. Returns at the first member still playing; when none is
// left, it writes the notes, runs between_ticks and begins the next tick.
void LockstepCoordinator::advance() {
    // Tick 0 is every member's setup, played at once.
    const bool in_turn = turns_ == LockstepTurns::one_at_a_time && tick_ > 0;
    for (std::uint32_t i = 0; i < members_.size(); ++i) {
        Member& member = members_[i];
        if (member.gone || member.arrived) continue;
        // One at a time: the first member that has not ended this tick
        // plays it now, once every member before it has.
        if (in_turn && !member.started) give_start(i);
        return;
    }
    // Before between_ticks, so the callback finds the tick's files in place, and before the check
    // for the end, so the last members' notes are written too.
    write_notes();
    if (over()) return;
    if (between_ticks) {
        // Makes a remove() inside the callback just mark the member, as a nested advance() would
        // begin a tick in the middle of this one.
        advancing_ = true;
        try {
            between_ticks(tick_);
        } catch (...) {
            advancing_ = false;
            throw;
        }
        advancing_ = false;
    }
    // Raised before the starts are built: they carry the new tick's number with the counts of the
    // one before, which is what step() expects.
    ++tick_;
    start_body_.clear();
    put_counts(start_body_, counts_);
    counts_.clear();
    for (Member& member : members_) {
        member.arrived = false;
        member.started = false;
    }
    if (turns_ == LockstepTurns::one_at_a_time) {
        // Goes one level deep: the flags were just cleared, so the call starts the first remaining
        // member and returns, or finds that none is left.
        advance();
        return;
    }
    for (std::uint32_t i = 0; i < members_.size(); ++i)
        if (!members_[i].gone) give_start(i);
    // A member removed between the ticks may have been the last one waited for.
    if (over()) write_notes();
}

// ---- a coordinator on a thread of its own -----------------------------------

LockstepServer::LockstepServer(
    std::uint32_t members, LockstepTurns turns,
    std::function<void(LockstepCoordinator&, std::uint64_t)> between_ticks)
    : coordinator_(members, turns) {
    if (between_ticks)
        coordinator_.between_ticks = [this, between = std::move(between_ticks)](
                                         std::uint64_t tick) { between(coordinator_, tick); };
    // Started last, when the callback is in place, since the thread may call it at once. From here
    // until finish() the coordinator belongs to that thread.
    thread_ = std::thread([this] {
        try {
            while (coordinator_.serve(std::chrono::milliseconds(20))) {
            }
        } catch (const std::exception& e) {
            // An exception leaving the thread's function would end the process, so its text is
            // kept for finish().
            error_ = e.what();
        }
    });
}

// Waits until each member has left or been removed, so a member that never ends keeps the
// destructor waiting.
LockstepServer::~LockstepServer() {
    finish();
}

// The join makes the error text readable without a lock. A second call finds nothing to join and
// returns the same text; an empty one means that the thread caught no exception.
std::string LockstepServer::finish() {
    if (thread_.joinable()) thread_.join();
    return error_;
}

}  // namespace tovik::lan::test
