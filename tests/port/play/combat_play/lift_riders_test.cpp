#include "lift_riders.h"

#include <gtest/gtest.h>

#include <memory>

#include "backpack_level.h"
#include "error_text.h"

namespace lift_riders_test {

using namespace tovik;
using tovik::test::error_of;
using tovik::test::backpack_level::Level;
using tovik::test::linked_level::kRifle;
namespace bf = backpack_field;

ElevatorWorld two_lifts() {
    ElevatorWorld lifts;
    for (const std::uint32_t id : {3u, 4u}) {
        PopulationObject record;
        record.kind = 3;
        record.id = id;
        lifts.add(id, std::make_unique<ElevatorGOBJ>(record, 0));
    }
    return lifts;
}

// Before the combat session is linked a rider cannot be vouched for, on every
// lift, and the error names the rider and what the test needs.
TEST(LiftRiders, WithoutTheSessionTheTestThrows) {
    EXPECT_EQ(error_of([] { rider_handle_valid(nullptr, {0xb0000002u, 7}); }),
              "Lift rider 0xb0000002: the handle test needs the hosted backpacks");
    ElevatorWorld lifts = two_lifts();
    link_lift_riders(lifts, nullptr);
    for (const auto& entry : lifts.entries()) {
        EXPECT_EQ(error_of([&] { entry.second->add_rider({0xb000000au, 1}); }),
                  "Lift rider 0xb000000a: the handle test needs the hosted backpacks");
    }
    // An empty rider slot is not asked about.
    EXPECT_NO_THROW(lifts.lift(3).add_rider({0, 0}));
}

// Linked to the session, a rider holds while its backpack still carries the
// object ID it boarded with; the lift keeps one entry for it.
TEST(LiftRiders, TheSessionAnswersForItsBackpacks) {
    Level v;
    const auto address = static_cast<std::uint32_t>(v.s.make_backpack(1, false));
    v.s.run_backpack(0, [](WeaponBackpackOps& ops) { ops.add(kRifle, 5, 5, 0); });
    const std::uint32_t id = backpack_field_u32(v.s.backpacks()[0].object, bf::kObjectId);
    EXPECT_TRUE(rider_handle_valid(&v.s, {address, id}));
    EXPECT_FALSE(rider_handle_valid(&v.s, {address, id + 1}));
    EXPECT_EQ(error_of([&] { rider_handle_valid(&v.s, {address + 1, id}); }),
              "Combat play: not a backpack address of the session");

    ElevatorWorld lifts = two_lifts();
    link_lift_riders(lifts, nullptr);
    link_lift_riders(lifts, &v.s);  // the session, once made, replaces the refusal
    ElevatorGOBJ& lift = lifts.lift(4);
    lift.add_rider({address, id});
    lift.add_rider({address, id});
    EXPECT_EQ(lift.riders().size(), 1u);
}

}  // namespace lift_riders_test
