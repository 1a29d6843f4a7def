/*
 * Drives a level-end state through the console's gameplay and teardown blocks on a memory image
 * built for that one frame. run_native_flow_frame seeds the image and hands the blocks a
 * PlayFlowHost, which answers a console call either with the refusal of a native_frame_table row
 * or through the shared router. The caller's record is written only after both blocks have
 * returned, so a failure leaves it as it was.
 */
#include "play_flow_host.h"

#include <array>
#include <bit>
#include <cstdio>
#include <stdexcept>

#include "actor_fader.h"
#include "actor_flow_routines.h"
#include "actor_level_end.h"
#include "actors_addresses.h"
#include "console_address.h"
#include "level_load_memory.h"
#include "play_host_router.h"

namespace tovik {

namespace {

constexpr std::uint32_t kFlowStackTop = actors::kStackTop;

// G and its level-end bytes.
constexpr std::uint32_t kFlowLevelEndBytes = 0x4FFD14;  // G+1c4 .. G+1c7
// The image address the fader record is laid out at; only its word at +4 is seeded.
constexpr std::uint32_t kFlowFaderSubstitute = 0x02000000;

// The order matters to run_native_flow_frame: entries 0 and 1 go to the current and previous state
// bytes, entries 2 to 5 to the four bytes from kFlowLevelEndBytes on.
std::array<std::uint8_t, 6> level_end_bytes(const ActorLevelEndState& state) {
    return {state.state,     state.previous_state, state.end_now_a,
            state.end_now_b, state.final_one,      state.flag_d};
}

// The buffer holds two digits and the NUL; the mask keeps a larger value from needing more, so
// 0x113 gives "13".
std::string two_hex_digits(std::uint32_t value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02x", value & 0xFFu);
    return text;
}

}  // namespace

std::uint32_t PlayFlowHost::call(LevelLoadMemory& memory, std::uint32_t address,
                                 std::span<const std::uint32_t> args) {
    // A service the blocks are known to need without a native version is
    // refused by its row before the tables are asked: the net table's
    // message destructor 003c9d60 is such a row, and the frame it belongs to
    // cannot run without its message constructor, which no table serves.
    for (const NativeFrameService& row : native_frame_table())
        if (row.address == address) throw std::runtime_error(native_frame_refusal(row));
    // This call form carries no stack pointer, so routines that take one start from the top of the
    // flow stack.
    return play::play_host_router().dispatch(*this, memory, address, args, kFlowStackTop);
}

std::uint32_t PlayFlowHost::call_with_register_args(LevelLoadMemory& memory, std::uint32_t address,
                                                    std::span<const std::uint32_t> args,
                                                    std::uint32_t stack_pointer) {
    const play::PlayHostRouter& router = play::play_host_router();
    // A served address is dispatched with the caller's own stack pointer and without a look at
    // native_frame_table. An unserved one goes through call, which throws the row's refusal if
    // there is a row and otherwise leaves the router to report the address as unhosted.
    if (router.serves(address)) return router.dispatch(*this, memory, address, args, stack_pointer);
    return call(memory, address, args);
}

const std::vector<NativeFrameService>& native_frame_table() {
    static const std::vector<NativeFrameService> table{
        {0x3FB8D0, "0x13", "network player map lookup (map 0055c770)", 57,
         "59 functions / ~4064 instructions",
         "0012ed60's remote-players-ready loop: the 0x13 -> 0x14 level-end fade completion"},
        {0x2EBAF8, "MP", "lazy init of the local player slot word 00494178", 41,
         "11 functions / ~217 instructions", "0012ed60 in multiplayer (005721c8 set)"},
        {0x3C8DE0, "0x0f/0x13", "message pump", 308, "~60 functions / ~4899 instructions",
         "script and object message delivery (the mission pump, pathed-object notices)"},
        {0x40C5C0, "0x0f/0x13", "tail jump to 0040b4b0 (role not labelled)", 2,
         "~98 functions / ~6643 instructions", "every frame"},
        {0x3C9E30, "0x0f/0x13", "message constructor (key 005436b0)", 27, "0042b1a0 18",
         "the per-frame world-update message"},
        {0x3C9420, "0x0f/0x13",
         "synchronous send of message 005436b0 to G (receiver 00136a90 -> object loop 00133420)",
         346, "~661 functions / ~38398 instructions",
         "the world update: actors, NPCs, combat, pathed objects"},
        {0x3C9D60, "0x0f/0x13", "message destructor", 19, "00100740",
         "the per-frame world-update message"},
        {0x132E50, "0x0f/0x13",
         "render pass (00133340 fader update 0025e660, zone tracker 0013d8a0)", 205,
         "~1303 functions / ~91247 instructions",
         "rendering, the fader progress the 0x13 check waits on, zone activation"},
        {0x3D0C10, "0x0f/0x13", "consumer of the 003d1020 static object 00543760", 88,
         "~142 functions / ~10747 instructions", "every frame"},
        {0x3FBEC0, "MP", "network pump", 32, "~884 functions", "multiplayer only"},
        {0x3FDB50, "MP", "string pool id", 9, "", "multiplayer quit dialog"},
        {0x2CAE30, "MP", "quit dialog", 170, "", "multiplayer quit dialog"},
        {0x2CA640, "MP", "disconnect dialog", 43, "", "multiplayer disconnect"},
    };
    return table;
}

std::string native_frame_refusal(const NativeFrameService& row) {
    std::string text = "ZH service " + hex8(row.address) + " (" + row.role + "; " +
                       std::to_string(row.instructions) + " instructions";
    // An empty closure drops its clause, so the row of 0x3FDB50 reads "ZH service 003fdb50 (string
    // pool id; 9 instructions) has no native implementation; needed by multiplayer quit dialog".
    if (!row.closure.empty()) text += ", closure " + row.closure;
    return text + ") has no native implementation; needed by " + row.needed_by;
}

void run_native_flow_frame(ActorLevelEndState& state, const ActorFader& fader, int frame) {
    // The state the frame began in: it decides below whether a completed gameplay block may go on,
    // and it is the state the error text names.
    const std::uint8_t entry = state.state;
    // Moved on once the gameplay block is done, so that the catch below names the block that was
    // under way.
    std::string block = "gameplay block 00168dc8";
    try {
        LevelLoadMemory memory;
        const auto bytes = level_end_bytes(state);
        memory.write(actors::kGameState, 1, bytes[0]);
        memory.write(actors::kPreviousGameState, 1, bytes[1]);
        for (std::uint32_t k = 0; k < 4; ++k) memory.write(kFlowLevelEndBytes + k, 1, bytes[2 + k]);
        memory.write(actors::kNetworkGame, 1, 0);
        // The image reaches the fader through a pointer: the record's address goes in here, then
        // the duration's float bits at offset 4 of that record.
        memory.write(actors::kFaderRecord, 4, kFlowFaderSubstitute);
        memory.write(kFlowFaderSubstitute + 4, 4, std::bit_cast<std::uint32_t>(fader.duration));
        memory.sealed = true;

        PlayFlowHost host;
        actors::run_gameplay_block(host, memory, kFlowStackTop);
        // With either of these entry states the frame ends in an error even when the gameplay
        // block returns; only other entry states get as far as the teardown block.
        if (entry == actors::kStatePlaying || entry == actors::kStateFadingOut)
            throw std::logic_error(
                "the native frame completed, but tovik_play's frame body is not yet replaced by "
                "it");
        block = "teardown block 001690f0";
        // Read from the image and not from `entry`, because the gameplay block may have changed
        // the state; a teardown state stops before the teardown block runs.
        if (memory.read(actors::kGameState, 1) == actors::kStateTeardown)
            throw std::runtime_error(
                "the app object ($s0 of 00167e60: 003e7cd0's app+0x2c..+0x30, 00166190's "
                "app+0x270/+0x274) is not modelled");
        actors::run_teardown_block(host, memory, 0, kFlowStackTop);
        // Only these two bytes go back to the caller; what the blocks did to the other four seeded
        // bytes is dropped with the image.
        state.state = static_cast<std::uint8_t>(memory.read(actors::kGameState, 1));
        state.previous_state =
            static_cast<std::uint8_t>(memory.read(actors::kPreviousGameState, 1));
    } catch (const std::exception& error) {
        throw std::runtime_error("Native flow (--native-flow) blocked at frame " +
                                 std::to_string(frame) + " in state 0x" + two_hex_digits(entry) +
                                 ", " + block + ": " + error.what());
    }
}

}  // namespace tovik
