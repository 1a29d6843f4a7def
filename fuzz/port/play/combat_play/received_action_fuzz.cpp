// A peer's actor action as the combat session receives it, over any bytes:
// the message's fields (which actor, kind, transport, action and argument,
// the notice words, the flag and the action point's bit patterns) come from
// the input, the action runs at once or is queued for the next frame, and a
// frame of the small linked level follows. A message is taken or refused
// with a sentence naming the routine that refused it; nothing crashes or
// reads outside the session whatever the words or floats are.
//
// One level serves a run of 64 inputs (an input meets what the earlier ones
// of its run left: weapons drawn, aims set); TOVIK_FUZZ_FRESH=1 builds it
// afresh for every input, to replay a finding alone. TOVIK_FUZZ_SHOW_REFUSALS=1
// prints each refusal's sentence, to list what a peer's message can raise.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "linked_level.h"

namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    template <typename T>
    T take() {
        T value{};
        std::uint8_t bytes[sizeof(T)] = {};
        for (std::size_t i = 0; i < sizeof(T) && at < size; ++i) bytes[i] = data[at++];
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    Reader in{data, size};
    const std::uint8_t how = in.take<std::uint8_t>();
    tovik::NpcAiSend m;
    // Mostly the kind and transport the session hosts, so the action words
    // are reached; the low bits of `how` pick the others.
    m.kind = (how & 0x10) != 0 ? in.take<std::uint8_t>() : 2;
    m.immediate = (how & 0x20) != 0 ? in.take<std::uint8_t>() : 0;
    m.action = 0x38 + in.take<std::uint8_t>() % 10;
    if ((how & 0x40) != 0) m.action = in.take<std::int32_t>();
    m.action_arg = in.take<std::uint8_t>() % 16;
    m.notice_a = in.take<std::int32_t>();
    m.notice_b = in.take<std::int32_t>();
    m.notice_value = in.take<std::int32_t>();
    m.notice_flag = in.take<std::uint8_t>();
    for (float& f : m.action_point) f = in.take<float>();
    const std::uint64_t actor = (how >> 1) & 3;
    static const bool fresh = std::getenv("TOVIK_FUZZ_FRESH") != nullptr;
    static const bool show = std::getenv("TOVIK_FUZZ_SHOW_REFUSALS") != nullptr;
    static std::unique_ptr<tovik::test::linked_level::Linked> level;
    static int runs = 0;
    if (!level || fresh || ++runs % 64 == 0) level = std::make_unique<tovik::test::linked_level::Linked>(2);
    tovik::test::linked_level::Linked& l = *level;
    try {
        if ((how & 1) != 0) {
            l.session->receive_actor_action(actor, m, {});
        } else {
            l.session->queue_remote_actor_action(actor, m);
        }
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()).empty()) __builtin_trap();
        if (show) std::fprintf(stderr, "refused: %s\n", e.what());
        return 0;
    }
    try {
        (void)l.frame();
        (void)l.frame();
    } catch (const std::runtime_error& e) {
        if (show) std::fprintf(stderr, "refused in a frame: %s\n", e.what());
        level.reset();  // a frame stopped half way: the next input starts afresh
        // A refusal of what the action met in the level is the session's
        // own sentence; only a crash or a read outside it is a finding.
    }
    return 0;
}
