#pragma once
// The play session's sound stack, built once and joined: the sound host on
// the level disc, the game sound manager over it, the sound owners' lookups
// the host asks (thrown items first) and the session's sound requests, which
// route a network game's sounds and music.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "play_sound_frame.h"
#include "projectile_sound_owners.h"
#include "sound_trm_host.h"

namespace tovik {
struct DiscImage;
namespace audio {
class Mixer;
}
}  // namespace tovik

namespace tovik::play {

struct SoundOwnerWorld;
struct PlaySoundWorld;
class PlaySoundRequests;

// What the sound stack is built over; everything must outlive it.
struct PlaySoundStackInputs {
    DiscImage& disc;
    SoundHostSettings sound_settings;
    audio::Mixer& mixer;
    const SoundOwnerWorld& sound_owners;
    // Its `manager` is set to the stack's manager.
    PlaySoundWorld& sound_world;
    const std::int32_t& frame;
    std::ostream& log;
    // The combat session's throw world, whose flying items own sounds too;
    // empty or answering null without one.
    ThrowWorldSlot throw_world{};
};

class PlaySoundStack {
public:
    explicit PlaySoundStack(const PlaySoundStackInputs& inputs);
    ~PlaySoundStack();
    PlaySoundStack(const PlaySoundStack&) = delete;
    PlaySoundStack& operator=(const PlaySoundStack&) = delete;

    SoundTrmHost& sound_host();
    GameSoundManager& sound_manager();
    PlaySoundRequests& sound_requests();
    const PlaySoundParts& sound_parts() const;

    // The host slots and step parts the session cannot play sound without
    // that are still empty, as "<bundle>.<slot>".
    void add_unfilled_slots(std::vector<std::string>& out) const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace tovik::play
