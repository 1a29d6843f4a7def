#pragma once
// The small templates that join the play session's actors and NPC controllers
// to the mission script host. Each installs callbacks that capture the
// services by pointer, so they hold only while the level's objects live.

#include <cstdint>

#include "mission_script_host.h"

namespace tovik::play {

// Installs into the controller a factory of its script message target for
// the script object `key`: the target is live while the object is
// registered, and a message goes to the object's script as a controller
// message ("GameGobjController" when `controller_object` is set).
template <class Controller>
void bind_controller_script_target(Controller& controller, MissionScriptHost& host,
                                   std::uint32_t key, bool controller_object) {
    MissionScriptHost* h = &host;
    const RuntimeObjectHandle handle = host.objects.registry.lookup(key);
    controller.message_target = [h, handle, controller_object] {
        typename Controller::ControllerMessageTarget target;
        target.still_valid = [h, handle] { return h->objects.registry.is_live(handle); };
        target.consumed = [h, handle, controller_object] {
            return h->deliver_controller_message(handle, controller_object);
        };
        return target;
    };
}

}  // namespace tovik::play
