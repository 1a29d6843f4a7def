// The session host's PathedGOBJ info objects of a LAN level, asked of a
// real core whose engine creates one network object per call: once per key
// in the level's order, on the first frame the network is ready, and never
// on a joiner.

#include "pathed_registration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_path_objects.h"

namespace pathed_registration_test {

using tovik::LevelLoadHost;
using tovik::LevelLoadMemory;
using tovik::lan::LanNetCore;
using tovik::play::netbind::PathedRegistration;
using tovik::play::netbind::register_pathed_info_objects;
using tovik::test::error_of;

constexpr std::uint32_t kObjects = 0x00B00000;  // the engine's network objects, 0x100 apart
constexpr std::uint32_t kFirstIdentifier = 0x40;
constexpr std::uint32_t kReady = 0x005721D0;
constexpr std::uint32_t kHost = 0x005721C0;

struct Console {
    tovik::lan::test::BuiltCore built;
    std::unique_ptr<LanNetCore> core;
    std::vector<std::uint32_t> looked_up;
    std::vector<std::string> calls;
    std::uint32_t creates = 0;
    std::ostringstream out;

    explicit Console(bool host) {
        tovik::lan::LanNetLibrary l = built.library.library();
        const auto serves = l.serves_hne_library;
        const auto served = l.hne_library_call;
        l.serves_hne_library = [serves](std::uint32_t a) {
            return a == 0x002EB650 || a == 0x002EAF28 || serves(a);
        };
        l.hne_library_call = [this, served](LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t a,
                                            std::span<const std::uint32_t> args,
                                            std::uint32_t sp) -> std::uint32_t {
            if (a == 0x002EAF28) {
                // Each object's data sits 0x80 into its record.
                const std::uint32_t object = kObjects + 0x100 * creates;
                m.write(object + 0x1C, 4, object + 0x80);
                m.write(args[0], 4, kFirstIdentifier + creates++);
                return 0;
            }
            if (a == 0x002EB650) {
                if (args[1] < kFirstIdentifier || args[1] >= kFirstIdentifier + creates) return 1;
                m.write(args[0], 4, kObjects + 0x100 * (args[1] - kFirstIdentifier));
                return 0;
            }
            return served(m, h, a, args, sp);
        };
        core = std::make_unique<LanNetCore>(
            built.transport, [] { return std::uint64_t{0}; }, true, std::move(l));
        core->bind_routine(
            "tovik::lan::next_object_serial",
            [](LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t>) { return 0x51u; });
        core->memory.write(kHost, 1, host ? 1 : 0);
        core->path_objects().pathed_binding_lookup = [this](std::uint32_t key) {
            looked_up.push_back(key);
            tovik::lan::PathedBinding b;
            b.storage = [] { return std::optional<tovik::PathedStorage>(); };
            b.attach = [this, key](std::optional<tovik::PathedStorage> s) {
                calls.push_back(std::to_string(key) + (s ? " attach" : " detach"));
            };
            b.host_registered = [this, key] {
                calls.push_back(std::to_string(key) + " registered");
            };
            return std::optional(b);
        };
    }
};

// Frames 0 to 3 with the network ready from `ready_at`: which frame asked,
// the keys the core looked up and the info objects made.
struct Case {
    const char* name;
    bool host;
    std::vector<std::uint32_t> keys;
    std::optional<std::uint32_t> ready_at;
    std::optional<std::uint32_t> asked_at;
    std::vector<std::uint32_t> looked_up;
    std::string line;
};

TEST(PathedRegistration, OncePerKeyInOrderOnTheFirstReadyFrameAndOnlyOnTheHost) {
    const std::vector<std::uint32_t> level{0x00020013, 0x00020011, 0x00020014};
    const std::string made =
        "LAN (port-only, 132ln5e): 00212220: 3 of 3 pathed objects have the host's PathedGOBJ "
        "info object from frame ";
    const Case cases[] = {
        {"host ready from the start", true, level, 0u, 0u, level, made + "0\n"},
        {"host ready later", true, level, 2u, 2u, level, made + "2\n"},
        {"host never ready", true, level, std::nullopt, std::nullopt, {}, ""},
        {"joiner", false, level, 0u, 0u, {}, ""},
        {"host of a level without pathed objects", true, {}, 1u, 1u, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Console console(c.host);
        PathedRegistration registration{c.keys};
        std::optional<std::uint32_t> asked_at;
        for (std::uint32_t frame = 0; frame < 4; ++frame) {
            if (c.ready_at && frame == *c.ready_at) console.core->memory.write(kReady, 1, 1);
            if (register_pathed_info_objects(*console.core, registration, frame, console.out)) {
                EXPECT_FALSE(asked_at) << "asked twice";
                asked_at = frame;
            }
        }
        EXPECT_EQ(asked_at, c.asked_at);
        EXPECT_EQ(console.looked_up, c.looked_up);
        EXPECT_EQ(console.out.str(), c.line);
        EXPECT_EQ(console.core->path_objects().pathed_info_objects.size(), c.looked_up.size());
        EXPECT_EQ(console.creates, c.looked_up.size());
        if (!c.looked_up.empty()) {
            // Each object took the network storage over its data, then heard
            // of its registration; the data names its key.
            EXPECT_EQ(console.calls.front(), std::to_string(c.keys[0]) + " attach");
            EXPECT_EQ(console.calls.size(), 2 * c.keys.size());
            for (const std::uint32_t key : c.keys) {
                const std::uint32_t data = console.core->path_objects().pathed_info_objects.at(key);
                EXPECT_EQ(console.core->memory.read(data + 0x10, 2) |
                              console.core->memory.read(data + 0x0E, 2) << 16,
                          key);
            }
        }
    }
}

// A refusal (here a pathed object the session has no binding for) ends the
// frame with the core's error, and a later frame does not ask again.
TEST(PathedRegistration, ARefusedKeyIsNotAskedAgain) {
    Console console(true);
    console.core->path_objects().pathed_binding_lookup = [&console](std::uint32_t key) {
        console.looked_up.push_back(key);
        return std::optional<tovik::lan::PathedBinding>();
    };
    console.core->memory.write(kReady, 1, 1);
    PathedRegistration registration{{0x00020013}};
    EXPECT_EQ(error_of([&] {
                  register_pathed_info_objects(*console.core, registration, 5, console.out);
              }),
              "unhosted(0x00212220): host registration has no published path attachment");
    EXPECT_FALSE(register_pathed_info_objects(*console.core, registration, 6, console.out));
    EXPECT_EQ(console.looked_up, (std::vector<std::uint32_t>{0x00020013}));
}

}  // namespace pathed_registration_test
