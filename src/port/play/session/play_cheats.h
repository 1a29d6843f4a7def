#pragma once
// What the port's cheats and the level start do to the player: the 2-second
// fade-in as a level's play begins, and the Cheats page's switches acting on
// the player, the level end, the NPC perception and the front end's agent.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "port_cheats.h"

namespace tovik {
class SoloActorSimulation;
}

namespace tovik::play {

// Fades the scene in over 2 s with the player's fader and prints
// "Level-start fade-in (00168ba0: 0025e6e0(*(G+e8), 1, 2.0)) at frame F: fade
// quad +1d4 <alpha>".
void start_level_fade_in(SoloActorSimulation& player, std::uint32_t frame, std::ostream& out);

// What a cheat acts on; the front end's unlock and the perception's ignore
// set are absent in a run without them.
struct PortCheatTarget {
    SoloActorSimulation& player;
    // Applies an unlock (cheats 6 to 9) to the front end's agent and returns
    // the front end's queued log lines; empty without a front end.
    std::function<std::vector<std::string>(PortCheat)> front_end_unlock;
    // Adds (true) or removes the player from the NPC perception's ignore set.
    std::function<void(bool)> ignore_player;
};

// One switch of the Cheats page changed; never fails.
void apply_port_cheat(PortCheatTarget& target, PortCheat cheat, bool on, std::ostream& out);

}  // namespace tovik::play
