#pragma once
// The report command: the mod report that the mods folder and the settings'
// switches give a player (class, counts, names and both fingerprints), the
// entries that make it a gameplay report, and how each mod policy of an
// online server would judge it. It writes nothing.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "mod_report.h"
#include "mod_tool_options.h"

namespace tovik::mod_tool {

// The mod policies an online server can take.
enum class ServerModPolicy : std::int32_t {
    any = 0,       // every report
    cosmetic = 1,  // cosmetic mods only
    none = 2,      // no mods
    gameplay = 3,  // the host's gameplay mods: not judged by the report alone
};

// "cosmetic", "none", "gameplay", and "any" for every other value.
const char* server_mod_policy_name(ServerModPolicy policy);

// Why the policy refuses a player with this report; nothing when it admits
// the player (and for the policies any and gameplay).
std::optional<std::string> server_mod_policy_refusal(ServerModPolicy policy,
                                                     const online::ModReport& report);

// Prints the report; returns 0.
int mod_report(const Options& options, std::ostream& out);
int mod_report(const Options& options);

}  // namespace tovik::mod_tool
