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
    // The script registry routines, run only once the tables they walk are
    // checked; nothing for any other address.
    std::optional<std::uint32_t> script_registry_call(LevelLoadMemory& memory,
                                                      std::uint32_t address,
                                                      std::span<const std::uint32_t> args);
};

}  // namespace tovik::lan
