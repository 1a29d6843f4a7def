#pragma once
// The console's raw script registry, whose routines run only once the tables
// they walk are checked.

#include "lan_net_part.h"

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

class LanScriptRegistry final : public LanNetPart {
public:
    using LanNetPart::LanNetPart;

    // The raw script registry's ready byte is set and its type table header
    // is prepared.
    bool script_registry_ready();
    // The console routines this part serves, each with its member.
    static std::span<const LanHandler> handlers();

private:
    // Each serves its console routines (its rows in handlers()).
    std::optional<std::uint32_t> serve_rollback(LevelLoadMemory&, std::uint32_t, std::span<const std::uint32_t>);
    std::optional<std::uint32_t> serve_prepare(LevelLoadMemory&, std::uint32_t, std::span<const std::uint32_t>);
    std::optional<std::uint32_t> serve_field(LevelLoadMemory&, std::uint32_t, std::span<const std::uint32_t>);
    std::optional<std::uint32_t> serve_type(LevelLoadMemory&, std::uint32_t, std::span<const std::uint32_t>);
};

}  // namespace tovik::lan
