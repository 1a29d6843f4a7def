#pragma once
// The hosts a play session builds once, for all its levels, and no more than
// these two:
// - the router over every game area's host table (play_host_router.h: an
//   area that lands adds its table to `play_host_tables`), which answers
//   "who serves console routine 0x..." for the translated code;
// - the sound stack (play_sound_stack.h): the sound host on the level disc,
//   the game sound manager, the sound owners' lookups and the session's sound
//   requests, joined to one another.
// The hosts a level lends its areas (the combat's, the HUD's, the co-op
// partners', the NPCs') are built by the level's setup steps from the level's
// objects, in the room of the step that owns them (level_setup_order.h
// lists the steps), since they live and die with the level.

#include <memory>
#include <string>
#include <vector>

#include "play_host_router.h"
#include "play_sound_stack.h"

namespace tovik::play {

// The router takes nothing, so the session's hosts are built over what the
// sound stack is.
using PlayHostInputs = PlaySoundStackInputs;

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
    const PlayHostRouter& router_;
    PlaySoundStack sound_;
};

}  // namespace tovik::play
