// The mod report reader over any bytes: an accepted report keeps its rules
// (kind, fingerprints, summary) and, written again, reads back the same.

#include "mod_report.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto report =
        tovik::online::decode_mod_report(std::span<const unsigned char>(data, size));
    if (!report) {
        return 0;
    }
    if (report->kind > 2 || report->summary.size() > 200 ||
        (report->fingerprint.size() != 0 && report->fingerprint.size() != 64)) {
        __builtin_trap();
    }
    auto again = tovik::online::decode_mod_report(tovik::online::encode_mod_report(*report));
    // Written again, an older build's gameplay report gains a known, empty
    // gameplay fingerprint; everything else must match.
    if (!again) {
        __builtin_trap();
    }
    again->gameplay_known = report->gameplay_known;
    if (*again != *report) {
        __builtin_trap();
    }
    (void)tovik::online::gameplay_mods_mismatch(report, false, report, false);
    return 0;
}
