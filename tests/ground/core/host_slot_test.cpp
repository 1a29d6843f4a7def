/*
 * Checks that host_slot hands back a filled service slot ready to call, and that an empty one
 * raises an error naming the bundle, the slot and, when given, a console address or a free-form
 * detail. The tests pass a Bundle member to host_slot and compare the result of the call or the
 * text that error_of catches.
 */
#include "host_slot.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "error_text.h"

namespace host_slot_test {

// Holds one slot of each callable kind that host_slot is tried with. A default-made Bundle has
// both empty: a std::function without a target and a null pointer.
struct Bundle {
    std::function<int(int)> twice;
    int (*plain)(int) = nullptr;
};

TEST(HostSlot, FilledSlotIsReturnedAndCalled) {
    Bundle bundle;
    bundle.twice = [](int v) { return 2 * v; };
    bundle.plain = [](int v) { return v + 1; };
    EXPECT_EQ(tovik::host_slot(bundle.twice, "TestHost", "twice", 0x3e7670)(21), 42);
    EXPECT_EQ(tovik::host_slot(bundle.plain, "TestHost", "plain")(1), 2);
}

TEST(HostSlot, EmptySlotNamesBundleSlotAndAddress) {
    struct Case {
        bool with_address;
        bool function_pointer;
        const char* expected;
    };
    // The address is printed as eight lower-case hex digits, so 0x4118E0 reads 004118e0; without
    // one the whole bracket is left out.
    const Case cases[] = {
        {true, false, "TestHost: the host has no twice service (console routine 004118e0)."},
        {false, false, "TestHost: the host has no twice service."},
        {true, true, "TestHost: the host has no twice service (console routine 004118e0)."},
    };
    const Bundle empty;
    for (const Case& c : cases) {
        const auto call = [&] {
            if (c.function_pointer) {
                if (c.with_address)
                    tovik::host_slot(empty.plain, "TestHost", "twice", 0x4118E0);
                else
                    tovik::host_slot(empty.plain, "TestHost", "twice");
            } else if (c.with_address) {
                tovik::host_slot(empty.twice, "TestHost", "twice", 0x4118E0);
            } else {
                tovik::host_slot(empty.twice, "TestHost", "twice");
            }
        };
        EXPECT_EQ(tovik::test::error_of(call), c.expected);
    }
}

// A slot that stands for no single console routine says what it stands for
// instead; the character meshes' messages take this shape.
TEST(HostSlot, EmptySlotWithDetail) {
    const Bundle empty;
    EXPECT_EQ(tovik::test::error_of([&] {
                  tovik::host_slot(empty.twice, "Character meshes", "member_key",
                                   " (the mods' replacement keys)");
              }),
              "Character meshes: the host has no member_key service (the mods' replacement keys).");
    // Raises the error directly, with no slot to test. The detail goes in right after the word
    // "service" and before the full stop, so it must bring its own leading space.
    EXPECT_EQ(tovik::test::error_of([&] {
                  tovik::raise_unfilled_host_slot("Character meshes", "open_executable",
                                                  " that reads by console address");
              }),
              "Character meshes: the host has no open_executable service that reads by console "
              "address.");
}

}  // namespace host_slot_test
