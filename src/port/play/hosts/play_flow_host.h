#pragma once
// The host of the console's two main-update blocks (the gameplay block
// 00168dc8 and the teardown block 001690f0) over a console memory image. It
// runs a fixed set of services natively, refuses each service the blocks are
// known to need but that has no native version yet (the native frame table)
// with a text naming it, and hands every other address to the play session's
// host tables.
//
// `run_native_flow_frame` is the "--native-flow" diagnostic: once per
// gameplay frame it drives the level's state through both blocks on a fresh,
// sealed image and stops with the first service that is not native.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "level_load_host.h"

namespace tovik {

struct ActorFader;
struct ActorLevelEndState;

class PlayFlowHost : public LevelLoadHost {
public:
    std::uint32_t call(LevelLoadMemory& memory, std::uint32_t address,
                       std::span<const std::uint32_t> args) override;
    // Routines that keep their frame below the caller's stack pointer (the
    // app teardown 00166190) go to the host table that serves them; any
    // other address is an ordinary call.
    std::uint32_t call_with_register_args(LevelLoadMemory& memory, std::uint32_t address,
                                          std::span<const std::uint32_t> args,
                                          std::uint32_t stack_pointer) override;
};

// One service the blocks reach that has no native version yet.
struct NativeFrameService {
    std::uint32_t address = 0;
    std::string state;  // the level states or mode that reach it; descriptive
    std::string role;
    std::int32_t instructions = 0;
    std::string closure;  // may be empty
    std::string needed_by;
};

// The 13 rows, built once.
const std::vector<NativeFrameService>& native_frame_table();

// The refusal of a row: "ZH service <address> (<role>; <n> instructions[,
// closure <closure>]) has no native implementation; needed by <needed_by>".
std::string native_frame_refusal(const NativeFrameService& row);

// One native flow step for gameplay frame `frame`: seeds a fresh image with
// the record's six bytes and the fader's duration, seals it, runs the
// gameplay block and then the teardown block, and stores G+50 and G+51 back
// into bytes 0 and 1 of `state`. Every failure becomes "Native flow
// (--native-flow) blocked at frame <frame> in state 0x<state>, <block>:
// <what failed>".
void run_native_flow_frame(ActorLevelEndState& state, const ActorFader& fader, int frame);

}  // namespace tovik
