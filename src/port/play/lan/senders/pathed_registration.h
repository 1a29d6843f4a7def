#pragma once
// The session host's info objects of a LAN level's pathed objects: once the
// network game is ready, the host creates one PathedGOBJ info object per
// pathed object, and the console code replicates the object's shared words
// to every other console through it. The core refuses a key twice, so the
// play asks once per key, on the first frame the network is ready.

#include <cstdint>
#include <ostream>
#include <vector>

namespace tovik::lan {
class LanNetCore;
}

namespace tovik::play::netbind {

struct PathedRegistration {
    // The level's pathed object keys in its list order (population order).
    std::vector<std::uint32_t> keys;
    bool registered = false;
};

// On the first call at which the network-ready byte (0x005721d0) is set,
// asks the core for each key's info object in order (the core itself does
// nothing on a console that is not the session host) and, on the host,
// prints how many it asked for at `frame`. Answers whether this call asked.
bool register_pathed_info_objects(lan::LanNetCore& core, PathedRegistration& registration,
                                  std::uint32_t frame, std::ostream& out);

}  // namespace tovik::play::netbind
