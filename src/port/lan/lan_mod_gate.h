#pragma once
// The host's policy on the mods of players who want to join its LAN game.
// Each joiner sends its mod report as the join data of its join request; the
// host compares it with its own report under one of five policies and admits
// the joiner or refuses it with a sentence the joiner sees. The gate has no
// lock: it is used on the thread that polls the hosting transport.

#include "lan_socket.h"
#include "mod_report.h"

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovik::lan {

// Any value other than the five named ones is treated as `any`.
enum class LanModPolicy : int { any = 0, cosmetic = 1, none = 2, equal = 3, gameplay = 4 };

// Lower-cased character by character, then exactly one of "any", "cosmetic",
// "none", "equal" or "gameplay"; anything else (spaces too) gives no value.
std::optional<LanModPolicy> parse_lan_mod_policy(const std::string& text);
const char* lan_mod_policy_name(LanModPolicy policy);
// The sentence that ends every refusal under the policy.
const char* lan_mod_policy_text(LanModPolicy policy);

// The refusal text of a joiner with `joiner` (no value: none came) under the
// policy, or no value when it is admitted.
std::optional<std::string> lan_mod_refusal_text(LanModPolicy policy,
                                                const std::optional<online::ModReport>& joiner,
                                                const online::ModReport& host);

// One line for the log: "no mod report", "mods none" or "mods KIND (N enabled,
// fingerprint F...)".
std::string describe_mod_report(const std::optional<online::ModReport>& report);

// The join data a joiner sends: "QKMR", version 1, the encoded report.
std::vector<unsigned char> lan_mod_join_data(const online::ModReport& report);

// What the gate decided for the joiner a log line speaks of.
enum class LanModVerdict : int { accepted = 0, refused = 1 };

class LanModGate {
public:
    using HostReport = std::function<online::ModReport()>;
    using Log = std::function<void(const std::string& line, LanModVerdict verdict)>;

    // An empty `host_report` stands for a host without mods.
    LanModGate(LanModPolicy policy, HostReport host_report, Log log);

    // The transport's join filter: a value refuses the joiner with that text.
    // The same refusal of the same joiner (address and name) is logged once;
    // an admission forgets it. Never throws for bad join data.
    std::optional<std::string> admit(const LanAddress& address, const std::string& name,
                                     std::span<const unsigned char> join_data);

    LanModPolicy policy() const { return policy_; }

private:
    LanModPolicy policy_;
    HostReport host_report_;
    Log log_;
    std::map<std::string, std::string> last_refusals_;
};

}  // namespace tovik::lan
