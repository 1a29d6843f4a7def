#include "pathed_binding.h"

#include <exception>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "path_world.h"
#include "lan_net_path_objects.h"

namespace tovik::play {
namespace {

PathMotion& bound_pathed_object(PathWorld& paths, std::uint32_t key) {
    // The world's own refusal comes first once it failed.
    PathMotion* motion = paths.find_receiver(key);
    if (motion == nullptr) throw std::runtime_error("PathedGOBJ binding lost its published object");
    return *motion;
}

}  // namespace

std::optional<lan::PathedBinding> pathed_binding_for_key(PathWorld& paths,
                                                                     std::uint32_t key,
                                                                     std::ostream& out) {
    if (paths.find_receiver(key) == nullptr) return std::nullopt;
    PathWorld* world = &paths;
    std::ostream* stream = &out;
    lan::PathedBinding binding;
    binding.storage = [world, key] { return bound_pathed_object(*world, key).storage(); };
    binding.release = [world, key] { bound_pathed_object(*world, key).release_local_attachment(); };
    binding.attach = [world, key](std::optional<PathedStorage> storage) {
        bound_pathed_object(*world, key).set_storage(std::move(storage));
    };
    // Once published, the object's words are the session host's: it no
    // longer moves on its own account.
    binding.published = [world, key] { bound_pathed_object(*world, key).clear_local_motion(); };
    // A new stop target in the shared word 8 (console 00212540).
    binding.update = [world, stream, key](std::int32_t target) {
        bound_pathed_object(*world, key);
        world->set_stop_target(key, target);
        *stream << "LAN (134lt5): NetPathedGobj +8 -> PathedGOBJ " << key
                << ": 00212540 stop target " << target << "\n";
    };
    // The host's info object took over the words the object had: it reads
    // them again, restarting its segment only when its waypoint moved.
    binding.host_registered = [world, key] { bound_pathed_object(*world, key).sync_segment(); };
    return binding;
}

PathedBindingInstall::PathedBindingInstall(lan::LanNetCore& core, PathWorld& paths,
                                           std::ostream& out)
    : core_(core) {
    core.path_objects().pathed_binding_lookup = [world = &paths, stream = &out](std::uint32_t key) {
        return pathed_binding_for_key(*world, key, *stream);
    };
}

PathedBindingInstall::~PathedBindingInstall() {
    // A pump still running could ask for the lookup while it goes; the
    // level's teardown goes on past a pump that ended badly.
    try {
        if (core_.load_pump_running()) core_.stop_load_pump();
    } catch (const std::exception& e) {
        std::cerr << "Pathed binding teardown: " << e.what() << "\n";
    }
    core_.path_objects().pathed_binding_lookup = nullptr;
}

}  // namespace tovik::play
