#pragma once
// The mod report: which mods a player has enabled, as the lobby server and a
// LAN game host see it, so a host can refuse a player whose gameplay mods
// differ from its own while cosmetic mods may differ freely. Fingerprints are
// SHA-256 digests in lower-case hexadecimal.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::online {

inline constexpr std::size_t kModReportMaxSummary = 200;

struct ModReport {
    std::uint8_t kind = 0;    // 0 none, 1 cosmetic, 2 gameplay
    std::string fingerprint;  // empty or 64 lower-case hex digits, all enabled mods
    std::uint32_t enabled_mods = 0;
    std::uint32_t cosmetic_entries = 0;
    std::uint32_t gameplay_entries = 0;
    std::string summary;               // at most 200 bytes
    std::string gameplay_fingerprint;  // empty or 64 lower-case hex digits, gameplay entries only
    bool gameplay_known = true;        // false for an older build's gameplay report

    friend bool operator==(const ModReport&, const ModReport&) = default;
};

// kind, fingerprint, the three counts, summary (cut to 200 bytes) and gameplay
// fingerprint, in the lobby protocol's field encoding.
std::vector<unsigned char> encode_mod_report(const ModReport& report);

// No value when a field runs past the end, the kind is above 2, a fingerprint
// is neither empty nor 64 lower-case hex digits, or the summary is over 200
// bytes. A record that ends after the summary is an older build's: its
// gameplay is known unless its kind is gameplay. Bytes after the gameplay
// fingerprint are ignored.
std::optional<ModReport> decode_mod_report(std::span<const unsigned char> bytes);

// 1 "cosmetic", 2 "gameplay", anything else "none".
const char* mod_report_kind_name(std::uint8_t kind);

// Known gameplay with an empty gameplay fingerprint.
bool gameplay_none(const ModReport& report);

// One side's gameplay mods for messages: "none (no mod report)", "unknown (an
// older build's report)", the first 8 digits of the gameplay fingerprint, or "none".
std::string mod_report_summary(const std::optional<ModReport>& report, bool missing);

// No value when the two sides' gameplay mods agree (neither has any, or both
// are known, non-empty and equal); else the sentence that explains it.
std::optional<std::string> gameplay_mods_mismatch(const std::optional<ModReport>& own,
                                                  bool own_missing,
                                                  const std::optional<ModReport>& host,
                                                  bool host_missing);

// Two lower-case hexadecimal digits per byte.
std::string hex_lower(std::span<const unsigned char> bytes);

// The SHA-256 digest (FIPS 180-4) of the bytes, or of the text's bytes, that
// mod fingerprints are made of.
std::array<unsigned char, 32> sha256(std::span<const unsigned char> bytes);
std::array<unsigned char, 32> sha256_text(std::string_view text);

}  // namespace tovik::online
