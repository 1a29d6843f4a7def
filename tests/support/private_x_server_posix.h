#pragma once
// An X server of the test's own: Xvfb on a display number it picks itself
// (-displayfd), so test executables run side by side never share one, and one
// ending cannot take another's server with it.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <memory>
#include <string>

namespace tovik::test {

class PrivateXServer {
public:
    // Starts Xvfb with one screen of the given geometry ("800x600x24"). On
    // failure `name()` is empty and `reason()` says why.
    explicit PrivateXServer(const std::string& screen);
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // ":N", for DISPLAY or XOpenDisplay.
    const std::string& name() const { return name_; }
    const std::string& reason() const { return reason_; }

private:
    pid_t pid_ = 0;
    std::string name_;
    std::string reason_;
};

// The X server of a whole test run, registered once per executable with
// ::testing::AddGlobalTestEnvironment: the one DISPLAY names, or else a
// private Xvfb whose name goes into DISPLAY. When neither is there, `reason`
// says why the window tests skip.
class XServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
    static inline std::string reason;

private:
    std::unique_ptr<PrivateXServer> server_;
};

}  // namespace tovik::test
