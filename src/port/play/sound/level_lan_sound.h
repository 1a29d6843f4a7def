#pragma once
// The sound layer of a LAN level: the sounds this console plays for the
// world go to the other consoles through the level's core, and once a frame
// the sounds and quips they sent are posted here (as received, so they are
// not sent on again). The lookups between actors and LAN keys follow the
// session's rosters, refreshed each frame before the receipts.
//
// Game thread only; the layer and the session outlive the binding.

#include <cstdint>
#include <vector>

#include "lan_net_core.h"
#include "play_lan_sound.h"

namespace tovik::play {

struct LevelSoundLayer;
namespace netbind {
class LevelLanSession;
}

// The core's received player sounds and quips as the sound requests take
// them. A player sound's stop form is the one with the byte (its flags);
// the word form carries the owner's key after the priority.
std::vector<ReceivedSoundRecord> received_sound_records(
    const std::vector<lan::RemotePlayerSound>& sounds);
std::vector<ReceivedQuipRecord> received_quip_records(
    const std::vector<lan::RemoteQuip>& quips);

class LevelLanSound {
public:
    // Binds the layer's sound world to the session's core and rosters, and
    // lends the session its frame step.
    LevelLanSound(LevelSoundLayer& layer, netbind::LevelLanSession& session);
    // The sound world is a solo level's again: nothing is sent.
    ~LevelLanSound();
    LevelLanSound(const LevelLanSound&) = delete;
    LevelLanSound& operator=(const LevelLanSound&) = delete;

    // The frame's receipts: the rosters' lookups refreshed, then what the
    // other consoles sent since the last frame, in arrival order.
    void frame(std::uint32_t frame);

private:
    LevelSoundLayer& layer_;
    netbind::LevelLanSession& session_;
    CoreLanSound lan_;
};

}  // namespace tovik::play
