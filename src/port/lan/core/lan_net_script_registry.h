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
    LanServeMember serve_rollback;
    LanServeMember serve_prepare;
    LanServeMember serve_field;
    LanServeMember serve_type;
};

}  // namespace tovik::lan
