/*
 * Turns a mod report into bytes and back, and decides from two reports whether a player's gameplay
 * mods match the host's. The records carry no field tags, so the encoder's writes and the
 * decoder's reads must stay in the same order. A decoded report has passed the form checks before
 * it is returned. The comparison rests on the gameplay fingerprint and on whether it is known, and
 * leaves the counts and the kind aside.
 */
#include "mod_report.h"

#include "online_fields.h"
#include "sha256.h"

#include <algorithm>

namespace tovik::online {
namespace {

// Upper-case digits are refused, so one digest has one spelling and fingerprints can be compared
// as plain strings.
bool valid_fingerprint(const std::string& text) {
    return text.empty() || (text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
                                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                            }));
}

// A side without a report counts as having no gameplay mods, but a report whose gameplay is
// unknown does not.
bool no_gameplay_mods(const std::optional<ModReport>& report, bool missing) {
    return !report || missing || gameplay_none(*report);
}

}  // namespace

std::vector<unsigned char> encode_mod_report(const ModReport& report) {
    std::vector<unsigned char> out;
    ByteWriter w(out);
    w.write_u8(report.kind);
    w.write_string16(report.fingerprint);
    w.write_u32(report.enabled_mods);
    w.write_u32(report.cosmetic_entries);
    w.write_u32(report.gameplay_entries);
    w.write_string16(report.summary.substr(0, kModReportMaxSummary));
    // Written even when empty, as a zero count, so that decoding finds bytes after the summary and
    // marks the gameplay as known.
    w.write_string16(report.gameplay_fingerprint);
    return out;
}

std::optional<ModReport> decode_mod_report(std::span<const unsigned char> bytes) {
    ByteReader r(bytes);
    ModReport report;
    report.kind = r.read_u8();
    report.fingerprint = r.read_string16();
    report.enabled_mods = r.read_u32();
    report.cosmetic_entries = r.read_u32();
    report.gameplay_entries = r.read_u32();
    report.summary = r.read_string16();
    // Comes before the at_end test, which is also false after a failed read and would send a
    // cut-off record into the longer form.
    if (!r.ok() || report.kind > 2) {
        return std::nullopt;
    }
    if (r.at_end()) {
        // With kind 0 or 1 the fingerprint left empty correctly says no gameplay mods; with kind 2
        // it would say so wrongly.
        report.gameplay_known = report.kind != 2;
    } else {
        report.gameplay_fingerprint = r.read_string16();
        if (!r.ok()) {
            return std::nullopt;
        }
        report.gameplay_known = true;
    }
    if (!valid_fingerprint(report.fingerprint) || !valid_fingerprint(report.gameplay_fingerprint) ||
        report.summary.size() > kModReportMaxSummary) {
        return std::nullopt;
    }
    return report;
}

const char* mod_report_kind_name(std::uint8_t kind) {
    switch (kind) {
        case 1:
            return "cosmetic";
        case 2:
            return "gameplay";
        default:
            return "none";
    }
}

bool gameplay_none(const ModReport& report) {
    return report.gameplay_known && report.gameplay_fingerprint.empty();
}

std::string mod_report_summary(const std::optional<ModReport>& report, bool missing) {
    if (!report || missing) {
        return "none (no mod report)";
    }
    if (!report->gameplay_known) {
        return "unknown (an older build's report)";
    }
    if (!report->gameplay_fingerprint.empty()) {
        return report->gameplay_fingerprint.substr(0, 8);
    }
    return "none";
}

std::optional<std::string> gameplay_mods_mismatch(const std::optional<ModReport>& own,
                                                  bool own_missing,
                                                  const std::optional<ModReport>& host,
                                                  bool host_missing) {
    if (no_gameplay_mods(own, own_missing) && no_gameplay_mods(host, host_missing)) {
        return std::nullopt;
    }
    // Only the own fingerprint is tested for being non-empty, since equality then covers the
    // host's.
    if (own && !own_missing && host && !host_missing && own->gameplay_known &&
        host->gameplay_known && !own->gameplay_fingerprint.empty() &&
        own->gameplay_fingerprint == host->gameplay_fingerprint) {
        return std::nullopt;
    }
    return "your gameplay mods differ from the host's (yours " +
           mod_report_summary(own, own_missing) + ", the host's " +
           mod_report_summary(host, host_missing) +
           "); this game requires the host's gameplay mods (cosmetic mods may differ)";
}

std::string hex_lower(std::span<const unsigned char> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const unsigned char b : bytes) {
        // The high half comes first: 0xAF becomes "af".
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 0x0F]);
    }
    return text;
}

std::array<unsigned char, 32> sha256(std::span<const unsigned char> bytes) {
    Sha256 hash;
    hash.update(bytes);
    return hash.finish();
}

std::array<unsigned char, 32> sha256_text(std::string_view text) {
    return sha256(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

}  // namespace tovik::online
