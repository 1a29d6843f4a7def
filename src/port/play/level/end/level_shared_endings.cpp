#include "level_shared_endings.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "actor_level_end.h"
#include "level_load_memory.h"

namespace tovik::play {

namespace {

constexpr std::uint32_t kGameStarted = 0x005721D0;
constexpr std::uint32_t kLevelEndBytes = 0x004FFBA0;
constexpr std::uint8_t kSendsEndLevel = 0x04;

}  // namespace

void check_lan_end_results(bool front_end, bool gui_canvas, bool native_flow) {
    if (!front_end || !gui_canvas || native_flow)
        throw std::runtime_error(
            "--lan-end-results requires the front end and GUI canvas, without --native-flow");
}

SoloActorLevelEndServices actor_level_end_services(const MultiplayerEndServices& services,
                                                   bool session_host) {
    SoloActorLevelEndServices s;
    s.word = session_host ? 1u : 0u;
    s.end_start = services.send_final_records;
    if (services.request_end_level)
        s.end_broadcast = [request = services.request_end_level](std::uint8_t code, std::uint8_t kind,
                                                                  bool kind_is_2) {
            request(code, kind, kind_is_2 ? 1u : 0u);
        };
    if (services.remote_records_ready)
        s.end_finish = [ready = services.remote_records_ready](std::uint32_t, std::uint32_t) {
            return ready();
        };
    if (services.send_host_left)
        s.incoming_end = [left = services.send_host_left](std::uint8_t, std::uint8_t, std::uint32_t) {
            left();
        };
    return s;
}

void request_shared_end_level(const std::function<void(std::uint8_t kind, bool quit)>& send,
                              std::uint8_t flags, std::uint8_t kind, std::uint32_t quit,
                              std::uint32_t frame, std::ostream& out) {
    if ((flags & kSendsEndLevel) == 0) return;
    send(kind, quit != 0);
    out << "LAN ENDLEVEL sent: kind " << unsigned{kind} << ", quit " << quit << ", frame " << frame
        << "\n";
}

bool shared_remote_records_ready(
    std::uint32_t local_slot, const std::vector<SharedEndingSlot>& remotes,
    const std::function<bool(const std::array<std::uint8_t, 4>& present)>& all_remote_final,
    std::uint32_t frame, std::ostream& out) {
    std::array<std::uint8_t, 4> present{};
    if (local_slot > 3)
        throw std::out_of_range("LAN ending: the local client slot " + std::to_string(local_slot) +
                                " is outside the four slots");
    present[local_slot] = 1;
    for (const SharedEndingSlot& remote : remotes)
        if (remote.slot < 4 && remote.present && !remote.released && remote.has_actor)
            present[remote.slot] = 1;
    const bool ready = all_remote_final(present);
    if (ready) out << "LAN ending: all present remote AgentData ready at frame " << frame << "\n";
    return ready;
}

bool receive_shared_end_level(SoloActorSimulation& player, LevelLoadMemory& memory,
                              std::uint16_t origin, std::uint8_t kind, std::uint32_t quit,
                              std::uint32_t frame, std::ostream& out) {
    const bool game_started = memory.read(kGameStarted, 1) != 0;
    const std::array<std::uint8_t, 2> answer = player.receive_level_end_message(kind, quit, game_started);
    const bool applied = answer[0] != 0;
    const ActorLevelEndState& state = player.level_end_state();
    memory.write(kLevelEndBytes, 1, state.state);
    memory.write(kLevelEndBytes + 1, 1, state.previous_state);
    out << "LAN ENDLEVEL received: origin " << origin << ", kind " << unsigned{kind} << ", quit "
        << quit << ", frame " << frame << ", " << (applied ? "applied" : "ignored by game state")
        << "\n";
    return applied;
}

}  // namespace tovik::play
