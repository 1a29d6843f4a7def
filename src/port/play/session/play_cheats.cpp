/*
 * Carries out a port cheat on the player and prints what came of it, and starts the fade-in of a
 * level. Health, armour and the level end act on the player directly, while the unlocks go through
 * a callback to the front end's agent. Infinite ammo and super agent are only reported here.
 */
#include "play_cheats.h"

#include <ostream>

#include "actor_fader.h"
#include "actor_health.h"
#include "solo_actor_simulation.h"

namespace tovik::play {

void start_level_fade_in(SoloActorSimulation& player, std::uint32_t frame, std::ostream& out) {
    // Started before the alpha is read, so the line shows the fade's opening value.
    player.start_fade();
    const ActorFader& fader = player.fader();
    out << "Level-start fade-in (00168ba0: 0025e6e0(*(G+e8), 1, 2.0)) at frame " << frame
        << ": fade quad +1d4 " << fader.alpha() << "\n";
}

void apply_port_cheat(PortCheatTarget& target, PortCheat cheat, bool on, std::ostream& out) {
    const std::string name(port_cheat_name(cheat));
    const char* state = on ? " On" : " Off";
    SoloActorSimulation& player = target.player;
    switch (cheat) {
        case PortCheat::InfiniteHealth: {
            // Only switching on refills health; switching off just reports the current figures.
            // Armour below follows the same rule.
            if (on) player.restore_health();
            const ActorHealth& health = player.health();
            out << "Cheat " << name << state << ": player health " << health.hit_points << " / "
                << health.max_hit_points << "\n";
            return;
        }
        case PortCheat::InfiniteArmour: {
            if (on) player.set_armour(player.health().max_armour, player.health().max_armour);
            const ActorHealth& health = player.health();
            out << "Cheat " << name << state << ": player armour " << health.armour << " / " << health.max_armour
                << "\n";
            return;
        }
        case PortCheat::InfiniteAmmo:
        case PortCheat::SuperAgent:
            out << "Cheat " << name << state << "\n";
            return;
        case PortCheat::EndLevel: {
            if (!on) {
                out << "Cheat " << name << " Off\n";
                return;
            }
            // A missing callback only adds this notice: the level end is still requested.
            if (!target.front_end_unlock) {
                out << "Cheat " << name << ": no agent record (play without --frontend); the level end only\n";
            }
            // The first byte tells whether the request was taken, the second which state it led
            // to: {1, 1} prints state 0x13, {1, 0} prints 0x14, and a first byte of 0 prints
            // ignored whatever the second holds.
            const std::array<std::uint8_t, 2> result = player.request_level_end(0);
            out << "Cheat " << name << ": 0012fa60(G, 0) "
                << (result[0] == 0 ? "ignored (already ending)" : result[1] != 0 ? "state 0x13 (1 s fade)" : "state 0x14")
                << "\n";
            return;
        }
        case PortCheat::NpcsIgnoreYou:
            if (target.ignore_player) target.ignore_player(on);
            out << "Cheat " << name << state << ": the player is " << (on ? "" : "no longer ")
                << "ignored by the NPC perception\n";
            return;
        case PortCheat::UnlockAllWeapons:
        case PortCheat::UnlockAllLevels:
        case PortCheat::MaxRank:
        case PortCheat::UnlockAllRankRewards:
            // An unlock has no off state, so switching one off returns without a line.
            if (!on) return;
            if (!target.front_end_unlock) {
                out << "Cheat " << name << ": no agent record (play without --frontend)\n";
                return;
            }
            // In a level from the front end, the callback selects the cheat in the session and
            // returns the messages it left, which are printed before the closing line.
            for (const std::string& line : target.front_end_unlock(cheat)) out << "Front end: recorded " << line << "\n";
            out << "Cheat " << name << ": applied\n";
            return;
    }
}

}  // namespace tovik::play
