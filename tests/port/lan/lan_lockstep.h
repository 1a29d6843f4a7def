#pragma once
// One made-up clock for the consoles of a LAN test run. A coordinator steps
// the run's ticks: a member (one console) ends its tick and waits until every
// member has ended that tick too, and the next one begins everywhere at once.
// The datagrams a member sends in tick N are in their receivers' sockets when
// tick N + 1 begins, and come out in one order (by the tick they were sent
// in, their sender and the sender's count), however the machine schedules the
// consoles; none sent in tick N + 1 comes out before tick N + 2. The notes the
// members leave each other (files of a meeting folder) appear between two
// ticks, written by the coordinator while every member waits. The run's clock
// reads whole milliseconds of its ticks, one console frame each, so the
// network's times, resends and impairments are counted in frames.
//
// A run's transcripts and captures are then the same at any load and on any
// number of cores, and a failing seed is a reproducer.
//
// Members and coordinator talk over 127.0.0.1 UDP (the consoles may be
// threads of one process or processes of their own, on Linux or under Wine):
// a member resends its end of tick until the coordinator answers, and the
// coordinator answers a repeated one with the start it sent, so a lost
// datagram only delays a tick.

#include "lan_socket.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace tovik::lan::test {

// One tick of the run's clock: the console's 29.97 Hz frame.
inline constexpr std::uint64_t kLockstepTickMicroseconds = 33367;

// The run's clock in whole milliseconds at `tick`, counted from 1 (a LAN
// clock keeps 0 for "never").
inline std::uint64_t lockstep_milliseconds(std::uint64_t tick) {
    return 1 + tick * kLockstepTickMicroseconds / 1000;
}

class LockstepSocket;

// One console of a run. Used from one thread, as its sockets are.
class LockstepMember {
public:
    // Joins the run whose coordinator listens on 127.0.0.1:`coordinator_port`
    // as member `index` (its console's index, below 256). Tick 0 lasts until
    // the member's first `step`. A step waits `start_limit` at most for the
    // next tick to begin: a console loading its level under the sanitizers
    // on a loaded machine holds every other console for a minute or more.
    LockstepMember(std::uint16_t coordinator_port, std::uint32_t index,
                   std::chrono::milliseconds start_limit = std::chrono::minutes(10));
    // Leaves the run if the member has not.
    ~LockstepMember();
    LockstepMember(const LockstepMember&) = delete;
    LockstepMember& operator=(const LockstepMember&) = delete;

    std::uint32_t index() const { return index_; }
    // Any thread may read the tick and the clock (a console's load pump
    // reads it beside the thread that steps).
    std::uint64_t tick() const { return tick_.load(std::memory_order_relaxed); }
    // The run's clock during the current tick.
    std::uint64_t now_ms() const { return lockstep_milliseconds(tick()); }
    // The run's clock as the LAN layer reads clocks; it reads this member,
    // which must outlive its users.
    LanClock clock() const;
    // Ends the current tick and returns once the run's next tick began: every
    // member ended this one, its datagrams were counted and the notes left in
    // it are written. Throws when the coordinator does not begin it within
    // the start limit; the member has then left.
    void step();
    // Writes `text` to `path` (whole: aside, then renamed) between this tick
    // and the next: every member sees it from the next tick on.
    void note(const std::filesystem::path& path, const std::string& text);
    // Ends the member's part in the run: what it sent and the notes it left
    // in this tick are counted and written, and the run goes on without it.
    void leave();
    // UDP sockets bound to `bind_address` (host order) whose datagrams keep
    // to the run's ticks. The factory uses this member, which must outlive
    // its sockets.
    LanSocketFactory socket_factory(std::uint32_t bind_address);

private:
    friend class LockstepSocket;

    void send_end(std::uint8_t type);
    std::vector<unsigned char> end_message(std::uint8_t type);
    // The coordinator's answer of `type` for tick `tick`, the end message
    // sent again `resend` apart; none after `limit`.
    std::optional<std::vector<unsigned char>> answer(std::uint8_t type, std::uint64_t tick,
                                                     const std::vector<unsigned char>& message,
                                                     std::chrono::milliseconds resend,
                                                     std::chrono::milliseconds limit);

    // Each datagram a socket sends: its number, and the count of those to
    // `port` in this tick.
    std::uint32_t next_sequence() { return sequence_++; }
    void count_sent(std::uint16_t port) { ++sent_[port]; }
    void bound(LockstepSocket& socket, std::uint16_t port);
    void unbound(LockstepSocket& socket, std::uint16_t port);
    // What the earlier ticks sent to `port`: datagram counts by tick.
    std::map<std::uint64_t, std::uint32_t>& expected(std::uint16_t port) { return expected_[port]; }

    std::uint32_t index_;
    std::chrono::milliseconds start_limit_;
    LanAddress coordinator_;
    std::unique_ptr<LanSocket> control_;
    std::atomic<std::uint64_t> tick_{0};
    bool left_ = false;
    std::uint32_t sequence_ = 0;
    std::map<std::uint16_t, std::uint32_t> sent_;
    std::vector<std::pair<std::string, std::string>> notes_;
    std::map<std::uint16_t, std::map<std::uint64_t, std::uint32_t>> expected_;
    // The open sockets, which every step empties into their held datagrams:
    // a console that reads none for many ticks (held back, or loading) must
    // not have the system drop what its socket's buffer no longer holds.
    std::vector<LockstepSocket*> sockets_;
};

// A member's socket: an outgoing datagram carries the tick it was sent in
// (and its sender and number), which the receiving socket takes off again.
// A receive first waits (a moment at most) for every datagram the earlier
// ticks sent to this socket's port, then gives the held ones of earlier ticks
// in their order; those of the current tick wait for the next. A datagram
// without the tag (from a peer outside the run) comes out at once.
class LockstepSocket final : public LanSocket {
public:
    LockstepSocket(LockstepMember& member, std::unique_ptr<LanSocket> inner);
    ~LockstepSocket() override;
    LockstepSocket(const LockstepSocket&) = delete;
    LockstepSocket& operator=(const LockstepSocket&) = delete;

    bool open(std::uint16_t port, const LanSocketOptions& options) override;
    void close() override;
    bool is_open() const override { return inner_->is_open(); }
    std::uint16_t local_port() const override { return inner_->local_port(); }
    bool send_to(const LanAddress& to, std::span<const unsigned char> data) override;
    std::optional<std::size_t> receive_from(LanAddress& from,
                                            std::span<unsigned char> buffer) override;
    std::vector<LanAddress> broadcast_endpoints(std::uint16_t port) const override {
        return inner_->broadcast_endpoints(port);
    }

private:
    struct Held {
        LanAddress from;
        std::vector<unsigned char> data;
    };
    // (tick, sender, sender's number)
    using Order = std::tuple<std::uint64_t, std::uint32_t, std::uint32_t>;

    friend class LockstepMember;

    // Takes every datagram waiting in the inner socket; false when none was.
    bool take_waiting();
    // Waits for what the earlier ticks sent here.
    void settle();

    LockstepMember& member_;
    std::unique_ptr<LanSocket> inner_;
    std::uint16_t port_ = 0;
    std::map<Order, Held> held_;
    std::vector<Held> foreign_;
    std::map<std::uint64_t, std::uint32_t> received_;
    std::vector<unsigned char> scratch_;
};

// How the members of a run play one tick: all at once (consoles in
// processes of their own), or one after another in the order of their
// numbers (consoles that are threads of one process and share its memory:
// whatever one leaves there in a tick the next finds, in every run alike).
// Tick 0, each member's setup before its first step, is played at once.
enum class LockstepTurns { at_once, one_at_a_time };

// The run's ticks. Used from one thread: the harness that started the
// consoles serves it between its other duties (or a thread of its own serves
// it when the consoles are the process's threads: `LockstepServer`).
class LockstepCoordinator {
public:
    // A run of `members` members, numbered 0 to members - 1; the first tick
    // ends once every one of them ended it.
    explicit LockstepCoordinator(std::uint32_t members,
                                 LockstepTurns turns = LockstepTurns::at_once);
    LockstepCoordinator(const LockstepCoordinator&) = delete;
    LockstepCoordinator& operator=(const LockstepCoordinator&) = delete;

    // The port the members join on (127.0.0.1).
    std::uint16_t port() const;
    // Answers the members for `wait`; false once every member left or was
    // removed (then at once).
    bool serve(std::chrono::milliseconds wait);
    // Member `member` is gone without leaving (its process ended): the run
    // goes on without it from the next tick on.
    void remove(std::uint32_t member);
    // The tick being played: every live member ended the ones before.
    std::uint64_t tick() const { return tick_; }
    bool over() const;

    // Called once every live member ended tick `tick` and its notes are
    // written, before the next begins: a harness may end a console there
    // (and `remove` it), at a point of the run every member agrees on.
    std::function<void(std::uint64_t tick)> between_ticks;

private:
    struct Member {
        std::optional<LanAddress> address;
        bool started = false;  // given the start of the tick
        bool arrived = false;
        bool gone = false;
        std::vector<unsigned char> last_start;
        std::vector<std::pair<std::string, std::string>> notes;
    };
    void take(const LanAddress& from, std::span<const unsigned char> message);
    // Starts the next tick once every live member ended this one (one at a
    // time: gives the next member its start of this tick).
    void advance();
    void give_start(std::uint32_t member);
    void write_notes();

    std::vector<Member> members_;
    LockstepTurns turns_;
    std::vector<unsigned char> start_body_;  // the ended tick's counts
    std::unique_ptr<LanSocket> socket_;
    std::uint64_t tick_ = 0;
    std::map<std::uint16_t, std::uint32_t> counts_;
    bool advancing_ = false;
};

// A coordinator served on a thread of its own until every member is gone
// (consoles that are threads of one process); `between_ticks` runs on that
// thread.
class LockstepServer {
public:
    explicit LockstepServer(
        std::uint32_t members, LockstepTurns turns = LockstepTurns::at_once,
        std::function<void(LockstepCoordinator&, std::uint64_t)> between_ticks = {});
    // Waits until every member is gone.
    ~LockstepServer();
    LockstepServer(const LockstepServer&) = delete;
    LockstepServer& operator=(const LockstepServer&) = delete;

    std::uint16_t port() const { return coordinator_.port(); }
    // Waits until every member is gone; what stopped the coordinator, or
    // nothing.
    std::string finish();

private:
    LockstepCoordinator coordinator_;
    std::thread thread_;
    std::string error_;
};

}  // namespace tovik::lan::test
