/*
 * Defines the out-of-line virtual destructor that lets hosts be destroyed through their base.
 */
#include "spawned_actor_host.h"

namespace tovik {

SpawnedActorHost::~SpawnedActorHost() = default;

}  // namespace tovik
