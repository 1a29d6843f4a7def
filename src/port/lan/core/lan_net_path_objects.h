#pragma once
// The pathed objects' network storage and the routines that publish,
// update and release it.

#include "lan_net_part.h"
#include "path_motion.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovik::lan {

// The play session's handle of one pathed object.
struct PathedBinding {
    std::function<std::optional<PathedStorage>()> storage;
    std::function<void()> release;
    std::function<void(std::optional<PathedStorage>)> attach;
    std::function<void()> published;
    std::function<void(std::int32_t)> update;
    std::function<void()> host_registered;
};

class LanPathObjects final : public LanNetPart {
public:
    using LanNetPart::LanNetPart;

    // The three shared words (offsets 0, 4 and 8) of a pathed object's info
    // object at `data`.
    PathedStorageAccessor pathed_storage(std::uint32_t identifier, std::uint32_t data);
    // Network object identifier -> pathed key of the published objects, and
    // pathed key -> data of the info objects this console created as host.
    std::map<std::uint32_t, std::uint32_t> published_paths;
    std::map<std::uint32_t, std::uint32_t> pathed_info_objects;
    std::uint32_t published_path_count = 0;
    std::uint32_t path_updates = 0;
    // The session host's PathedGOBJ info object of a pathed key, once the
    // network is ready; refused while the load pump runs and for a key
    // registered before.
    void register_pathed_info_object(std::uint32_t pathed_key);
    // Console 0x00212700, 0x002128a0 and 0x00212540 for a network object.
    void publish_path_object(std::uint32_t identifier);
    void unpublish_path_object(std::uint32_t identifier);
    void update_path_object(std::uint32_t identifier, std::uint32_t value);
    // The PathedGOBJ data of a network object, 0 when the engine has none.
    std::uint32_t pathed_data_of_key(std::uint32_t identifier);
    void release_path_storage(const PathedBinding& binding, const PathedStorage& storage);
    std::optional<std::uint32_t> path_object_call(LevelLoadMemory& memory, std::uint32_t address,
                                                  std::span<const std::uint32_t> args);

    // The play session's hooks this part serves (lan_net_path_objects_hooks.inl).
#define TOVIK_LAN_CORE_HOOK(name, serves, ...) __VA_ARGS__ name;
#include "lan_net_path_objects_hooks.inl"
#undef TOVIK_LAN_CORE_HOOK
};

}  // namespace tovik::lan
