// Addresses: the dotted-quad reader, the endpoint text, the millisecond clock
// and the broadcast list built from an interface list.

#include "lan_socket.h"
#include "udp_socket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovik::lan {
namespace {

// Checks the address and clock helpers with tables of inputs and a simulated machine clock.
// Addresses are 32-bit numbers with the first octet in the top byte, and the parser, formatter and
// broadcast cases all rely on that layout. The broadcast cases build interface entries through the
// parser and compare formatted endpoints, so a fault in either helper can show up there too. The
// clock cases replace the machine's time with a shared counter, which lets them cover long uptimes
// without waiting.
TEST(LanParseIpv4, ReadsDottedQuadsAndRefusesEverythingElse) {
    struct Case {
        // A std::string, not a C string, so that one case can carry a zero byte as its eighth
        // character.
        std::string text;
        std::optional<std::uint32_t> value;
    };
    // Each part is one to three decimal digits with a value up to 255. Leading zeros do not mean
    // octal: "010" is 10, or 0x0A. The digit count matters apart from the value, so "0001" is
    // refused although it equals 1.
    const std::vector<Case> cases = {
        {"192.168.1.10", 0xC0A8010Au},
        {"010.0.0.1", 0x0A000001u},
        {"0.0.0.0", 0u},
        {"255.255.255.255", 0xFFFFFFFFu},
        {"127.0.0.1", 0x7F000001u},
        {"000.001.002.003", 0x00010203u},
        {"256.1.1.1", std::nullopt},
        {"1.2.3.256", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1..2.3", std::nullopt},
        {"1234.1.1.1", std::nullopt},
        {"0001.1.1.1", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"1.2.3.4 ", std::nullopt},
        {"1.2.3.4.", std::nullopt},
        {".1.2.3.4", std::nullopt},
        {"", std::nullopt},
        {"a.b.c.d", std::nullopt},
        {"1.2.3.-4", std::nullopt},
        {"+1.2.3.4", std::nullopt},
        {"1.2.3.4\n", std::nullopt},
        {std::string("1.2.3.4\0", 8), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_ipv4(c.text), c.value) << "'" << c.text << "'";
    }
}

TEST(LanFormatEndpoint, WritesTheFourBytesFromTheTopThenThePort) {
    EXPECT_EQ(format_endpoint({0xC0A8010Au, 47525}), "192.168.1.10:47525");
    EXPECT_EQ(format_endpoint({0, 0}), "0.0.0.0:0");
    EXPECT_EQ(format_endpoint({0xFFFFFFFFu, 65535}), "255.255.255.255:65535");
    // Read back by the address reader.
    EXPECT_EQ(parse_ipv4("10.20.30.40"), 0x0A141E28u);
    // A round trip through both helpers: 10, 20, 30 and 40 are the bytes 0x0A, 0x14, 0x1E and
    // 0x28, so a swapped byte order in one of them would show.
    EXPECT_EQ(format_endpoint({*parse_ipv4("10.20.30.40"), 1}), "10.20.30.40:1");
}

TEST(LanSteadyClock, CountsMillisecondsWithoutGoingBack) {
    const LanClock clock = lan_steady_clock();
    const std::uint64_t first = clock();
    std::uint64_t last = first;
    for (int i = 0; i < 1000; ++i) {
        const std::uint64_t now = clock();
        // Equal readings are allowed, since many calls fit into one millisecond.
        ASSERT_GE(now, last);
        last = now;
    }
    // Whole milliseconds: a million readings in a row cannot span an hour.
    EXPECT_LT(last - first, 3600u * 1000u);
}

// The network clock counts from the program's start: on a machine up for
// weeks the HUD's global timer (its end and its now in float seconds) still
// moves by a frame, the 32-bit network milliseconds do not wrap when the
// machine's do, and no reading is 0 (a "never").
TEST(LanSteadyClock, CountsFromTheProgramsStartHoweverLongTheMachineIsUp) {
    constexpr std::uint64_t kDay = 24ull * 3600 * 1000;
    struct Case {
        const char* what;
        std::uint64_t machine_up;  // milliseconds when the program starts
    };
    // In milliseconds, 30 days is 2,592,000,000 and still fits in 32 bits, while 60 days is
    // 5,184,000,000 and does not. The third case crosses the 32-bit limit 2001 ms after the start,
    // well inside the 9600 ms that the loop simulates.
    for (const Case& c :
         {Case{"a fresh machine", 0}, Case{"30 days up", 30 * kDay},
          Case{"the machine's 32-bit milliseconds wrap during the run", 0xFFFFFFFFull - 2000},
          Case{"60 days up", 60 * kDay}}) {
        SCOPED_TRACE(c.what);
        auto machine = std::make_shared<std::uint64_t>(c.machine_up);
        // The clock must be made before the counter moves, because the machine time at this point
        // becomes its start.
        const LanClock clock = lan_clock_from_start([machine] { return *machine; });
        *machine += 3;  // the first reading comes a little after the start
        std::uint64_t last = clock();
        // The machine has moved 3 ms, and the bounds leave room for an offset that keeps a reading
        // from being 0.
        EXPECT_GE(last, 1u);
        EXPECT_LE(last, 4u);
        for (int frame = 0; frame < 600; ++frame) {  // ten seconds of 60 Hz frames
            *machine += 16;
            const std::uint64_t now = clock();
            ASSERT_EQ(now - last, 16u) << "frame " << frame;
            const auto network = static_cast<std::uint32_t>(now);
            // Subtracting as unsigned and then reading the result as signed gives the right step
            // even across a 32-bit wrap.
            ASSERT_EQ(static_cast<std::int32_t>(network - static_cast<std::uint32_t>(last)), 16)
                << "frame " << frame;
            // Repeats the float arithmetic in seconds. At 30 days, or 2,592,000 s, neighbouring
            // floats are 0.25 s apart and a 16 ms step would be lost. Counted from the start, the
            // values stay near 10 s, where the step survives.
            const float step = static_cast<float>(network) / 1000.0f -
                               static_cast<float>(static_cast<std::uint32_t>(last)) / 1000.0f;
            ASSERT_NEAR(step, 0.016f, 0.001f) << "frame " << frame;
            last = now;
        }
    }
}

// Both texts must be valid dotted quads, since the parse results are dereferenced without a check.
LanInterfaceEntry interface_entry(std::uint32_t flags, const char* address, const char* netmask) {
    return {flags, *parse_ipv4(address), *parse_ipv4(netmask)};
}

// Turns the list into text so that a failed comparison prints readable addresses. Order and
// duplicates are kept, as both are under test.
std::vector<std::string> endpoint_texts(const std::vector<LanAddress>& list) {
    std::vector<std::string> result;
    for (const LanAddress& a : list) {
        result.push_back(format_endpoint(a));
    }
    return result;
}

TEST(LanBroadcastEndpoints, OneDirectedBroadcastPerSubnetInListOrder) {
    constexpr std::uint32_t kUp = kLanInterfaceUp;
    constexpr std::uint32_t kBcast = kLanInterfaceBroadcast;
    constexpr std::uint32_t kLoop = kLanInterfaceLoopback;
    // An interface needs both flags to count, and the loopback flag still rules it out.
    constexpr std::uint32_t kUsable = kUp | kBcast;
    struct Case {
        const char* name;
        // Empty means that the interface list could not be read, which differs from a list with no
        // entries. Both must give just the general broadcast address.
        std::optional<std::vector<LanInterfaceEntry>> interfaces;
        std::vector<std::string> expected;
    };
    std::vector<LanInterfaceEntry> many;
    for (int i = 0; i < 33; ++i) {
        many.push_back({kUsable, 0x0A000001u + (static_cast<std::uint32_t>(i) << 8), 0xFFFFFF00u});
    }
    std::vector<LanInterfaceEntry> thirty_two(many.begin(), many.begin() + 32);
    // The general broadcast address comes first in each expected list, ahead of those derived from
    // interfaces.
    std::vector<std::string> thirty_two_expected = {"255.255.255.255:7"};
    for (int i = 0; i < 32; ++i) {
        thirty_two_expected.push_back("10.0." + std::to_string(i) + ".255:7");
    }
    const std::vector<Case> cases = {
        {"list unread", std::nullopt, {"255.255.255.255:7"}},
        {"empty list", std::vector<LanInterfaceEntry>{}, {"255.255.255.255:7"}},
        {"two subnets in list order",
         std::vector{interface_entry(kUsable, "192.168.1.10", "255.255.255.0"),
                     interface_entry(kUsable, "10.0.0.5", "255.0.0.0")},
         {"255.255.255.255:7", "192.168.1.255:7", "10.255.255.255:7"}},
        {"the list's order, not sorted",
         std::vector{interface_entry(kUsable, "10.0.0.5", "255.0.0.0"),
                     interface_entry(kUsable, "192.168.1.10", "255.255.255.0")},
         {"255.255.255.255:7", "10.255.255.255:7", "192.168.1.255:7"}},
        {"loopback, down and non-broadcast interfaces add nothing",
         std::vector{interface_entry(kUsable | kLoop, "127.0.0.1", "255.0.0.0"),
                     interface_entry(kBcast, "172.16.0.1", "255.255.0.0"),
                     interface_entry(kUp, "172.17.0.1", "255.255.0.0"),
                     interface_entry(kUsable, "192.168.1.10", "255.255.255.0")},
         {"255.255.255.255:7", "192.168.1.255:7"}},
        {"two interfaces in one subnet add one entry",
         std::vector{interface_entry(kUsable, "192.168.1.10", "255.255.255.0"),
                     interface_entry(kUsable, "192.168.1.20", "255.255.255.0")},
         {"255.255.255.255:7", "192.168.1.255:7"}},
        {"higher flag bits do not matter",
         std::vector{interface_entry(kUsable | 0x18u, "192.168.2.1", "255.255.255.0")},
         {"255.255.255.255:7", "192.168.2.255:7"}},
        {"all-ones and all-zero results are skipped",
         std::vector{interface_entry(kUsable, "10.1.2.3", "0.0.0.0"),
                     interface_entry(kUsable, "0.0.0.0", "255.255.255.255")},
         {"255.255.255.255:7"}},
        {"32 interfaces fit", thirty_two, thirty_two_expected},
        {"33 interfaces do not fit", many, {"255.255.255.255:7"}},
    };
    for (const Case& c : cases) {
        // The vectors are compared in order, so a correct set of endpoints in another sequence
        // fails.
        EXPECT_EQ(endpoint_texts(broadcast_endpoints_from(c.interfaces, 7)), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace tovik::lan
