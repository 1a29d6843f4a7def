// Mod reports: the codec against records Python writes, the old-build
// record, the checks that refuse a record, and the gameplay comparison.

#include "mod_report.h"

#include "python_mod_reports.inc"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovik::online {
namespace {

ModReport decoded(std::string_view name) {
    // An unreadable record throws with its name, so a test never goes on to compare an empty
    // report.
    const auto report = decode_mod_report(python_mod_report(name).bytes);
    if (!report) {
        throw std::runtime_error("the Python report " + std::string(name) + " did not decode");
    }
    return *report;
}

TEST(ModReportCodec, ReadsEveryPythonRecordAndWritesTheSameBytes) {
    for (const PythonModReport& python : kPythonModReports) {
        SCOPED_TRACE(std::string(python.name));
        const auto report = decode_mod_report(python.bytes);
        // Invalid records are part of the table and must be refused. For the valid ones this
        // ASSERT makes the dereferences below possible.
        ASSERT_EQ(report.has_value(), python.valid);
        if (!python.valid) {
            continue;
        }
        EXPECT_EQ(report->kind, python.kind);
        EXPECT_EQ(report->fingerprint, python.fingerprint);
        EXPECT_EQ(report->enabled_mods, python.enabled_mods);
        EXPECT_EQ(report->cosmetic_entries, python.cosmetic_entries);
        EXPECT_EQ(report->gameplay_entries, python.gameplay_entries);
        EXPECT_EQ(report->summary, python.summary);
        EXPECT_EQ(report->gameplay_fingerprint, python.gameplay_fingerprint);
        // Only an older build's gameplay report leaves its gameplay unknown.
        EXPECT_EQ(report->gameplay_known, !(python.old && python.kind == 2));
        // An old record ends at its summary, without the gameplay fingerprint, so its bytes are
        // not compared with what the encoder writes.
        if (!python.old) {
            EXPECT_EQ(encode_mod_report(*report), python.bytes);
        }
    }
}

TEST(ModReportCodec, ARecordCutBeforeItsSummaryEndsIsRefused) {
    const std::vector<unsigned char>& full = kPythonCosmeticRecord;
    // The empty gameplay fingerprint is just its two-byte count, so cutting two bytes leaves
    // exactly the older layout.
    const std::size_t summary_end = full.size() - 2;  // the empty gameplay fingerprint follows
    // Each shorter prefix, down to zero bytes, must be refused and not read as a partly filled
    // report.
    for (std::size_t size = 0; size < summary_end; ++size) {
        EXPECT_FALSE(decode_mod_report(std::span(full).first(size))) << size << " bytes";
    }
    const auto old = decode_mod_report(std::span(full).first(summary_end));
    ASSERT_TRUE(old);
    EXPECT_TRUE(old->gameplay_known);  // a cosmetic report of an older build
    // One byte of a gameplay fingerprint's count is a read past the end.
    EXPECT_FALSE(decode_mod_report(std::span(full).first(summary_end + 1)));
    // Bytes after the last field are ignored, so a longer record decodes to an equal report.
    std::vector<unsigned char> longer = full;
    longer.insert(longer.end(), {9, 9, 9});
    EXPECT_EQ(decode_mod_report(longer), decode_mod_report(full));
}

TEST(ModReportCodec, ALongSummaryIsCutTo200BytesWhenWritten) {
    ModReport report;
    // One byte over the limit. The encoder does the cutting, so the decoded summary has 200 bytes,
    // and writing it again gives the same record as Python's.
    report.summary = std::string(201, 's');
    const auto back = decode_mod_report(encode_mod_report(report));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->summary, std::string(200, 's'));
    EXPECT_EQ(encode_mod_report(*back), python_mod_report("summary_200").bytes);
}

TEST(ModReportGameplay, SummariesAndMismatchOfBothSides) {
    const ModReport host = decoded("host_gameplay");
    const std::string host8 = host.gameplay_fingerprint.substr(0, 8);
    const ModReport other = decoded("other_gameplay_one");
    const std::string other8 = other.gameplay_fingerprint.substr(0, 8);
    // Starts with the closing bracket because each expected message opens one before "yours".
    const std::string tail =
        "); this game requires the host's gameplay mods (cosmetic mods may differ)";
    struct Case {
        const char* what;
        std::optional<ModReport> own;
        bool own_missing;
        std::optional<ModReport> hosts;
        // No value means the two sides may play together; otherwise this is the exact message.
        std::optional<std::string> mismatch;
    };
    // Only gameplay mods count: cosmetic reports, old ones included, stand for none, and a missing
    // own report is fine while the host has no gameplay mods. An older gameplay report matches
    // nothing, not even an identical one, because its gameplay fingerprint is unknown. With
    // own_missing set, the own report is ignored even though it is passed. Known fingerprints
    // appear in the message as their first 8 characters.
    const std::vector<Case> cases = {
        {"neither has gameplay mods", decoded("cosmetic"), false, decoded("none"), std::nullopt},
        {"no own report, host without gameplay", std::nullopt, false, decoded("cosmetic"),
         std::nullopt},
        {"older cosmetic report counts as none", decoded("old_cosmetic"), false, decoded("none"),
         std::nullopt},
        {"same gameplay, other cosmetic mods", decoded("same_gameplay_other_skins"), false, host,
         std::nullopt},
        {"no own report, host with gameplay", std::nullopt, false, host,
         "your gameplay mods differ from the host's (yours none (no mod report), the host's " +
             host8 + tail},
        {"missing flag hides the own report", other, true, host,
         "your gameplay mods differ from the host's (yours none (no mod report), the host's " +
             host8 + tail},
        {"older gameplay report is never compatible", decoded("old_gameplay"), false,
         decoded("old_gameplay"),
         "your gameplay mods differ from the host's (yours unknown (an older build's report), the "
         "host's unknown (an older build's report)" +
             tail},
        {"other gameplay mods", other, false, host,
         "your gameplay mods differ from the host's (yours " + other8 + ", the host's " + host8 +
             tail},
        {"own gameplay, host without", other, false, decoded("none"),
         "your gameplay mods differ from the host's (yours " + other8 + ", the host's none" + tail},
    };
    for (const Case& c : cases) {
        // The last argument is false for each row, so the table covers that setting alone.
        EXPECT_EQ(gameplay_mods_mismatch(c.own, c.own_missing, c.hosts, false), c.mismatch)
            << c.what;
    }
}

TEST(ModReportNames, KindNamesAndHex) {
    EXPECT_STREQ(mod_report_kind_name(0), "none");
    EXPECT_STREQ(mod_report_kind_name(1), "cosmetic");
    EXPECT_STREQ(mod_report_kind_name(2), "gameplay");
    // A kind past the known ones falls back to "none".
    EXPECT_STREQ(mod_report_kind_name(3), "none");
    // 0x00 must give two digits; dropping leading zeros would shorten the text.
    const unsigned char bytes[] = {0x00, 0xAB, 0x5F};
    EXPECT_EQ(hex_lower(bytes), "00ab5f");
}

TEST(ModReportNames, Sha256AgreesWithPython) {
    // The well-known SHA-256 test value for "abc", which checks the hash without relying on the
    // Python table.
    EXPECT_EQ(hex_lower(sha256_text("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    for (const PythonDigest& d : kPythonDigests) {
        EXPECT_EQ(hex_lower(sha256(d.input)), d.hex) << d.input.size();
        // Built from the byte range and not from a C string, so zero bytes in an input would stay
        // part of the text.
        const std::string text(d.input.begin(), d.input.end());
        EXPECT_EQ(sha256_text(text), sha256(d.input));
    }
}

}  // namespace
}  // namespace tovik::online
