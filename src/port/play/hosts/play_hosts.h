#pragma once
// The one place that builds each game area's host implementation for a play
// session, once: the router over every area's host table, and the sound
// stack (the sound host on the level disc, the game sound manager, the sound
// owners' lookups and the play session's sound requests, joined to one
// another). Every area that lands adds its hosts here, so where an area is
// wired into the program has one answer.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "play_host_router.h"
#include "play_sound_frame.h"
#include "projectile_sound_owners.h"
#include "sound_trm_host.h"

namespace tovik {
class DiscImage;
namespace audio {
class Mixer;
}
}  // namespace tovik

namespace tovik::play {

struct SoundOwnerWorld;
struct PlaySoundWorld;
class PlaySoundRequests;

// What the session hands the hosts; everything must outlive them.
struct PlayHostInputs {
    DiscImage& disc;
    SoundHostSettings sound_settings;
    audio::Mixer& mixer;
    const SoundOwnerWorld& sound_owners;
    // Its `manager` is set to the session's manager.
    PlaySoundWorld& sound_world;
    const std::int32_t& frame;
    std::ostream& log;
    // The combat session's throw world, whose flying items own sounds too;
    // empty or answering null without one.
    ThrowWorldSlot throw_world{};
};

class PlayHosts {
public:
    // Builds the router first, so two tables claiming one console address
    // stop the start-up before anything else is made.
    explicit PlayHosts(const PlayHostInputs& inputs);
    ~PlayHosts();
    PlayHosts(const PlayHosts&) = delete;
    PlayHosts& operator=(const PlayHosts&) = delete;

    const PlayHostRouter& router() const;
    SoundTrmHost& sound_host();
    GameSoundManager& sound_manager();
    PlaySoundRequests& sound_requests();
    const PlaySoundParts& sound_parts() const;

    // The slots the session cannot run without that are still empty, as
    // "<bundle>.<slot>"; none once the set is whole.
    std::vector<std::string> unfilled_slots() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace tovik::play
