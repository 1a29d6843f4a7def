// The impaired socket: the impairment text, its description, and the drop,
// hold-back and duplicate decisions compared with a separate Python model.

#include "lan_impaired_socket.h"
#include "lan_loopback_network.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tovik::lan {
namespace {

// Exercises the parser and describer for impairment text, then the socket wrapper that applies the
// result. ImpairedRig joins a hand-moved clock, a RecordingSocket factory and a set of counters.
// Tests send small texts through the wrapper, move the clock and poll, then compare the log and
// counters. Time passes only when a test writes to the shared clock, and a held datagram needs a
// further call on its socket to leave. The decisions depend on the seed and on the order in which
// a factory makes its sockets, so creation order matters in these tests. The last test swaps the
// recorder for a loopback network.
struct ModelCase {
    const char* spec;
    int socket;
    int sends;
    const char* events;
    std::uint64_t sent, dropped, duplicated, delayed, forwarded;
};

const ModelCase kModelCases[] = {
#include "impairment_model_cases.inc"
};

TEST(LanImpairmentParse, AcceptsAndRefusesWithExactMessages) {
    struct Case {
        std::string spec;
        // Empty means that the text must be refused. Otherwise the whole struct is compared, so
        // keys absent from the text must keep their defaults.
        std::optional<LanImpairment> value;
        std::string error;
    };
    // The rows also fix the order of checks and the merging rules. The number is read before the
    // key is looked up, so 'nonsense=abc' is reported as having no number, not as an unknown key.
    // Empty pieces between commas are skipped, but text with nothing else is refused. A repeated
    // key takes the last value, and "duplicate" and "dup" write the same field. A fractional
    // reorder_ms is cut down, so 1.9 becomes 1. Both ends of each tested range are inclusive, as
    // with dup 0.9 and reorder_ms 2000.
    const std::vector<Case> cases = {
        {"", std::nullopt, "empty impairment"},
        {",", std::nullopt, "empty impairment"},
        {",,,", std::nullopt, "empty impairment"},
        {"loss", std::nullopt, "'loss' is not key=value"},
        {"loss=0.1,dup", std::nullopt, "'dup' is not key=value"},
        {"loss=", std::nullopt, "'loss=' has no number"},
        {"loss=0.1x", std::nullopt, "'loss=0.1x' has no number"},
        {"nonsense=abc", std::nullopt, "'nonsense=abc' has no number"},
        {"loss=0.95", std::nullopt, "loss must be in [0, 0.9]"},
        {"duplicate=1", std::nullopt, "duplicate must be in [0, 0.9]"},
        {"dup=-0.1", std::nullopt, "dup must be in [0, 0.9]"},
        {"reorder=nan", std::nullopt, "reorder must be in [0, 0.9]"},
        {"reorder_ms=2001", std::nullopt, "reorder_ms must be in [1, 2000]"},
        {"reorder_ms=0.5", std::nullopt, "reorder_ms must be in [1, 2000]"},
        {"seed=4294967296", std::nullopt, "seed must be a 32-bit number"},
        {"seed=-1", std::nullopt, "seed must be a 32-bit number"},
        {"Loss=0.1", std::nullopt, "unknown key 'Loss' (loss, dup, reorder, reorder_ms, seed)"},
        {" loss=0.1", std::nullopt, "unknown key ' loss' (loss, dup, reorder, reorder_ms, seed)"},
        {"loss=0.95,Loss=0.1", std::nullopt, "loss must be in [0, 0.9]"},  // the first error
        {"loss=0.1", LanImpairment{.loss = 0.1}, ""},
        {"reorder_ms=1.9", LanImpairment{.reorder_ms = 1}, ""},
        {"loss=0.1,loss=0.2", LanImpairment{.loss = 0.2}, ""},
        {"loss=0.1,,dup=0.2", LanImpairment{.loss = 0.1, .dup = 0.2}, ""},
        {"duplicate=0.3,dup=0.4", LanImpairment{.dup = 0.4}, ""},
        {"dup=0.4,duplicate=0.3", LanImpairment{.dup = 0.3}, ""},
        {"loss=0,dup=0.9,reorder=0.5,reorder_ms=2000,seed=4294967295,",
         LanImpairment{
             .loss = 0, .dup = 0.9, .reorder = 0.5, .reorder_ms = 2000, .seed = 4294967295ull},
         ""},
        {"seed=0", LanImpairment{.seed = 0}, ""},
        {"loss=1e-1", LanImpairment{.loss = 0.1}, ""},
    };
    for (const Case& c : cases) {
        std::string error = "untouched";
        const std::optional<LanImpairment> got = parse_lan_impairment(c.spec, &error);
        EXPECT_EQ(got, c.value) << "'" << c.spec << "'";
        EXPECT_EQ(c.value ? "untouched" : error, c.value ? "untouched" : c.error)
            << "'" << c.spec << "'";
        EXPECT_EQ(parse_lan_impairment(c.spec).has_value(), c.value.has_value());  // no error text
    }
}

// One third comes out as 0.333333 because a stream writes six significant digits by default. The
// first case also pins the defaults of the fields it leaves out, such as 40 ms and seed 1.
TEST(LanImpairmentDescribe, WritesFractionsAsAStreamDoes) {
    EXPECT_EQ(describe_lan_impairment({.loss = 0.1}),
              "loss 0.1, dup 0, reorder 0 (1..40 ms), seed 1");
    EXPECT_EQ(describe_lan_impairment(
                  {.loss = 0.05, .dup = 1.0 / 3.0, .reorder = 0.9, .reorder_ms = 7, .seed = 123}),
              "loss 0.05, dup 0.333333, reorder 0.9 (1..7 ms), seed 123");
}

// The wrapped socket: records each datagram it is handed as "payload@time".
class RecordingSocket final : public LanSocket {
public:
    // The clock, log and accept flag are shared pointers because the wrapper ends up owning this
    // socket. The test keeps its own handles and can still read or change them.
    RecordingSocket(std::shared_ptr<std::uint64_t> now, std::shared_ptr<std::string> log,
                    std::shared_ptr<bool> accept)
        : now_(std::move(now)), log_(std::move(log)), accept_(std::move(accept)) {}
    bool open(std::uint16_t port, const LanSocketOptions&) override {
        port_ = port;
        open_ = true;
        return true;
    }
    void close() override { open_ = false; }
    bool is_open() const override { return open_; }
    // Port 0 is reported while closed, although port_ keeps the number from the last open.
    std::uint16_t local_port() const override { return open_ ? port_ : 0; }
    // The datagram is logged before the result is chosen, so a refused send still shows in the
    // log. The time written is that of this call, not the due time of a held datagram.
    bool send_to(const LanAddress&, std::span<const unsigned char> data) override {
        // A space goes before each entry except the first, so the log can be compared with the
        // model's text or split on whitespace.
        if (!log_->empty()) {
            *log_ += ' ';
        }
        *log_ += std::string(data.begin(), data.end()) + "@" + std::to_string(*now_);
        return *accept_;
    }
    // Nothing ever arrives here. Receiving through the wrapper is therefore useful just for its
    // side effect of releasing held datagrams.
    std::optional<std::size_t> receive_from(LanAddress&, std::span<unsigned char>) override {
        return std::nullopt;
    }
    std::vector<LanAddress> broadcast_endpoints(std::uint16_t port) const override {
        return {{0x0A0000FFu, port}};
    }

private:
    std::shared_ptr<std::uint64_t> now_;
    std::shared_ptr<std::string> log_;
    std::shared_ptr<bool> accept_;
    std::uint16_t port_ = 0;
    bool open_ = false;
};

// The inner sockets and the wrapper read the same clock, so logged times and hold-back decisions
// agree. The counters are shared by all sockets made from one rig.
struct ImpairedRig {
    // Starts at 1000 rather than 0, and moves only when a test assigns to it.
    std::shared_ptr<std::uint64_t> now = std::make_shared<std::uint64_t>(1000);
    std::shared_ptr<std::string> log = std::make_shared<std::string>();
    std::shared_ptr<bool> accept = std::make_shared<bool>(true);
    std::shared_ptr<LanImpairmentStats> stats = std::make_shared<LanImpairmentStats>();
    LanSocketFactory factory;

    // The lambdas capture copies of the shared pointers, not the rig itself, so a copied factory
    // or a socket does not depend on the rig's lifetime.
    explicit ImpairedRig(const LanImpairment& impairment) {
        factory = lan_impaired_socket_factory(
            [now = now, log = log, accept = accept] {
                return std::make_unique<RecordingSocket>(now, log, accept);
            },
            impairment, stats, [now = now] { return *now; });
    }

    // Expects success whatever becomes of the datagram: a dropped, held or refused one also
    // returns true. Tests must look at the log or counters to learn its fate.
    static void send_text(LanSocket& socket, const std::string& text) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        EXPECT_TRUE(socket.send_to({0x7F000001u, 9}, {bytes, text.size()}));
    }
    // Gives the wrapper a chance to send what is due at the current time. The receive itself must
    // come back empty, since the recording socket has no input.
    static void poll(LanSocket& socket) {
        std::array<unsigned char, 4> buffer{};
        LanAddress from;
        EXPECT_FALSE(socket.receive_from(from, buffer).has_value());
    }
};

TEST(LanImpairedSocket, DecisionsEqualThePythonModel) {
    for (const ModelCase& c : kModelCases) {
        const std::optional<LanImpairment> impairment = parse_lan_impairment(c.spec);
        ASSERT_TRUE(impairment) << c.spec;
        ImpairedRig rig(*impairment);
        std::unique_ptr<LanSocket> socket;
        // Index 2 makes three sockets and keeps the last. The earlier ones are destroyed unused,
        // but they have taken numbers 0 and 1.
        for (int number = 0; number <= c.socket; ++number) {
            socket = rig.factory();  // sockets are numbered in the order they are made
        }
        ASSERT_TRUE(socket->open(0, {}));
        for (int i = 0; i < c.sends; ++i) {
            *rig.now = 1000 + 5 * static_cast<std::uint64_t>(i);
            ImpairedRig::send_text(*socket, std::to_string(i));
        }
        *rig.now = 1000 + 5 * static_cast<std::uint64_t>(c.sends) + 2001;
        // The clock now stands 2006 ms after the last send, past the longest permitted hold of
        // 2000 ms, so one poll must flush the queue. With 10 sends the last is at 1045, its latest
        // due time is 3045, and the poll comes at 3051.
        ImpairedRig::poll(*socket);
        EXPECT_EQ(*rig.log, c.events) << c.spec << " socket " << c.socket;
        const LanImpairmentStats& s = *rig.stats;
        // Comparing the counters as one vector makes a failure print all five together.
        EXPECT_EQ(
            (std::vector<std::uint64_t>{s.sent, s.dropped, s.duplicated, s.delayed, s.forwarded}),
            (std::vector<std::uint64_t>{c.sent, c.dropped, c.duplicated, c.delayed, c.forwarded}))
            << c.spec << " socket " << c.socket;
    }
}

TEST(LanImpairedSocket, SameSeedDifferentSocketsAndFactoryCopiesContinueTheNumbering) {
    const LanImpairment lossy{.loss = 0.5, .seed = 3};
    // Returns a copy of the log, so clearing it for the next socket does not alter an earlier
    // result. Nothing is held back with this impairment, so the log is complete when the loop
    // ends.
    const auto pattern = [](LanSocket& socket, ImpairedRig& rig) {
        rig.log->clear();
        socket.open(0, {});
        for (int i = 0; i < 64; ++i) {
            ImpairedRig::send_text(socket, std::to_string(i));
        }
        return *rig.log;
    };
    ImpairedRig rig(lossy);
    auto zero = rig.factory();
    // If the copy had its own counter, it would make another socket 0 and both patterns would be
    // equal. Differing patterns show that it continued with number 1.
    LanSocketFactory copy = rig.factory;
    auto one = copy();
    const std::string from_zero = pattern(*zero, rig);
    const std::string from_one = pattern(*one, rig);
    EXPECT_NE(from_zero, from_one);

    // A new rig starts numbering at 0 again, so its sockets must repeat the earlier patterns in
    // the same order of creation.
    ImpairedRig again(lossy);
    auto again_zero = again.factory();
    auto again_one = again.factory();
    EXPECT_EQ(pattern(*again_zero, again), from_zero);  // every run decides the same
    EXPECT_EQ(pattern(*again_one, again), from_one);
    auto two = again.factory();
    EXPECT_NE(pattern(*two, again), from_one);
}

TEST(LanImpairedSocket, NothingLostWithoutImpairment) {
    ImpairedRig rig({});
    auto socket = rig.factory();
    socket->open(0, {});
    for (int i = 0; i < 100; ++i) {
        ImpairedRig::send_text(*socket, "x");
    }
    EXPECT_EQ(rig.stats->sent, 100u);
    EXPECT_EQ(rig.stats->forwarded, 100u);
    // The counters are unsigned, so barring wraparound a zero sum means that each of the three is
    // zero.
    EXPECT_EQ(rig.stats->dropped + rig.stats->duplicated + rig.stats->delayed, 0u);
}

TEST(LanImpairedSocket, HeldDatagramLeavesAtItsDueTimeOnAnyCall) {
    // reorder 0.9 with reorder_ms 1: every held datagram is due 1 ms later.
    ImpairedRig rig({.reorder = 0.9, .reorder_ms = 1});
    auto socket = rig.factory();
    socket->open(0, {});
    for (int i = 0; i < 20; ++i) {
        ImpairedRig::send_text(*socket, std::to_string(i));
    }
    // All 20 sends happen at 1000 and the shortest hold is 1 ms, so nothing held can have left
    // yet. With no loss or duplicates, each datagram is either forwarded or held.
    const std::uint64_t held = rig.stats->delayed;
    EXPECT_GT(held, 10u);
    EXPECT_EQ(rig.stats->forwarded, 20u - held);
    *rig.now = 1001;
    ImpairedRig::poll(*socket);
    EXPECT_EQ(rig.stats->forwarded, 20u);
    const std::string log = *rig.log;
    EXPECT_EQ(log.find("@1002"), std::string::npos);
    // The ones sent at once come first, then the held ones in queueing order.
    std::istringstream entries(log);
    // Starts below the first payload, 0, so that payload passes the increasing-order check if it
    // was held.
    int previous_held = -1;
    bool releasing = false;
    for (std::string entry; entries >> entry;) {
        const int payload = std::stoi(entry.substr(0, entry.find('@')));
        if (entry.ends_with("@1001")) {
            releasing = true;
            EXPECT_GT(payload, previous_held) << log;
            previous_held = payload;
        } else {
            // Once an entry from the release has been seen, one sent at once may not follow it.
            EXPECT_FALSE(releasing) << log;
            EXPECT_TRUE(entry.ends_with("@1000")) << log;
        }
    }
    // Without this, the loop would also pass on a log with no released entries.
    EXPECT_TRUE(releasing) << log;
}

TEST(LanImpairedSocket, DueAt1030IsNotSentAt1029) {
    // Find a send that is held back 30 ms, then check the edge around it.
    for (std::uint64_t seed = 1; seed < 200; ++seed) {
        ImpairedRig rig({.reorder = 0.9, .reorder_ms = 30, .seed = seed});
        auto socket = rig.factory();
        socket->open(0, {});
        ImpairedRig::send_text(*socket, "held");
        // This seed sent the datagram at once, so it cannot show the edge.
        if (rig.stats->delayed != 1 || rig.stats->duplicated != 0) {
            continue;
        }
        // The due time is unknown here: walk the clock until it leaves.
        std::uint64_t left = 0;
        for (std::uint64_t t = 1000; t <= 1031 && left == 0; ++t) {
            *rig.now = t;
            ImpairedRig::poll(*socket);
            if (!rig.log->empty()) {
                left = t;
            }
        }
        if (left != 1030) {
            continue;
        }
        EXPECT_EQ(*rig.log, "held@1030");
        // Same seed again: at 1029 a send releases nothing, at 1030 a send does.
        ImpairedRig second({.reorder = 0.9, .reorder_ms = 30, .seed = seed});
        auto s2 = second.factory();
        s2->open(0, {});
        // The same seed and socket number repeat the first decision, so this datagram is again due
        // at 1030.
        ImpairedRig::send_text(*s2, "held");
        *second.now = 1029;
        // The new datagram may itself be held or sent at once, so the checks search for "held"
        // instead of comparing the whole log.
        ImpairedRig::send_text(*s2, "a");
        EXPECT_EQ(second.log->find("held"), std::string::npos);
        *second.now = 1030;
        ImpairedRig::send_text(*s2, "b");
        EXPECT_NE(second.log->find("held@1030"), std::string::npos);
        return;
    }
    FAIL() << "no seed below 200 holds the first datagram exactly 30 ms";
}

TEST(LanImpairedSocket, OpenCloseAndAClosedInnerSocket) {
    ImpairedRig rig({.reorder = 0.9, .reorder_ms = 5});
    auto socket = rig.factory();
    const std::array<unsigned char, 1> byte = {'z'};
    EXPECT_FALSE(socket->send_to({1, 1}, byte));  // inner not open: nothing counted
    EXPECT_EQ(rig.stats->sent, 0u);
    EXPECT_FALSE(socket->is_open());

    ASSERT_TRUE(socket->open(77, {}));
    EXPECT_EQ(socket->local_port(), 77);
    EXPECT_FALSE(socket->is_blocking());
    EXPECT_EQ(socket->broadcast_endpoints(5), (std::vector<LanAddress>{{0x0A0000FFu, 5}}));
    for (int i = 0; i < 10; ++i) {
        ImpairedRig::send_text(*socket, "q");
    }
    const std::uint64_t queued = rig.stats->delayed;
    // With an empty queue, the check after reopening would prove nothing, so the test stops here.
    ASSERT_GT(queued, 0u);
    // Reopening empties the queue without sending.
    ASSERT_TRUE(socket->open(78, {}));
    *rig.now = 5000;
    // The longest hold is 5 ms, so at 5000 anything still queued would be sent and would raise the
    // forwarded count. The counters themselves survive the reopening.
    ImpairedRig::poll(*socket);
    EXPECT_EQ(rig.stats->forwarded, 10u - queued);

    // A failed inner send is counted as sent but not forwarded, and the call still succeeds.
    ImpairedRig refusing({});
    *refusing.accept = false;
    auto wrapped = refusing.factory();
    wrapped->open(1, {});
    // The helper expects true even though the inner socket returns false for this datagram.
    ImpairedRig::send_text(*wrapped, "r");
    EXPECT_EQ(refusing.stats->sent, 1u);
    EXPECT_EQ(refusing.stats->forwarded, 0u);
    EXPECT_EQ(*refusing.log, "r@1000");
}

TEST(LanImpairedSocket, WrapsALoopbackNetworkEndToEnd) {
    auto now = std::make_shared<std::uint64_t>(0);
    const LanClock clock = [now] { return *now; };
    auto network = std::make_shared<LanLoopbackNetwork>(clock, 1);
    auto stats = std::make_shared<LanImpairmentStats>();
    auto impaired = lan_impaired_socket_factory(network->factory(0x7F000001u),
                                                {.dup = 0.9, .reorder_ms = 3}, stats, clock);
    auto sender = impaired();
    // The receiver comes straight from the network, so just the sending side is impaired.
    auto receiver = network->factory(0x7F000002u)();
    ASSERT_TRUE(sender->open(0, {}));
    ASSERT_TRUE(receiver->open(9000, {}));
    const std::array<unsigned char, 2> data = {'h', 'i'};
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(sender->send_to({0x7F000002u, 9000}, data));
    }
    *now = 10;
    std::array<unsigned char, 8> buffer{};
    LanAddress from;
    // At time 10 the copies are past their hold of at most 3 ms. The result is ignored because the
    // call is made for its release of the queue.
    sender->receive_from(from, buffer);  // releases the copies
    *now = 20;
    int got = 0;
    while (receiver->receive_from(from, buffer)) {
        ++got;
        // Originals and copies must carry the same source: the sender's host and the port the
        // network gave it for port 0.
        EXPECT_EQ(from, (LanAddress{0x7F000001u, 49152}));
    }
    // No loss is set, so all 10 originals arrive, plus one datagram for each counted duplicate.
    EXPECT_EQ(got, static_cast<int>(10 + stats->duplicated));
    EXPECT_GT(stats->duplicated, 5u);
    EXPECT_EQ(stats->forwarded, 10 + stats->duplicated);
}

}  // namespace
}  // namespace tovik::lan
