/*
 * Binds the session's router by reference and owns its sound stack by value, then hands out parts
 * of both. The sound accessors only forward to the stack.
 */
#include "play_hosts.h"

namespace tovik::play {

PlayHosts::PlayHosts(const PlayHostInputs& inputs) : router_(play_host_router()), sound_(inputs) {}

PlayHosts::~PlayHosts() = default;

const PlayHostRouter& PlayHosts::router() const {
    return router_;
}

SoundTrmHost& PlayHosts::sound_host() {
    return sound_.sound_host();
}

GameSoundManager& PlayHosts::sound_manager() {
    return sound_.sound_manager();
}

PlaySoundRequests& PlayHosts::sound_requests() {
    return sound_.sound_requests();
}

const PlaySoundParts& PlayHosts::sound_parts() const {
    return sound_.sound_parts();
}

std::vector<std::string> PlayHosts::unfilled_slots() const {
    std::vector<std::string> out;
    sound_.add_unfilled_slots(out);
    // The stack has already appended its own gaps, so the router's comes last.
    if (router_.tables().empty()) out.emplace_back("PlayHostRouter.tables");
    return out;
}

}  // namespace tovik::play
