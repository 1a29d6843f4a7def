#pragma once
// The device-loss record and its test countdown are process-wide: a test that
// checks device results starts and ends with the record cleared and the
// countdown disarmed, so one test's loss never leaks into the next.

#include <gtest/gtest.h>

namespace tovik::test {

// Disarms the loss countdown and clears the marked loss.
void reset_device_loss_record();

class DeviceLossReset : public ::testing::Test {
protected:
    void SetUp() override { reset_device_loss_record(); }
    void TearDown() override { reset_device_loss_record(); }
};

}  // namespace tovik::test
