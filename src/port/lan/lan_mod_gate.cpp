/*
 * Decides whether a joining player's mods fit the host's policy and words the refusal that the
 * player reads. The gate takes the mod report out of the join data, asks for the host's current
 * report, lets the policy rules compare the two and logs the outcome. It remembers the last
 * refusal for each joiner, so that a client repeating its join does not fill the log.
 */
#include "lan_mod_gate.h"

#include "lan_wire.h"

#include <cctype>

namespace tovik::lan {
namespace {

using online::ModReport;

// Shortened for display only; a fingerprint of fewer than eight characters is shown whole.
std::string short_fingerprint(const std::string& fingerprint) {
    return fingerprint.empty() ? std::string("none") : fingerprint.substr(0, 8);
}

std::string counted(std::uint32_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

ModReport report_without_mods() {
    return ModReport{};
}

}  // namespace

std::optional<LanModPolicy> parse_lan_mod_policy(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) {
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF, which a plain char can hold.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Matching goes through lan_mod_policy_name, so a new policy needs an entry both here and in
    // that switch; otherwise it cannot be parsed, or bears the name "any". Spaces are not trimmed.
    for (const LanModPolicy policy : {LanModPolicy::any, LanModPolicy::cosmetic, LanModPolicy::none,
                                      LanModPolicy::equal, LanModPolicy::gameplay}) {
        if (lower == lan_mod_policy_name(policy)) {
            return policy;
        }
    }
    return std::nullopt;
}

const char* lan_mod_policy_name(LanModPolicy policy) {
    switch (policy) {
        case LanModPolicy::cosmetic:
            return "cosmetic";
        case LanModPolicy::none:
            return "none";
        case LanModPolicy::equal:
            return "equal";
        case LanModPolicy::gameplay:
            return "gameplay";
        default:
            return "any";
    }
}

const char* lan_mod_policy_text(LanModPolicy policy) {
    switch (policy) {
        case LanModPolicy::cosmetic:
            return "this game allows cosmetic mods only";
        case LanModPolicy::none:
            return "this game allows no mods";
        case LanModPolicy::equal:
            return "this game requires the host's mods";
        case LanModPolicy::gameplay:
            return "this game requires the host's gameplay mods (cosmetic mods may differ)";
        default:
            return "this game allows any mods";
    }
}

// No value means the joiner is admitted. Otherwise the text gives the particular reason and closes
// with the policy's own sentence from lan_mod_policy_text.
std::optional<std::string> lan_mod_refusal_text(LanModPolicy policy,
                                                const std::optional<ModReport>& joiner,
                                                const ModReport& host) {
    const std::string ending = std::string("; ") + lan_mod_policy_text(policy) + ".";
    switch (policy) {
        case LanModPolicy::gameplay: {
            if (!online::gameplay_mods_mismatch(joiner, false, host, false)) {
                return std::nullopt;
            }
            std::string yours;
            // The missing report must be ruled out first, since the later branches read it. A
            // report without gameplay data comes before the empty fingerprint, so that "unknown"
            // is not shown as "you have none".
            if (!joiner) {
                yours = "no mod report came with the join";
            } else if (!joiner->gameplay_known) {
                yours = "yours are from an older build and cannot be compared";
            } else if (joiner->gameplay_fingerprint.empty()) {
                yours = "you have none";
            } else {
                yours = "yours " + joiner->gameplay_fingerprint.substr(0, 8);
            }
            const std::string hosts = online::gameplay_none(host)
                                          ? std::string("the host has none")
                                          : "the host's " + host.gameplay_fingerprint.substr(0, 8);
            return "Your gameplay mods differ from the host's (" + yours + ", " + hosts + ")" +
                   ending;
        }
        // These three need the joiner's report and are settled after the switch. The gameplay
        // policy has returned by then, and `any` admits without looking at the report.
        case LanModPolicy::cosmetic:
        case LanModPolicy::none:
        case LanModPolicy::equal:
            break;
        default:
            return std::nullopt;
    }
    // Without a report nothing can be checked, so cosmetic, none and equal all refuse.
    if (!joiner) {
        return "No mod report came with the join" + ending;
    }
    if (policy == LanModPolicy::cosmetic) {
        // Only kind 2 is refused here; a joiner with no mods passes a cosmetic-only game as well.
        if (joiner->kind != 2) {
            return std::nullopt;
        }
        return "Your mods change gameplay (" +
               counted(joiner->gameplay_entries, "gameplay entry", "gameplay entries") + ")" +
               ending;
    }
    if (policy == LanModPolicy::none) {
        if (joiner->kind == 0) {
            return std::nullopt;
        }
        // Both sorts of entry count here: 2 cosmetic and 1 gameplay read as "3 entries".
        return std::string("You have mods enabled (") + online::mod_report_kind_name(joiner->kind) +
               ", " +
               counted(joiner->cosmetic_entries + joiner->gameplay_entries, "entry", "entries") +
               ")" + ending;
    }
    // Only the equal policy gets this far. Whole fingerprints are compared, though the text shows
    // eight characters of each, so two that differ later on are refused while looking the same.
    // Two empty ones match.
    if (joiner->fingerprint == host.fingerprint) {
        return std::nullopt;
    }
    return "Your mods differ from the host's (yours " + short_fingerprint(joiner->fingerprint) +
           ", the host's " + short_fingerprint(host.fingerprint) + ")" + ending;
}

std::string describe_mod_report(const std::optional<ModReport>& report) {
    if (!report) {
        return "no mod report";
    }
    // Both must be zero for the short form; kind 0 with mods enabled still gets the full
    // description.
    if (report->kind == 0 && report->enabled_mods == 0) {
        return "mods none";
    }
    std::string gameplay;
    // A known but empty gameplay fingerprint adds nothing to the text, which sets it apart from
    // "gameplay unknown".
    if (!report->gameplay_known) {
        gameplay = ", gameplay unknown";
    } else if (!report->gameplay_fingerprint.empty()) {
        gameplay = ", gameplay " + report->gameplay_fingerprint.substr(0, 8);
    }
    return std::string("mods ") + online::mod_report_kind_name(report->kind) + " (" +
           std::to_string(report->enabled_mods) + " enabled, fingerprint " +
           short_fingerprint(report->fingerprint) + gameplay + ")";
}

std::vector<unsigned char> lan_mod_join_data(const ModReport& report) {
    // Five fixed bytes come first, and the encoded report follows directly, with no length between
    // them.
    std::vector<unsigned char> out = {'Q', 'K', 'M', 'R', 1};
    const std::vector<unsigned char> encoded = online::encode_mod_report(report);
    out.insert(out.end(), encoded.begin(), encoded.end());
    return out;
}

LanModGate::LanModGate(LanModPolicy policy, HostReport host_report, Log log)
    : policy_(policy), host_report_(std::move(host_report)), log_(std::move(log)) {}

std::optional<std::string> LanModGate::admit(const LanAddress& address, const std::string& name,
                                             std::span<const unsigned char> join_data) {
    // Stays empty when the join data holds no report; the policy then decides what that means, and
    // `any` still admits.
    std::optional<ModReport> joiner;
    if (const auto bytes = join_data_mod_report(join_data)) {
        joiner = online::decode_mod_report(*bytes);
    }
    // Asked anew at each join, so a change in the host's mods counts from the next joiner on. With
    // no callback the host is taken to have a default report.
    const ModReport host = host_report_ ? host_report_() : report_without_mods();
    std::optional<std::string> refusal = lan_mod_refusal_text(policy_, joiner, host);
    // The name is part of the key, so two players behind one endpoint are remembered separately.
    const std::string key = format_endpoint(address) + " " + name;
    const std::string line = "LAN joiner " + name + " (" + format_endpoint(address) +
                             "): " + describe_mod_report(joiner);
    if (refusal) {
        // A first refusal is stored and logged, and a later one is logged only if its text
        // differs, for instance after the joiner changed mods. The refusal itself is returned
        // every time.
        auto [it, fresh] = last_refusals_.try_emplace(key, *refusal);
        if (fresh || it->second != *refusal) {
            it->second = *refusal;
            if (log_) {
                log_(line + ", refused (policy " + lan_mod_policy_name(policy_) + "): " + *refusal,
                     LanModVerdict::refused);
            }
        }
        return refusal;
    }
    // Forgetting the refusal on acceptance lets a later one be logged again, even with the same
    // words. Acceptances are logged each time.
    last_refusals_.erase(key);
    if (log_) {
        log_(line + ", accepted (policy " + lan_mod_policy_name(policy_) + ")", LanModVerdict::accepted);
    }
    return std::nullopt;
}

}  // namespace tovik::lan
