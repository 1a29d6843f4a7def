/*
 * Registers the X server environment during static initialization, before RUN_ALL_TESTS sets it
 * up, and returns its skip reason.
 */
#include "loading_window_display.h"

#include "private_x_server_posix.h"

namespace tovik::loading_port_test {
namespace {

const auto* const x_server = ::testing::AddGlobalTestEnvironment(new test::XServerEnvironment);

}  // namespace

const std::string& window_skip_reason() {
    return test::XServerEnvironment::reason;
}

}  // namespace tovik::loading_port_test
