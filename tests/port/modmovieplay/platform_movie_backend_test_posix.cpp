// Without a platform movie decoder here, the registry offers none.

#include <gtest/gtest.h>

#include "platform_movie_backend_choice.h"

namespace {

TEST(PlatformMovieBackend, NoneOnThisPlatform) {
    EXPECT_FALSE(tovik::movie::make_platform_movie_backend().has_value());
}

}  // namespace
