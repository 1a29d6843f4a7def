// The host's mod gate: the five policies over reports that Python writes,
// every refusal sentence byte for byte, the log's one line per distinct
// refusal, the join data's envelope, and the gate wired into a hosting
// transport as the front end wires it.

#include "lan_mod_gate.h"
#include "lan_loopback_network.h"
#include "lan_transport.h"

#include "python_mod_reports.inc"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovik::lan {
namespace {

using online::ModReport;
using Bytes = std::vector<unsigned char>;

// The join data a joiner of this report sends, written around Python's bytes.
Bytes join_data(std::string_view name) {
    // Four magic letters and the version byte 1 come first, then the report's bytes unchanged. The
    // envelope is spelled out here rather than made with lan_mod_join_data, so that function can
    // later be compared with bytes it had no part in.
    Bytes data = {'Q', 'K', 'M', 'R', 1};
    const Bytes& report = python_mod_report(name).bytes;
    data.insert(data.end(), report.begin(), report.end());
    return data;
}

// Decodes one of the Python reports. A report that does not decode throws, which fails the test
// with the report's name; handing back an empty report instead could pass for a joiner without
// mods.
ModReport report(std::string_view name) {
    const auto decoded = online::decode_mod_report(python_mod_report(name).bytes);
    if (!decoded) {
        throw std::runtime_error("the Python report " + std::string(name) + " did not decode");
    }
    return *decoded;
}

// The refusal sentences and log lines quote the first eight characters of a fingerprint. The
// result is a string of its own, so it can be joined with + to the literals around it.
std::string first8(std::string_view fingerprint) {
    return std::string(fingerprint.substr(0, 8));
}

const LanAddress kGateJoiner{0x0A000005u, 47525};  // 10.0.0.5

// Runs one admission per row through a gate of its own and compares the whole optional. A row with
// nullopt demands an admission; a row with a string demands that exact sentence.
TEST(LanModGate, EveryPolicyOverPythonReports) {
    // Two fingerprints of the same host report are needed: the gameplay policy quotes the one over
    // gameplay mods (h8), the equal policy the one over the full set (ha8). Mixing them up would
    // make the expected sentences wrong.
    const std::string h8 = first8(python_mod_report("host_gameplay").gameplay_fingerprint);
    const std::string ha8 = first8(python_mod_report("host_gameplay").fingerprint);
    const std::string o8 = first8(python_mod_report("other_gameplay_one").gameplay_fingerprint);
    const std::string j8 = first8(python_mod_report("same_gameplay_other_skins").fingerprint);
    const std::string s8 = first8(python_mod_report("cosmetic").fingerprint);
    const std::string gameplay_end =
        "; this game requires the host's gameplay mods (cosmetic mods may differ).";
    struct Case {
        LanModPolicy policy;
        const char* host;    // Python report, or "" for a gate without a host report
        const char* joiner;  // Python report, or "" for join data without a report
        std::optional<std::string> refusal;
    };
    // The rows also fix the edge cases. An unknown policy value such as 7 admits like any. A gate
    // without a host report treats the host as having no mods. An old cosmetic report counts as
    // having no gameplay mods, while an old gameplay report cannot be compared and is refused even
    // by a host that has none. The cosmetic policy counts gameplay entries alone ("1 gameplay
    // entry", "2 gameplay entries"), whereas the none policy counts what is enabled.
    const std::vector<Case> cases = {
        {LanModPolicy::any, "host_gameplay", "", std::nullopt},
        {LanModPolicy::any, "none", "other_gameplay_one", std::nullopt},
        {static_cast<LanModPolicy>(7), "none", "", std::nullopt},
        {LanModPolicy::gameplay, "host_gameplay", "",
         "Your gameplay mods differ from the host's (no mod report came with the join, the "
         "host's " +
             h8 + ")" + gameplay_end},
        {LanModPolicy::gameplay, "host_gameplay", "none",
         "Your gameplay mods differ from the host's (you have none, the host's " + h8 + ")" +
             gameplay_end},
        {LanModPolicy::gameplay, "host_gameplay", "old_cosmetic",
         "Your gameplay mods differ from the host's (you have none, the host's " + h8 + ")" +
             gameplay_end},
        {LanModPolicy::gameplay, "host_gameplay", "same_gameplay_other_skins", std::nullopt},
        {LanModPolicy::gameplay, "host_gameplay", "other_gameplay_one",
         "Your gameplay mods differ from the host's (yours " + o8 + ", the host's " + h8 + ")" +
             gameplay_end},
        {LanModPolicy::gameplay, "host_gameplay", "old_gameplay",
         "Your gameplay mods differ from the host's (yours are from an older build and cannot be "
         "compared, the host's " +
             h8 + ")" + gameplay_end},
        {LanModPolicy::gameplay, "", "", std::nullopt},
        {LanModPolicy::gameplay, "none", "cosmetic", std::nullopt},
        {LanModPolicy::gameplay, "cosmetic", "old_cosmetic", std::nullopt},
        {LanModPolicy::gameplay, "none", "other_gameplay_one",
         "Your gameplay mods differ from the host's (yours " + o8 + ", the host has none)" +
             gameplay_end},
        {LanModPolicy::gameplay, "none", "old_gameplay",
         "Your gameplay mods differ from the host's (yours are from an older build and cannot be "
         "compared, the host has none)" +
             gameplay_end},
        {LanModPolicy::cosmetic, "none", "",
         "No mod report came with the join; this game allows cosmetic mods only."},
        {LanModPolicy::cosmetic, "none", "cosmetic", std::nullopt},
        {LanModPolicy::cosmetic, "none", "old_cosmetic", std::nullopt},
        {LanModPolicy::cosmetic, "host_gameplay", "other_gameplay_one",
         "Your mods change gameplay (1 gameplay entry); this game allows cosmetic mods only."},
        {LanModPolicy::cosmetic, "none", "host_everything",
         "Your mods change gameplay (2 gameplay entries); this game allows cosmetic mods only."},
        {LanModPolicy::cosmetic, "none", "old_gameplay",
         "Your mods change gameplay (1 gameplay entry); this game allows cosmetic mods only."},
        {LanModPolicy::none, "none", "",
         "No mod report came with the join; this game allows no mods."},
        {LanModPolicy::none, "host_gameplay", "none", std::nullopt},
        {LanModPolicy::none, "none", "cosmetic",
         "You have mods enabled (cosmetic, 2 entries); this game allows no mods."},
        {LanModPolicy::none, "none", "other_gameplay_one",
         "You have mods enabled (gameplay, 1 entry); this game allows no mods."},
        {LanModPolicy::none, "none", "other_gameplay_mixed",
         "You have mods enabled (gameplay, 3 entries); this game allows no mods."},
        {LanModPolicy::equal, "host_gameplay", "",
         "No mod report came with the join; this game requires the host's mods."},
        {LanModPolicy::equal, "host_gameplay", "host_everything", std::nullopt},
        {LanModPolicy::equal, "host_gameplay", "same_gameplay_other_skins",
         "Your mods differ from the host's (yours " + j8 + ", the host's " + ha8 +
             "); this game requires the host's mods."},
        {LanModPolicy::equal, "host_gameplay", "none",
         "Your mods differ from the host's (yours none, the host's " + ha8 +
             "); this game requires the host's mods."},
        {LanModPolicy::equal, "none", "cosmetic",
         "Your mods differ from the host's (yours " + s8 +
             ", the host's none); this game requires the host's mods."},
        {LanModPolicy::equal, "", "none", std::nullopt},
    };
    for (const Case& c : cases) {
        // Names the policy and both reports, because a failed comparison in a loop would otherwise
        // not tell which row it came from.
        const std::string what = std::string(lan_mod_policy_name(c.policy)) + ", host " + c.host +
                                 ", joiner " + c.joiner;
        LanModGate::HostReport host;
        // Looks at the first character: "" leaves the function empty, so the gate has nothing to
        // ask. That is a different input from "none", which is a real report of a host without
        // mods.
        if (*c.host != 0) {
            // The report is decoded once, when the lambda is made, and a copy is returned on a
            // call. A report that does not decode therefore throws here and not inside the gate.
            host = [r = report(c.host)] { return r; };
        }
        // A new gate for each row keeps what it remembers about bob's earlier refusals out of the
        // next row. The null log function shows that a gate works without a log.
        LanModGate gate(c.policy, host, nullptr);
        const Bytes data = *c.joiner != 0 ? join_data(c.joiner) : Bytes{};
        EXPECT_EQ(gate.admit(kGateJoiner, "bob", data), c.refusal) << what;
    }
}

// The gate remembers a joiner's last refusal to keep a retrying joiner from filling the log. The
// steps below build on one another: the expected indexes into the log depend on the order of the
// admit calls.
TEST(LanModGate, OneLogLinePerDistinctRefusalOfAJoiner) {
    std::vector<std::string> log;
    std::vector<LanModVerdict> verdicts;
    // The log function writes to log and verdicts by reference, so both are declared before the
    // gate and outlive it.
    LanModGate gate(
        LanModPolicy::gameplay, [] { return report("host_gameplay"); },
        [&](const std::string& line, LanModVerdict verdict) {
            log.push_back(line);
            verdicts.push_back(verdict);
        });
    const std::string h8 = first8(python_mod_report("host_gameplay").gameplay_fingerprint);
    const std::string o8 = first8(python_mod_report("other_gameplay_one").gameplay_fingerprint);
    const std::string end =
        "; this game requires the host's gameplay mods (cosmetic mods may differ).";
    // The fingerprint and the gameplay fingerprint are both o8 here, since this joiner's single
    // mod is a gameplay mod. The line ends with the same sentence that admit returns to the
    // joiner.
    const std::string refused_other =
        "LAN joiner bob (10.0.0.5:47525): mods gameplay (1 enabled, fingerprint " + o8 +
        ", gameplay " + o8 +
        "), refused (policy gameplay): Your gameplay mods differ from the "
        "host's (yours " +
        o8 + ", the host's " + h8 + ")" + end;

    // admit returns the refusal text, so a true result means refused. Ten equal attempts are
    // refused ten times, yet leave one line.
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(gate.admit(kGateJoiner, "bob", join_data("other_gameplay_one")));
    }
    EXPECT_EQ(log, std::vector<std::string>{refused_other});

    // Another refusal text of the same joiner (twice: one line), then another
    // joiner at the same address.
    EXPECT_TRUE(gate.admit(kGateJoiner, "bob", {}));
    // The empty join data gives a new refusal text and so a second line; this repeat of it adds
    // none.
    EXPECT_TRUE(gate.admit(kGateJoiner, "bob", {}));
    // Eve has bob's address, port and refusal reason and differs in name alone. Her line shows
    // that the name is part of what tells joiners apart.
    EXPECT_TRUE(gate.admit(kGateJoiner, "eve", join_data("other_gameplay_one")));
    // One line for bob's ten attempts, one for his two joins without a report and one for eve.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(
        log[1],
        "LAN joiner bob (10.0.0.5:47525): no mod report, refused (policy gameplay): Your "
        "gameplay mods differ from the host's (no mod report came with the join, the host's " +
            h8 + ")" + end);
    // The first 34 characters reach just to the "m" of "mods", enough to tell eve's line from
    // bob's and from one that says "no mod report".
    EXPECT_EQ(log[2].substr(0, 34), "LAN joiner eve (10.0.0.5:47525): m");

    // An admission forgets the refusal, so the next one is logged again.
    EXPECT_FALSE(gate.admit(kGateJoiner, "bob", join_data("same_gameplay_other_skins")));
    // A second admission with a different report is logged too, so the two admissions take log[3]
    // and log[4].
    EXPECT_FALSE(gate.admit(kGateJoiner, "bob", join_data("host_everything")));
    // The text equals bob's very first refusal. Without the admissions in between, this step would
    // not show whether the gate had forgotten it.
    EXPECT_TRUE(gate.admit(kGateJoiner, "bob", join_data("other_gameplay_one")));
    ASSERT_EQ(log.size(), 6u);
    const std::string j8 = first8(python_mod_report("same_gameplay_other_skins").fingerprint);
    const std::string ha8 = first8(python_mod_report("host_gameplay").fingerprint);
    // The full fingerprint j8 differs from the host's while the gameplay one is the host's h8,
    // which is why the gameplay policy accepts this joiner.
    EXPECT_EQ(log[3], "LAN joiner bob (10.0.0.5:47525): mods gameplay (2 enabled, fingerprint " +
                          j8 + ", gameplay " + h8 + "), accepted (policy gameplay)");
    EXPECT_EQ(log[4], "LAN joiner bob (10.0.0.5:47525): mods gameplay (3 enabled, fingerprint " +
                          ha8 + ", gameplay " + h8 + "), accepted (policy gameplay)");
    EXPECT_EQ(log[5], refused_other);
    // Each line says which way the gate went, so the front end can keep the
    // admissions off the screen.
    using enum LanModVerdict;
    // The inner parentheses keep the commas of the braced list from being read as separate macro
    // arguments.
    EXPECT_EQ(verdicts, (std::vector<LanModVerdict>{refused, refused, refused, accepted, accepted, refused}));
}

// Uses the cosmetic policy because it refuses a missing report but admits a cosmetic one. If a
// damaged envelope were read as the good report, the joiner would be admitted and the comparison
// would fail.
TEST(LanModGate, JoinDataWithoutAUsableReportCountsAsNone) {
    const Bytes good = join_data("cosmetic");
    Bytes version2 = good;
    // Index 4 is the version byte, right behind the four magic letters; the report after it stays
    // intact.
    version2[4] = 2;
    Bytes cut = good;
    // Takes three bytes off the end, so the envelope is still right and the report inside is what
    // fails to decode.
    cut.resize(good.size() - 3);
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"four bytes", {'Q', 'K', 'M', 'R'}},
        {"envelope alone", {'Q', 'K', 'M', 'R', 1}},
        {"version 2", version2},
        {"other magic", Bytes{'Q', 'K', 'M', 'X', 1, 0}},
        {"report cut short", cut},
        {"report of kind 3",
         [] {
             // The envelope is right again and the report's bytes go in undecoded, so the outcome
             // rests on the report's kind.
             Bytes d = {'Q', 'K', 'M', 'R', 1};
             const Bytes& r = python_mod_report("kind_3").bytes;
             d.insert(d.end(), r.begin(), r.end());
             return d;
         }()},
    };
    for (const auto& [what, data] : cases) {
        LanModGate gate(LanModPolicy::cosmetic, nullptr, nullptr);
        EXPECT_EQ(gate.admit(kGateJoiner, "bob", data),
                  "No mod report came with the join; this game allows cosmetic mods only.")
            << what;
    }
    // The counterpart to the loop: the same bytes undamaged are admitted, which shows that the
    // damage caused the refusals above.
    LanModGate gate(LanModPolicy::cosmetic, nullptr, nullptr);
    EXPECT_EQ(gate.admit(kGateJoiner, "bob", good), std::nullopt);
    // The joiner's own function must give the same bytes as the envelope written by hand, for a
    // cosmetic and for a gameplay report.
    EXPECT_EQ(lan_mod_join_data(report("cosmetic")), good);
    EXPECT_EQ(lan_mod_join_data(report("host_gameplay")), join_data("host_gameplay"));
}

TEST(LanModGate, ReportDescriptions) {
    const std::string s8 = first8(python_mod_report("cosmetic").fingerprint);
    const std::string o8 = first8(python_mod_report("other_gameplay_one").fingerprint);
    // A default-made report with nothing set but its count. The enabled mod must still show, as
    // "mods none (1 enabled, fingerprint none)", where a report with nothing enabled reads just
    // "mods none".
    ModReport kind0_enabled;
    kind0_enabled.enabled_mods = 1;
    const std::vector<std::pair<std::optional<ModReport>, std::string>> cases = {
        {std::nullopt, "no mod report"},
        {report("none"), "mods none"},
        {kind0_enabled, "mods none (1 enabled, fingerprint none)"},
        {report("cosmetic"), "mods cosmetic (2 enabled, fingerprint " + s8 + ")"},
        {report("other_gameplay_one"),
         "mods gameplay (1 enabled, fingerprint " + o8 + ", gameplay " + o8 + ")"},
        {report("old_gameplay"),
         "mods gameplay (1 enabled, fingerprint " + o8 + ", gameplay unknown)"},
    };
    // The gameplay part appears for gameplay reports alone. An old gameplay report still has its
    // full fingerprint o8, but its gameplay part reads "unknown".
    for (const auto& [r, text] : cases) {
        EXPECT_EQ(describe_mod_report(r), text);
    }
}

// Parsing ignores letter case but wants the whole name: blanks around it, a longer word such as
// "anything", an empty text and the number "4" give no policy.
TEST(LanModGate, PolicyNamesAndTexts) {
    const std::vector<std::pair<std::string, std::optional<LanModPolicy>>> parsed = {
        {"any", LanModPolicy::any},
        {"cosmetic", LanModPolicy::cosmetic},
        {"none", LanModPolicy::none},
        {"equal", LanModPolicy::equal},
        {"gameplay", LanModPolicy::gameplay},
        {"GamePlay", LanModPolicy::gameplay},
        {"NONE", LanModPolicy::none},
        {" gameplay", std::nullopt},
        {"gameplay ", std::nullopt},
        {"anything", std::nullopt},
        {"", std::nullopt},
        {"4", std::nullopt},
    };
    for (const auto& [text, policy] : parsed) {
        EXPECT_EQ(parse_lan_mod_policy(text), policy) << '"' << text << '"';
    }
    // Fixes the number behind each policy as well as its texts. Numbers outside 0 to 4, here 5 and
    // -1, read as any, which agrees with the gate admitting under policy 7 above.
    const std::vector<std::tuple<int, std::string, std::string>> table = {
        {0, "any", "this game allows any mods"},
        {1, "cosmetic", "this game allows cosmetic mods only"},
        {2, "none", "this game allows no mods"},
        {3, "equal", "this game requires the host's mods"},
        {4, "gameplay", "this game requires the host's gameplay mods (cosmetic mods may differ)"},
        {5, "any", "this game allows any mods"},
        {-1, "any", "this game allows any mods"},
    };
    for (const auto& [value, name, text] : table) {
        EXPECT_EQ(lan_mod_policy_name(static_cast<LanModPolicy>(value)), name) << value;
        EXPECT_EQ(lan_mod_policy_text(static_cast<LanModPolicy>(value)), text) << value;
    }
}

// The front end's wiring: one shared gate; the joiner's join data from its own
// report, the host's admission check calling the gate.
TEST(LanModGate, HostingTransportRefusesWithTheGatesSentence) {
    // The network, the host and the joiners read this one counter, so time moves just when the
    // loop below moves it.
    auto now = std::make_shared<std::uint64_t>(1000);
    const LanClock clock = [now] { return *now; };
    auto network = std::make_shared<LanLoopbackNetwork>(clock, 3);
    std::vector<std::string> log;
    auto gate = std::make_shared<LanModGate>(
        LanModPolicy::cosmetic, nullptr, [&log](const std::string& line, LanModVerdict) { log.push_back(line); });
    LanTransportConfig host_config{
        .name = "host", .clock = clock, .socket_factory = network->factory(0x7F000001u)};
    // Adapts the gate to the transport's filter: the challenge is left unused, and the returned
    // sentence, or nullopt, goes back to the transport. The lambda holds the gate by shared
    // pointer and so keeps it alive.
    host_config.join_filter = [gate](const LanAddress& from, const std::string& name,
                                     std::span<const unsigned char> data, const LanChallenge&) {
        return gate->admit(from, name, data);
    };
    LanTransport host(host_config);
    ASSERT_TRUE(host.host(47525));

    // Runs one join to its end and hands the transport back, since the checks below read its state
    // and refusal text afterwards.
    const auto run_joiner = [&](const char* name, std::string_view report_name) {
        LanTransportConfig config{
            .name = name, .clock = clock, .socket_factory = network->factory(0x7F000002u)};
        config.join_data = lan_mod_join_data(report(report_name));
        auto joiner = std::make_unique<LanTransport>(config);
        EXPECT_TRUE(joiner->join({0x7F000001u, 47525}));
        // Moves time by one unit per round, at most 2000 rounds, and stops once the joiner is no
        // longer joining. If no answer came, the loop would still end and the state checks below
        // would fail.
        for (int i = 0;
             i < 2000 && joiner->state() == static_cast<std::uint32_t>(LanTransportState::joining);
             ++i) {
            ++*now;
            host.poll({});
            joiner->poll({});
        }
        return joiner;
    };
    const auto refused = run_joiner("gamer", "other_gameplay_one");
    EXPECT_EQ(refused->state(), static_cast<std::uint32_t>(LanTransportState::failed));
    // The sentence was made by the gate on the host's side and read from the joiner's transport,
    // so it has crossed the network unchanged.
    EXPECT_EQ(refused->refusal_text(),
              "Your mods change gameplay (1 gameplay entry); this game allows cosmetic mods only.");
    // The same host and gate serve a second joiner, so the earlier refusal has not stopped
    // hosting.
    const auto admitted = run_joiner("skins", "cosmetic");
    EXPECT_EQ(admitted->state(), static_cast<std::uint32_t>(LanTransportState::joined));
    ASSERT_EQ(log.size(), 2u);
    // Matches up to the colon, because the joiner's port is not chosen by the test.
    EXPECT_NE(log[0].find("LAN joiner gamer (127.0.0.2:"), std::string::npos);
    EXPECT_NE(log[1].find("), accepted (policy cosmetic)"), std::string::npos);
}

}  // namespace
}  // namespace tovik::lan
