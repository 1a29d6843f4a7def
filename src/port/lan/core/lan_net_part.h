#pragma once
// A part of the LAN core: the members one group of the core's handler rows
// and services use, beside the core that keeps the memory and the one door
// (lan_net_core.h). A part reaches the memory, the door and the other parts
// through its core; a caller includes the part it uses.

#include "lan_net_core_types.h"

namespace tovik::lan {

class LanNetPart {
public:
    explicit LanNetPart(LanNetCore& core) : core_(core) {}
    LanNetPart(const LanNetPart&) = delete;
    LanNetPart& operator=(const LanNetPart&) = delete;

protected:
    ~LanNetPart() = default;
    LanNetCore& core_;
};

}  // namespace tovik::lan
