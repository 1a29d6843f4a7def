#pragma once
// A game transport that records what the core installs on it, and a network
// library whose routines record the route a call took.

#include "lan_game_transport.h"
#include "lan_loopback_network.h"
#include "lan_transport.h"
#include "lan_net_core.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovik::lan::test {

class RecordingTransport final : public LanGameTransport {
public:
    void close() override {}
    std::uint32_t send(std::uint16_t, std::span<const unsigned char>, std::uint8_t) override {
        return 0;
    }
    void poll(const LanTransportHandlers&) override {}
    void set_accepting(bool) override {}
    void set_join_gate(std::function<bool()> g) override { gate = std::move(g); }
    void drop_peer(std::uint16_t peer) override { std::erase(peers, peer); }
    std::uint32_t state() const override { return 0; }
    bool is_host() const override { return true; }
    std::uint16_t local_index() const override { return 0; }
    std::uint8_t refusal_reason() const override { return 0; }
    const std::string& refusal_text() const override { return text; }
    std::uint16_t local_port() const override { return 0; }
    std::vector<std::uint16_t> connected_peers() const override { return peers; }
    std::string peer_name(std::uint16_t) const override { return {}; }
    std::optional<LanLinkSample> link_sample(std::uint16_t) const override { return std::nullopt; }
    std::uint64_t session_id() const override { return 0; }
    std::uint64_t clock_offset() const override { return 0; }
    bool is_console_wire() const override { return console_wire; }
    void set_broadcast_flag(std::uint8_t) override {}
    void set_clock_offset(std::uint64_t) override {}

    std::function<bool()> gate;
    std::vector<std::uint16_t> peers;
    bool console_wire = false;
    std::string text;
};

// The library of a test: registration at 0x00165bc0 marks the messages
// registered, the timer set-up registers the handler through the core's
// kernel service, and every route appends its name and address to `routes`.
struct RecordingLibrary {
    std::vector<std::string> routes;
    HneCallback engine_callback;
    std::function<void(const std::string&)> engine_log;
    bool timer_installs = true;
    bool registers_messages = true;
    std::uint32_t join_answer = 1;
    // What the engine's host query (0x002ebba0) writes; none writes nothing.
    std::optional<std::uint32_t> session_host_slot = 1;
    std::function<std::uint32_t(LevelLoadHost&, LevelLoadMemory&)> library_routine;
    // One pass of the engine thread; by default it sleeps again.
    std::function<bool(std::uint32_t&, LevelLoadMemory&, LevelLoadHost&)> thread_step;
    // The timer interrupt handler's body; counts its runs by default.
    std::function<void(LevelLoadMemory&, LevelLoadHost&)> timer_interrupt;
    std::uint32_t interrupts = 0;
    std::uint16_t local_index = 0;
    // The payload length the engine reports for the message being delivered.
    std::uint32_t payload_length = 0xFFFFFFFF;
    // The callback the engine reports a delivered message was handed to.
    std::uint32_t delivering_callback = 0;
    // The console's network map as 0x003fb650 fills it: key -> {owner, block}.
    std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> netmap;
    // The words 0x003fbb10 answers, one per key it found.
    static constexpr std::uint32_t kNetmapSlots = 0x01EE0000;
    std::map<std::uint32_t, std::uint32_t> netmap_slots;
    std::vector<std::uint32_t> destroyed;

    LanNetLibrary library();
};

// Serves the listed console routines itself (recording their arguments) and
// hands every other call to the core.
class ForwardingHost final : public tovik::LevelLoadHost {
public:
    explicit ForwardingHost(LanNetCore& core) : core_(core) {}
    std::uint32_t call(tovik::LevelLoadMemory& m, std::uint32_t address,
                       std::span<const std::uint32_t> args) override {
        const auto found = handlers.find(address);
        if (found == handlers.end()) return core_.call(m, address, args);
        calls.push_back({address, std::vector<std::uint32_t>(args.begin(), args.end())});
        return found->second(std::vector<std::uint32_t>(args.begin(), args.end()));
    }
    std::map<std::uint32_t, std::function<std::uint32_t(const std::vector<std::uint32_t>&)>>
        handlers;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> calls;

private:
    LanNetCore& core_;
};

// A core over the recording transport and library.
struct BuiltCore {
    RecordingTransport transport;
    RecordingLibrary library;
    std::unique_ptr<LanNetCore> core;

    void build(bool host = true);
    // The same with translated routines beside the library's own.
    void build_with(std::span<const TranslatedRoutine> routines, bool host = true);
};

// A core with the translated routines and one registered NPC, with the
// small reads, writes and calls its tests make.
struct NpcCore : BuiltCore {
    std::uint32_t block = 0;

    // Builds the core and registers `key` (of `generator`, 0 authored).
    void build_npc(std::uint32_t key, std::int32_t generator = 0);
    std::uint32_t call(std::uint32_t address, std::vector<std::uint32_t> args);
    std::uint32_t rd(std::uint32_t address, std::uint32_t size = 4);
    void wr(std::uint32_t address, std::uint32_t value, std::uint32_t size = 4);
    // The error of `f` while the background load pump runs.
    std::string during_load_pump(const std::function<void()>& f);
};

// A game transport named `name` at `address` of the loopback network, on
// the test's clock `now`.
std::unique_ptr<LanTransport> loopback_transport(LanLoopbackNetwork& network, unsigned address,
                                                 const char* name,
                                                 std::shared_ptr<std::uint64_t> now);

}  // namespace tovik::lan::test
