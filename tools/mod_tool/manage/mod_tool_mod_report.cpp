/*
 * Prints what the mods folder amounts to for online play and how server policies would judge it.
 * The data runs one way: the settings' switches shape the scan, the scan gives a mod set, and both
 * the gameplay entry lines and the summarising report come from that one set. The policy judgement
 * is a pure function of the report, apart from the printing, so it can be called without a scan.
 */
#include "mod_tool_mod_report.h"

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "lan_mods_summary.h"
#include "mod_scan.h"
#include "mod_tool_mod_keys.h"

namespace tovik::mod_tool {

namespace {

// The gameplay policy is left out because the refusal function has no verdict for it: the answer
// depends on the host's fingerprint, so mod_report words that line itself.
constexpr ServerModPolicy kJudgedPolicies[] = {ServerModPolicy::any, ServerModPolicy::cosmetic,
                                               ServerModPolicy::none};

std::string or_none(const std::string& text) {
    return text.empty() ? "(none)" : text;
}

}  // namespace

// Returns string literals, so the pointer stays valid for the whole run.
const char* server_mod_policy_name(ServerModPolicy policy) {
    switch (policy) {
        case ServerModPolicy::cosmetic:
            return "cosmetic";
        case ServerModPolicy::none:
            return "none";
        case ServerModPolicy::gameplay:
            return "gameplay";
        default:
            return "any";
    }
}

std::optional<std::string> server_mod_policy_refusal(ServerModPolicy policy,
                                                     const online::ModReport& report) {
    // A value outside the enum also ends here, and so is admitted like any.
    if (policy != ServerModPolicy::cosmetic && policy != ServerModPolicy::none) {
        return std::nullopt;
    }
    const std::string allowed = policy == ServerModPolicy::none ? "no mods" : "cosmetic mods only";
    // Kind 2 is refused under both remaining policies. With 3 gameplay entries under cosmetic the
    // text reads "gameplay-changing mods (3 gameplay entries); this server allows cosmetic mods
    // only".
    if (report.kind == 2) {
        return "gameplay-changing mods (" + std::to_string(report.gameplay_entries) +
               " gameplay entries); this server allows " + allowed;
    }
    // A kind 1 report passes under cosmetic and is refused under none; other kinds fall through
    // and are admitted.
    if (report.kind == 1 && policy == ServerModPolicy::none) {
        return "cosmetic mods (" + std::to_string(report.cosmetic_entries) +
               " entries); this server allows no mods";
    }
    return std::nullopt;
}

int mod_report(const Options& options, std::ostream& out) {
    const mods::ModSwitches switches = read_mod_switches(options);
    std::vector<std::string> notes;  // the scan's notes are list's and conflicts' business
    const std::unique_ptr<mods::ModSet> set = mods::scan_mods(options.mods, notes, switches);
    // These rows use the same value 2 for gameplay that the policy check tests in report.kind. A
    // row without a mod prints empty brackets.
    for (const mods::EntryRow& row : set->list_entries()) {
        if (mods::entry_impact(row.kind, row.key) == 2) {
            out << "gameplay: " << row.kind << '/' << row.key << " ("
                << (row.mod != nullptr ? row.mod->name : "") << ")\n";
        }
    }
    const online::ModReport report = mods::build_mod_report(set.get());
    out << "class: " << online::mod_report_kind_name(report.kind) << '\n';
    out << "mods: " << report.enabled_mods;
    if (!report.summary.empty()) out << " (" << report.summary << ')';
    out << '\n';
    out << "entries: " << report.cosmetic_entries << " cosmetic, " << report.gameplay_entries
        << " gameplay\n";
    out << "fingerprint: " << or_none(report.fingerprint) << '\n';
    out << "gameplay fingerprint: " << or_none(report.gameplay_fingerprint) << '\n';
    for (const ServerModPolicy policy : kJudgedPolicies) {
        const std::optional<std::string> refusal = server_mod_policy_refusal(policy, report);
        out << "mod_policy=" << server_mod_policy_name(policy) << ": "
            << (refusal ? "refused (" + *refusal + ")" : "allowed") << '\n';
    }
    // An empty gameplay fingerprint stands for having no gameplay mods. Otherwise the first 16
    // characters are shown, the full text being printed above; a shorter fingerprint would appear
    // whole.
    out << "mod_policy=gameplay / lan_mod_policy=gameplay: "
        << (report.gameplay_fingerprint.empty()
                ? "joins games whose host has no gameplay mods"
                : "joins games whose host's gameplay fingerprint is " +
                      report.gameplay_fingerprint.substr(0, 16) + "...")
        << " (cosmetic mods may differ)\n";
    out.flush();
    return 0;
}

int mod_report(const Options& options) {
    return mod_report(options, std::cout);
}

}  // namespace tovik::mod_tool
