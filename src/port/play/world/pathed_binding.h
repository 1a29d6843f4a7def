#pragma once
// A pathed object's handle for the LAN core: in a network game the session
// host publishes each pathed object's three words in a network object, and
// the core moves the object's storage to it and back through this binding.
// Each member finds the object again by its key when it is called, so a
// binding outliving its object refuses instead of reaching freed memory.

#include <cstdint>
#include <optional>
#include <ostream>

#include "lan_net_core.h"
#include "lan_net_path_objects.h"

namespace tovik {
class PathWorld;
}

namespace tovik::play {

// The binding of the pathed object `key`, or none when the path world has
// no such object. Its update stops the object at the new target and prints
// the stop line on `out`.
std::optional<lan::PathedBinding> pathed_binding_for_key(PathWorld& paths,
                                                                     std::uint32_t key,
                                                                     std::ostream& out);

// Gives the core the lookup above; the lookup is taken off again when the
// returned guard goes, which must be before the path world goes. The guard
// stops a load pump still running first (a failure of the pump is printed
// to standard error as "Pathed binding teardown: <message>").
class PathedBindingInstall {
public:
    PathedBindingInstall(lan::LanNetCore& core, PathWorld& paths, std::ostream& out);
    ~PathedBindingInstall();
    PathedBindingInstall(const PathedBindingInstall&) = delete;
    PathedBindingInstall& operator=(const PathedBindingInstall&) = delete;

private:
    lan::LanNetCore& core_;
};

}  // namespace tovik::play
