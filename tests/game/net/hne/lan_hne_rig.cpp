/*
 * Builds the nodes of a simulated LAN on one loopback network and moves them forward with a clock
 * the test advances by hand. A node starts as a bare transport; make_engine then puts a session
 * layer on its link, and from that moment run() drives it through the engine's update call instead
 * of polling the transport. Nodes are kept in one list whose length picks the next joiner's
 * network address, so the host is made first and joiners after it. The session layer reports back
 * through handlers that append to the node's event and message records, which the tests compare.
 */
#include "lan_hne_rig.h"

#include "console_address.h"

#include <gtest/gtest.h>

namespace tovik::lan::test {
namespace {

constexpr std::uint32_t kHostAddress = 0x7F000001u;
constexpr std::uint16_t kGamePort = 47525;
constexpr std::uint32_t kApiUpdate = 0x002EC4F8;
constexpr std::uint32_t kApiStart = 0x002EAC88;
constexpr std::uint32_t kWorlds = 0x0051FED8;

}  // namespace

// The library has to be started in the node's memory before the handlers and the session layer are
// put on top of it. The handlers capture this, so the node must not move; the rig holds nodes
// through unique_ptr, and growing its list leaves them in place.
void HneNode::make_engine(std::function<std::uint64_t()> clock) {
    EXPECT_EQ(start_library(memory, host), 0u);
    // The console's bounded string copy.
    host.handlers[0x00129A70] = [](LevelLoadMemory& m, const std::vector<std::uint32_t>& a) {
        // Exactly a[2] bytes are written: after the terminator the source is no longer read and
        // zeros fill the rest. "Foo" with a bound of 8 gives three letters and five zeros; a
        // source that fills the bound gets no terminator.
        bool ended = false;
        for (std::uint32_t i = 0; i < a.at(2); ++i) {
            const std::uint32_t c = ended ? 0 : m.read(a.at(1) + i, 1);
            ended = ended || c == 0;
            m.write(a.at(0) + i, 1, c);
        }
        return a.at(0);
    };
    host.handlers[kMessageCallback] = [this](LevelLoadMemory& m,
                                             const std::vector<std::uint32_t>& a) {
        // The body length is not among the arguments used here; it comes from the session layer's
        // state, which is set while a message is being delivered.
        const auto size = static_cast<std::uint32_t>(hne->current_message_size);
        std::string body;
        for (std::uint32_t i = 0; i < size; ++i)
            body.push_back(static_cast<char>(m.read(a.at(3) + i, 1)));
        messages.push_back("from " + std::to_string(a.at(2)) + ": " + body);
        return answer ? answer(body) : size;
    };
    hne = std::make_unique<LanHne>(
        link(), std::move(clock),
        [this](LevelLoadMemory& m, std::uint32_t routine, std::uint32_t arg) {
            // The callbacks keep their interesting word at different offsets of the argument
            // block: 0 for start, 8 for joined, 4 for connected and left.
            switch (routine) {
                case kStartCallback:
                    events.push_back("start " + std::to_string(m.read(arg, 4)));
                    return;
                case kJoinedCallback:
                    events.push_back("joined " + std::to_string(m.read(arg + 8, 4)));
                    return;
                case kConnectedCallback:
                    events.push_back("connected " + std::to_string(m.read(arg + 4, 4)));
                    return;
                case kLeftCallback:
                    events.push_back("left " + std::to_string(m.read(arg + 4, 4)));
                    return;
                default:
                    // Recording an unexpected routine makes an exact comparison of the event list
                    // fail on it.
                    events.push_back("callback " + hex8(routine));
            }
        },
        [this](LevelLoadMemory& m, std::uint32_t address, std::span<const std::uint32_t> args) {
            return host.call(m, address, args);
        },
        kScratch);
    // These two are set directly on the session layer, while the start and joined callbacks travel
    // in the start block.
    hne->left_callback = kLeftCallback;
    hne->connected_callback = kConnectedCallback;
}

void HneNode::register_message(std::uint32_t category, std::uint32_t id) {
    // The table is one flat array in rows of types entries, so with 16 ids to a category, category
    // 2 and id 3 give entry 35 at byte 140.
    const std::uint32_t types = memory.read(0x00529808, 4);
    memory.write(memory.read(0x004912F0, 4) + 4 * (category * types + id), 4, kMessageCallback);
}

std::uint32_t HneNode::api(std::uint32_t address, std::vector<std::uint32_t> args) {
    return hne->api_call(memory, address, args);
}

std::uint32_t HneNode::start(std::uint32_t mode, std::uint32_t handles, std::uint32_t streams) {
    // This call gets the block before the fields are written, so the values below are what the
    // start call sees.
    api(0x002EABF0, {kStartBlock});
    memory.write(kStartBlock + 4, 4, 0);
    memory.write_string(kStartBlock + 8, "Foo");
    memory.write(kStartBlock + 20, 4, handles);
    memory.write(kStartBlock + 24, 4, streams);
    memory.write(kStartBlock + 28, 4, mode);
    memory.write(kStartBlock + 32, 4, kStartCallback);
    memory.write(kStartBlock + 40, 4, kJoinedCallback);
    return api(kApiStart, {kStartBlock, kStartStatus});
}

// Goes through the world's table of record pointers; client 3 has its pointer at byte 12. A null
// world or record gives 0.
std::uint32_t HneNode::join_order(std::uint32_t client) {
    const std::uint32_t world = memory.read(kWorlds, 4);
    if (world == 0) return 0;
    const std::uint32_t record = memory.read(world + 4 * client, 4);
    return record == 0 ? 0 : memory.read(record + 36, 4);
}

HneRig::HneRig(LanLoopbackLink link, std::uint64_t seed)
    : network(std::make_shared<LanLoopbackNetwork>([now = now] { return *now; }, seed,
                                                   std::move(link))) {}

std::function<std::uint64_t()> HneRig::clock() const {
    return [now = now] { return *now; };
}

HneNode& HneRig::host(const std::string& name) {
    auto node = std::make_unique<HneNode>();
    LanTransportConfig config;
    config.name = name;
    config.clock = clock();
    config.socket_factory = network->factory(kHostAddress);
    node->transport = std::make_unique<LanTransport>(std::move(config));
    EXPECT_TRUE(node->transport->host(kGamePort));
    nodes.push_back(std::move(node));
    return *nodes.back();
}

HneNode& HneRig::joiner(const std::string& name) {
    auto node = std::make_unique<HneNode>();
    LanTransportConfig config;
    config.name = name;
    config.clock = clock();
    // The address depends on how many nodes exist: with the host alone in the list, the first
    // joiner gets the host's address plus 2.
    config.socket_factory =
        network->factory(kHostAddress + static_cast<std::uint32_t>(nodes.size()) + 1);
    node->transport = std::make_unique<LanTransport>(std::move(config));
    EXPECT_TRUE(node->transport->join({kHostAddress, kGamePort}));
    nodes.push_back(std::move(node));
    return *nodes.back();
}

HneNode& HneRig::wire_host() {
    auto node = std::make_unique<HneNode>();
    OriginalLanConfig config;
    config.wire.clock = clock();
    config.wire.socket_factory = network->factory(kHostAddress);
    config.session_id = 0x5150;
    config.local_address = {127, 0, 0, 1};
    node->wire = std::make_unique<OriginalLanTransport>(std::move(config));
    EXPECT_TRUE(node->wire->host(kGamePort));
    nodes.push_back(std::move(node));
    return *nodes.back();
}

HneNode& HneRig::wire_joiner() {
    auto node = std::make_unique<HneNode>();
    const std::uint32_t address = kHostAddress + static_cast<std::uint32_t>(nodes.size()) + 1;
    OriginalLanConfig config;
    config.wire.clock = clock();
    config.wire.socket_factory = network->factory(address);
    // The cast keeps the lowest byte of the address, so it matches the socket's address as long as
    // the node count does not carry out of that byte.
    config.local_address = {127, 0, 0, static_cast<unsigned char>(address)};
    node->wire = std::make_unique<OriginalLanTransport>(std::move(config));
    EXPECT_TRUE(node->wire->join({kHostAddress, kGamePort}, {}, 0));
    nodes.push_back(std::move(node));
    return *nodes.back();
}

void HneRig::run(std::uint64_t ms) {
    for (std::uint64_t i = 0; i < ms; ++i) {
        // Time moves before the nodes are served, so they see the same time within one step, in
        // list order.
        ++*now;
        for (auto& node : nodes) {
            if (node->hne) {
                // The update's result is discarded; a test that needs it makes this call itself.
                node->api(kApiUpdate, {});
                continue;
            }
            LanTransportHandlers handlers;
            handlers.payload = [&](std::uint16_t, std::span<const unsigned char> bytes) {
                node->received.emplace_back(bytes.begin(), bytes.end());
            };
            node->link().poll(handlers);
        }
    }
}

bool HneRig::run_until(const std::function<bool()>& done, std::uint64_t limit) {
    // The condition is tested before the first step, so one that already holds costs no time, and
    // once more after the loop, so it must be repeatable.
    for (std::uint64_t i = 0; i < limit && !done(); ++i) run(1);
    return done();
}

}  // namespace tovik::lan::test
