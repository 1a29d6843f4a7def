#pragma once
// Engine session layers over the port's game transport on the loopback
// network with a hand-driven clock: each node has its own console memory
// with the engine library started, records the engine callbacks it sees and
// serves game-message callbacks that the test sets. A raw peer is a bare
// transport that sends hand-made frames.

#include "hne_host.h"
#include "lan_hne.h"
#include "lan_loopback_network.h"
#include "lan_transport.h"
#include "original_lan_transport.h"
#include "level_load_memory.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tovik::lan::test {

// Console addresses the rig uses.
inline constexpr std::uint32_t kStartBlock = 0x00E01000;
inline constexpr std::uint32_t kStartStatus = 0x00E01100;
inline constexpr std::uint32_t kOutWords = 0x00E01200;
inline constexpr std::uint32_t kScratch = 0x01FF0000;
inline constexpr std::uint32_t kStartCallback = 0x00429C00;
inline constexpr std::uint32_t kJoinedCallback = 0x003FAAB0;
inline constexpr std::uint32_t kConnectedCallback = 0x00429A90;
inline constexpr std::uint32_t kLeftCallback = 0x00429920;
// Game-message callbacks the tests register.
inline constexpr std::uint32_t kMessageCallback = 0x00700000;

struct HneNode {
    std::unique_ptr<LanTransport> transport;
    // A node on the console game's wire has this transport instead.
    std::unique_ptr<OriginalLanTransport> wire;
    LanGameTransport& link() const {
        return transport ? static_cast<LanGameTransport&>(*transport) : *wire;
    }
    LevelLoadMemory memory;
    HneHost host;
    std::unique_ptr<LanHne> hne;
    // "start 0", "joined 2", "connected 1", "left 0"
    std::vector<std::string> events;
    // "2/0 from 1: ab" for each delivered game message
    std::vector<std::string> messages;
    // The answer of the message callback for a delivered body; by default
    // the whole body.
    std::function<std::uint32_t(const std::string& body)> answer;
    // Payloads a raw peer received.
    std::vector<std::vector<unsigned char>> received;
    std::uint64_t clock_offset_ms = 0;

    // Starts the engine library and makes the session layer; the transport
    // must have its local index by then.
    void make_engine(std::function<std::uint64_t()> clock);
    // Registers kMessageCallback for a category and id.
    void register_message(std::uint32_t category, std::uint32_t id);
    std::uint32_t api(std::uint32_t address, std::vector<std::uint32_t> args);
    // Starts the session with a start block in this mode.
    std::uint32_t start(std::uint32_t mode, std::uint32_t handles = 500, std::uint32_t streams = 0);
    // The join order the node holds for a client (0: none).
    std::uint32_t join_order(std::uint32_t client);
    std::vector<std::string> take_events() { return std::exchange(events, {}); }
};

struct HneRig {
    std::shared_ptr<std::uint64_t> now = std::make_shared<std::uint64_t>(10000);
    std::shared_ptr<LanLoopbackNetwork> network;
    std::vector<std::unique_ptr<HneNode>> nodes;

    explicit HneRig(LanLoopbackLink link = {}, std::uint64_t seed = 1);
    std::function<std::uint64_t()> clock() const;
    HneNode& host(const std::string& name = "Host");
    HneNode& joiner(const std::string& name);
    // Nodes on the console game's wire (OriginalLanTransport).
    HneNode& wire_host();
    HneNode& wire_joiner();
    // Advances the clock a millisecond at a time: nodes with an engine run
    // its update, the others poll their transport.
    void run(std::uint64_t ms);
    // Runs until the condition holds or `limit` ms passed.
    bool run_until(const std::function<bool()>& done, std::uint64_t limit = 5000);
};

}  // namespace tovik::lan::test
