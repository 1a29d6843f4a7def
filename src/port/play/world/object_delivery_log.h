#pragma once
// The frame's log of what the path world delivered: one line per pathed
// notice and per trigger of a pathed object, saying whether a script took it.
// A trigger no script took first reaches the objects the pathed object
// references (lift doors, sound objects).

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "level_sound_posts.h"
#include "path_world.h"

namespace tovik::play {

struct ObjectDeliveryLog {
    GameSoundManager* const* manager = nullptr;  // the session's slot; may hold null
    PathedTriggerTargets targets;
    std::vector<std::uint32_t>* trigger_queue = nullptr;
    const std::uint32_t* frame = nullptr;
    std::ostream* out = nullptr;
};

// The path world's delivery observer over the log's parts, which must
// outlive it.
PathWorld::DeliveryObserver log_object_delivery(ObjectDeliveryLog log);

}  // namespace tovik::play
