#pragma once
// The teardown of a spawned NPC, a released deferred NPC or an authored NPC a
// script resets: the console's spawned NPC destructor runs on a small memory
// image of its own, and its teardown host carries each call it recognises out
// through the caller's callbacks (effect slots, inventory hands, routes, the
// stun sound, the AI controller), checking the call's arguments, and hands
// every other call on to the general spawned-actor services. The result is the
// log of the recognised calls ("185d40(1000000,2,0,3f800000)"). Game thread
// only; everything but the caller's callbacks lives for one call.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "spawned_actor_host.h"

namespace tovik {

// The general spawned-actor services by console address (the top tier's
// dispatcher).
using SpawnedActorServices = std::uint32_t (*)(SpawnedActorHost& host, LevelLoadMemory& memory,
                                               std::uint32_t address,
                                               std::span<const std::uint32_t> args);

// The actor's state bytes and the two AI values the destructor reads.
struct SpawnedNpcTeardownInput {
    std::uint32_t actor_key = 0;
    std::uint8_t enabled = 0;
    std::uint8_t present = 0;
    std::uint8_t retired = 0;
    std::uint8_t ai_byte = 0;
    std::uint32_t ai_word = 0;
};

// The caller's callbacks, and the general services the host hands the other
// calls to.
struct SpawnedNpcTeardownContext {
    std::function<void(std::uint32_t slot)> effect_slot_off;
    std::function<void(std::uint32_t hand)> release_hand;
    std::function<void()> release_routes;
    std::function<void()> stop_stun_sound;
    SpawnedActorServices spawned_actor_services = nullptr;
};

struct SpawnedNpcTeardownServices {
    std::function<void()> release_controller;
    std::uint8_t network_game = 0;
    std::uint8_t spawned = 0;
    std::function<void()> network_cleanup;
};

// Makes the controller release of the NPC the context tears down.
using SpawnedNpcControllerMaker =
    std::function<std::function<void()>(const SpawnedNpcTeardownContext&)>;

struct AuthoredNpcResetServices {
    SpawnedNpcControllerMaker release_controller;
    std::uint8_t network_game = 0;
    std::function<void()> network_cleanup;
};

struct SpawnedNpcDeleteServices {
    SpawnedNpcControllerMaker release_controller;
    std::function<void()> network_cleanup;
};

class SpawnedNpcTeardownHost : public SpawnedActorHost {
public:
    SpawnedNpcTeardownHost(const SpawnedNpcTeardownContext& context,
                           std::optional<SpawnedNpcTeardownServices> services);

    std::uint32_t call(LevelLoadMemory& memory, std::uint32_t address,
                       std::span<const std::uint32_t> args) override;

    const std::vector<std::string>& log() const { return log_; }
    std::vector<std::string> take_log() { return std::move(log_); }

private:
    std::uint32_t hand_on(LevelLoadMemory& memory, std::uint32_t address,
                          std::span<const std::uint32_t> args);

    const SpawnedNpcTeardownContext& context_;
    std::optional<SpawnedNpcTeardownServices> services_;
    std::vector<std::string> log_;
};

// Runs the destructor for the NPC; an actor still present, enabled and not
// retired is refused before anything runs.
std::vector<std::string> teardown_spawned_npc(
    const SpawnedNpcTeardownInput& input, const SpawnedNpcTeardownContext& context,
    std::optional<SpawnedNpcTeardownServices> services = std::nullopt);
// A script's reset of an authored NPC.
std::vector<std::string> reset_authored_npc(const SpawnedNpcTeardownInput& input,
                                            const SpawnedNpcTeardownContext& context,
                                            const AuthoredNpcResetServices& services);
// The play session's deletion of a spawned NPC in a network game.
std::vector<std::string> delete_spawned_npc(const SpawnedNpcTeardownInput& input,
                                            const SpawnedNpcTeardownContext& context,
                                            const SpawnedNpcDeleteServices& services);

// A call's log line: "address(arg,arg)" in lower-case hexadecimal.
std::string spawned_npc_call_line(std::uint32_t address, std::span<const std::uint32_t> args);

}  // namespace tovik
