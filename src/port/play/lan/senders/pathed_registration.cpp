#include "pathed_registration.h"

#include "lan_net_core.h"
#include "lan_net_path_objects.h"

namespace tovik::play::netbind {
namespace {

constexpr std::uint32_t kPathedNetworkReady = 0x005721D0;
constexpr std::uint32_t kPathedSessionHost = 0x005721C0;

}  // namespace

bool register_pathed_info_objects(lan::LanNetCore& core, PathedRegistration& registration,
                                  std::uint32_t frame, std::ostream& out) {
    if (registration.registered || core.memory.read(kPathedNetworkReady, 1) == 0) return false;
    // Marked first: a refusal ends the level rather than asking again.
    registration.registered = true;
    const std::size_t before = core.path_objects().pathed_info_objects.size();
    for (const std::uint32_t key : registration.keys) core.path_objects().register_pathed_info_object(key);
    // An engine that refused a creation leaves that object on its own words.
    if (core.memory.read(kPathedSessionHost, 1) != 0 && !registration.keys.empty())
        out << "LAN (port-only, 132ln5e): 00212220: " << core.path_objects().pathed_info_objects.size() - before
            << " of " << registration.keys.size()
            << " pathed objects have the host's PathedGOBJ info object from frame " << frame
            << "\n";
    return true;
}

}  // namespace tovik::play::netbind
