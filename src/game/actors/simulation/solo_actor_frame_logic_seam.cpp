// The logic stage's call into the actor's per-frame logic, which is not
// built yet: a step with an enabled, present actor stops here by name.

#include <stdexcept>

#include "solo_actor_impl.h"

namespace tovik {

void SoloActorSimulation::Impl::logic(const SoloActorFrameInput&) {
    throw std::runtime_error(
        "Solo actor: the frame logic (logic, actor frame logic) is not hosted");
}

}  // namespace tovik
