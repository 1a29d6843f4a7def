#include "loading_window_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "private_x_server_posix.h"

namespace tovik::loading_port_test {
namespace {

std::string skip_reason;

class XServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (const char* display = std::getenv("DISPLAY"); display && *display) return;
        server_ = std::make_unique<test::PrivateXServer>("800x600x24");
        if (server_->name().empty()) {
            skip_reason = server_->reason();
            return;
        }
        setenv("DISPLAY", server_->name().c_str(), 1);
    }
    void TearDown() override { server_.reset(); }

private:
    std::unique_ptr<test::PrivateXServer> server_;
};

const auto* const x_server = ::testing::AddGlobalTestEnvironment(new XServerEnvironment);

}  // namespace

const std::string& window_skip_reason() { return skip_reason; }

}  // namespace tovik::loading_port_test
