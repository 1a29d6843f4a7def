#include "field_of_view.h"

#include <gtest/gtest.h>

#include <thread>

namespace field_of_view_test {

// Each game thread keeps its camera's angle: a second console's level played
// on another thread of the process neither sees nor changes this one's.
TEST(FieldOfView, EachGameThreadKeepsItsOwnAngle) {
    tovik::current_fov_angle() = 0.75f;
    float other_saw = -1.0f;
    float other_kept = -1.0f;
    std::thread other([&] {
        other_saw = tovik::current_fov_angle();
        tovik::current_fov_angle() = 1.25f;
        other_kept = tovik::current_fov_angle();
    });
    other.join();
    EXPECT_EQ(other_saw, 0.0f);
    EXPECT_EQ(other_kept, 1.25f);
    EXPECT_EQ(tovik::current_fov_angle(), 0.75f);
    tovik::current_fov_angle() = 0.0f;
}

}  // namespace field_of_view_test
