#pragma once
// The two hosts of the level teardown's mirror, apart from the teardown
// itself so that its cases can be driven call by call: the renderer
// initialisation's host (blocks from a cursor, the display services answered
// at once) and the teardown host, which applies each service's disposition
// and records the call.

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "play_flow_host.h"
#include "play_teardown.h"

namespace tovik {

class RendererInitHost final : public LevelLoadHost {
public:
    std::set<std::uint32_t> allocations;
    std::uint32_t next_address = 0x0C000000;

    // 0036b180 hands out the next block (sizes rounded up to 256 bytes);
    // 003831d0 answers its first argument, 00103710 answers 1, the other
    // display services 0. Any other address: "Play level teardown: the
    // renderer mirror's 0037e780 reached <address>".
    std::uint32_t call(LevelLoadMemory& memory, std::uint32_t address,
                       std::span<const std::uint32_t> args) override;
};

class TeardownHost final : public PlayFlowHost {
public:
    // `network` is null outside a LAN game.
    TeardownHost(const PlayTeardownActions& actions, PlayTeardownReport& report,
                 const LanTeardownService* network = nullptr);

    std::uint32_t call(LevelLoadMemory& memory, std::uint32_t address,
                       std::span<const std::uint32_t> args) override;
    // Only 00260990 with four floats (the vision flair).
    std::uint32_t call_with_float_args(LevelLoadMemory& memory, std::uint32_t address,
                                       std::span<const std::uint32_t> args,
                                       std::span<const float> float_args) override;
    // The app teardown, recorded as native.
    std::uint32_t call_with_register_args(LevelLoadMemory& memory, std::uint32_t address,
                                          std::span<const std::uint32_t> args,
                                          std::uint32_t stack_pointer) override;

    void record(std::uint32_t address, std::span<const std::uint32_t> args, const std::string& kind,
                const std::string& role);
    PlayTeardownReport& report() { return report_; }

    // The renderer-tagged blocks freed so far, and the frees of a block
    // already freed.
    std::set<std::uint32_t> freed;
    std::uint64_t repeat_frees = 0;

private:
    std::uint32_t act(std::uint32_t address, std::span<const std::uint32_t> args);

    std::uint32_t run_network(LevelLoadMemory& memory, std::uint32_t address,
                              std::span<const std::uint32_t> args);

    const PlayTeardownActions& actions_;
    PlayTeardownReport& report_;
    const LanTeardownService* network_;
};

// Reads the teardown's results back from the mirror into the host's report
// and checks the renderer's balance against `allocations`; a renderer left
// live fails with "Play level teardown: 0037e320 left the video object live".
void finish_play_level_teardown(LevelLoadMemory& memory, TeardownHost& host,
                                const std::vector<std::uint32_t>& allocations);

}  // namespace tovik
