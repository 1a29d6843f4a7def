#pragma once
// The shared end of a LAN level (--lan-end-results): every console agrees
// that the level ends, sends its agent's final records and waits for the
// others before the teardown. The player's actor reaches these through its
// multiplayer level-end services; the LAN core hands a received ENDLEVEL to
// `receive_shared_end_level`.
//
// Error texts:
//   "--lan-end-results requires the front end and GUI canvas, without --native-flow"
//   "LAN ending: the local client slot N is outside the four slots" (std::out_of_range)

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "solo_actor_simulation.h"

namespace tovik {

class FrontendSession;
class LevelLoadMemory;

// The record the player's actor keeps for a shared ending.
struct MultiplayerEndServices {
    bool connected = false;  // the game transport's answer when the record was built
    std::function<void()> send_final_records;
    // Flags (bit 2: this console sends the ENDLEVEL), kind, quit value.
    std::function<void(std::uint8_t flags, std::uint8_t kind, std::uint32_t quit)> request_end_level;
    std::function<bool()> remote_records_ready;
    std::function<void()> send_host_left;  // may be empty
};

}  // namespace tovik

namespace tovik::lan {
class LanNetCore;
}

namespace tovik::play::netbind {
class LevelLanSession;
}

namespace tovik::play {

// Whether a level plays with the shared endings: given, or switched on in a
// LAN level from the front end with the GUI canvas and without the native
// flow.
bool lan_end_results_on(bool given, bool network_level, bool front_end, bool gui_canvas,
                        bool native_flow);

// Stops a level set-up whose --lan-end-results lacks the front end or the
// GUI canvas, or comes with --native-flow.
void check_lan_end_results(bool front_end, bool gui_canvas, bool native_flow);

// The actor's level-end services over the record: its first word byte is
// whether this console hosts; the start sends the final records, the
// broadcast requests the ENDLEVEL with the broadcast code as its flags (5 on
// the host, 1 on a joiner) and the kind-2 flag as its quit value, the finish
// asks whether the remote records are ready, and an incoming quit sends the
// host-left notice when the record has that callback.
SoloActorLevelEndServices actor_level_end_services(const MultiplayerEndServices& services,
                                                   bool session_host);

// The ENDLEVEL a level sent last, if any.
struct SentEndLevel {
    bool sent = false;
    std::uint8_t kind = 0;
    bool quit = false;
};

// `request_end_level`: only with bit 2 of the flags, sends the ENDLEVEL
// through `send` and prints its line. Every request of the level's end asks
// for it, also those while the level already ends (a script that ends the
// level on each of a box's messages): the same kind and quit flag as
// `last` are not sent again, the peers having them already.
void request_shared_end_level(const std::function<void(std::uint8_t kind, bool quit)>& send,
                              std::uint8_t flags, std::uint8_t kind, std::uint32_t quit,
                              std::uint32_t frame, SentEndLevel& last, std::ostream& out);

// A remote client's human slot as the ending counts it.
struct SharedEndingSlot {
    std::uint32_t slot = 0;
    bool present = false;
    bool released = false;
    bool has_actor = false;
};

// `remote_records_ready`: the presence bytes of the local slot and of every
// present, kept remote slot with an actor below 4, handed to the front end's
// question whether all present remote records are final.
bool shared_remote_records_ready(
    std::uint32_t local_slot, const std::vector<SharedEndingSlot>& remotes,
    const std::function<bool(const std::array<std::uint8_t, 4>& present)>& all_remote_final,
    std::uint32_t frame, std::ostream& out);

// A received ENDLEVEL: the player's actor applies it (the game-started byte
// 005721d0 of the core's memory says whether it comes from a running game),
// its two level-end state bytes go to 004ffba0 and 004ffba1, and the line
// says whether the game state took it. Answers whether it did.
bool receive_shared_end_level(SoloActorSimulation& player, LevelLoadMemory& memory,
                              std::uint16_t origin, std::uint8_t kind, std::uint32_t quit,
                              std::uint32_t frame, std::ostream& out);

// What the shared ending reads of the front end's agents: the local agent
// as its final whole record on the wire, and whether every present remote
// client's record is final (yes while the front end's shared endings are
// off).
struct SharedEndingRecords {
    std::function<std::vector<std::uint8_t>()> final_records;
    std::function<bool(const std::array<std::uint8_t, 4>& present)> all_remote_final;
    // The front end's report that the network level ended (given whether
    // the player completed it), which leaves the game's lobby session: the
    // core's lobby exit. Empty: the core has no lobby exit.
    std::function<void(bool completed)> level_ended;
};

// The front end's agents as the shared ending reads them.
SharedEndingRecords frontend_ending_records(FrontendSession& frontend);

// What a LAN level lends its shared ending; everything outlives it.
struct SharedEndingInputs {
    lan::LanNetCore& core;
    SoloActorSimulation& player;
    bool session_host = false;
    SharedEndingRecords records;
    // The remote clients' human slots as the level has them now.
    std::function<std::vector<SharedEndingSlot>()> remotes;
    std::function<std::uint32_t()> frame;
    std::ostream& out;
};

// Installs the shared ending of a LAN level: the player's actor gets its
// level-end services over the core (its final records, the ENDLEVEL, the
// wait for the others' records), the core's ENDLEVEL receiver reaches the
// player, the front end's report becomes the core's lobby exit, and the
// line says so; a player still in state 0 (no equipment screen) is put in
// play (enter_play_without_loadout_screen). Once the core's load pump stopped; the
// receiver stays bound until the core's level goes.
void install_shared_ending(const SharedEndingInputs& inputs);
// A player whose level starts without the equipment screen is in state 0,
// in which a revive's protection never ends and a peer's ENDLEVEL is
// ignored: it enters play (state 0x0f, previous 0) as the screen's done
// path would leave it, at the level's start. Any other state (the screen's
// 0x12, a level already in play or ending) is left as it is.
void enter_play_without_loadout_screen(SoloActorSimulation& player);

struct FrameLoop;

// The shared ending of a LAN level's session, over its frame loop's player
// and frame counter; after the session's network setup.
void install_lan_shared_ending(netbind::LevelLanSession& lan, FrameLoop& loop,
                               SharedEndingRecords records);

}  // namespace tovik::play
