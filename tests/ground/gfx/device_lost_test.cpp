/*
 * Checks how result codes turn into exceptions and how a lost device is remembered. Loss codes
 * raise DeviceLost and mark a shared record with the label of the failing call; other failures
 * raise a plain runtime error and leave the record alone. A test can also arm a countdown that
 * makes a later checked call fail as if the device were lost. The record, the countdown and the
 * loss count outlive a single call, so the order of arming, checking and clearing decides the
 * results.
 */
#include "device_lost.h"

#include "device_loss_reset.h"
#include "error_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tovik {
namespace {

// Every test starts from a cleared, disarmed record and compares the loss
// count by difference.
using DeviceLossChecks = test::DeviceLossReset;

TEST_F(DeviceLossChecks, LossResultsRaiseDeviceLostWithTheirCodeAndMarkOnce) {
    struct Case {
        std::uint32_t result;
        const char* message;
    };
    const Case cases[] = {
        {0x887A0005u, "Present failed (HRESULT 0x887a0005)"},
        {0x887A0006u, "Present failed (HRESULT 0x887a0006)"},
        {0x887A0007u, "Present failed (HRESULT 0x887a0007)"},
        {0x887A0020u, "Present failed (HRESULT 0x887a0020)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Without this the mark left by the previous case would make the next loss a repeat, and
        // neither the label nor the count would move.
        clear_device_loss();
        const std::uint64_t before = device_loss_count();
        try {
            // The codes have their top bit set, so as signed 32-bit values they are negative,
            // which is how a failure is told from a success.
            check_hresult(static_cast<std::int32_t>(c.result), "Present");
            FAIL() << "no DeviceLost";
        } catch (const DeviceLost& lost) {
            EXPECT_EQ(lost.result(), c.result);
            EXPECT_STREQ(lost.what(), c.message);
        }
        EXPECT_TRUE(device_loss_marked());
        EXPECT_STREQ(device_lost_at(), "Present");
        EXPECT_EQ(device_loss_count(), before + 1);
        // A second loss while marked changes nothing.
        EXPECT_THROW(check_hresult(static_cast<std::int32_t>(c.result), "GetBuffer"), DeviceLost);
        EXPECT_STREQ(device_lost_at(), "Present");
        EXPECT_EQ(device_loss_count(), before + 1);
        // Nothing was injected, so a genuine loss has no forced label.
        EXPECT_EQ(device_loss_forced_label(), nullptr);
    }
}

TEST_F(DeviceLossChecks, OtherResultsRaiseOrPassWithoutMarking) {
    struct Case {
        std::uint32_t result;
        const char* label;
        const char* message;  // null: passes
    };
    const Case cases[] = {
        {0x80070057u, "Present", "Present failed (HRESULT 0x80070057)"},
        {0x80004005u, "ResizeBuffers", "ResizeBuffers failed (HRESULT 0x80004005)"},
        {0x087A0001u, "Present", nullptr},  // occluded: a success code
        {0u, "Present", nullptr},
        {1u, "Present", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto result = static_cast<std::int32_t>(c.result);
        if (c.message) {
            EXPECT_EQ(tovik::test::error_of([&] { check_hresult(result, c.label); }), c.message);
            // The message cannot show which exception type carried it, so the call is repeated and
            // caught by type. Handlers are tried in order, and a std::runtime_error handler placed
            // first would hide a type derived from it.
            try {
                check_hresult(result, c.label);
            } catch (const DeviceLost&) {
                ADD_FAILURE() << "a plain failure raised DeviceLost";
            } catch (const std::runtime_error&) {
            }
        } else {
            EXPECT_NO_THROW(check_hresult(result, c.label));
        }
        // Neither a plain failure nor a success, including nonzero ones such as 1, may mark the
        // device as lost.
        EXPECT_FALSE(device_loss_marked());
    }
}

TEST_F(DeviceLossChecks, MessagesUseLowerCaseHexWithoutPadding) {
    EXPECT_EQ(hresult_message("Create texture", static_cast<std::int32_t>(0x8007000Eu)),
              "Create texture failed (HRESULT 0x8007000e)");
    // 0x2A is a success value, yet it is formatted like a failure: this function builds text and
    // does not judge the code.
    EXPECT_EQ(hresult_message("CreateBuffer", 0x2A), "CreateBuffer failed (HRESULT 0x2a)");
    EXPECT_EQ(step_failure_message("Create a fence", "VK_ERROR_OUT_OF_HOST_MEMORY"),
              "Create a fence failed (VK_ERROR_OUT_OF_HOST_MEMORY)");
}

TEST_F(DeviceLossChecks, CountdownOfZeroHitsTheNextCallOnlyEvenWhenItSucceeded) {
    // EXPECT_EQ on C strings compares addresses, so the check below requires the very pointer that
    // was armed. A static variable gives one address to compare with.
    static const char* const arming = "sweep";
    arm_device_loss_injection(0, arming);
    try {
        // The call reports success, but the injection replaces its result with 0x887A0005, which
        // then appears in the exception and its text.
        check_device_hresult(0, "Map");
        FAIL() << "no DeviceLost";
    } catch (const DeviceLost& lost) {
        EXPECT_EQ(lost.result(), 0x887A0005u);
        EXPECT_STREQ(lost.what(), "Map failed (HRESULT 0x887a0005)");
    }
    EXPECT_EQ(device_loss_forced_label(), arming);
    // Firing disarms the injection, and -1 is the idle value.
    EXPECT_EQ(device_loss_injection_countdown(), -1);
    clear_device_loss();
    // The same call passes once the mark is cleared, so clearing does not arm the injection again.
    EXPECT_NO_THROW(check_device_hresult(0, "Map"));
    EXPECT_FALSE(device_loss_marked());
}

TEST_F(DeviceLossChecks, CountdownOfTwoHitsTheThirdCheckedCall) {
    static const char* const arming = "frame sweep";
    static const char* const third = "Draw";
    // The first call takes the countdown from 2 to 1, the second from 1 to 0, and the third finds
    // 0 and is hit.
    arm_device_loss_injection(2, arming);
    EXPECT_NO_THROW(check_device_hresult(0, "First"));
    // A failed call counts as well.
    EXPECT_THROW(check_device_hresult(static_cast<std::int32_t>(0x80070057u), "Second"),
                 std::runtime_error);
    EXPECT_FALSE(device_loss_marked());
    EXPECT_THROW(check_device_hresult(0, third), DeviceLost);
    EXPECT_TRUE(device_loss_marked());
    EXPECT_EQ(device_loss_forced_label(), arming);
    EXPECT_EQ(device_lost_at(), third);
}

TEST_F(DeviceLossChecks, InjectionWhileARealLossIsMarkedLeavesNoForcedLabel) {
    static const char* const real = "Present";
    EXPECT_THROW(check_device_hresult(static_cast<std::int32_t>(0x887A0006u), real), DeviceLost);
    EXPECT_EQ(device_loss_forced_label(), nullptr);
    // The injection still raises, but the record already belongs to the genuine loss, so its label
    // stays and no forced label appears.
    arm_device_loss_injection(0, "late sweep");
    EXPECT_THROW(check_device_hresult(0, "Later"), DeviceLost);
    EXPECT_EQ(device_loss_forced_label(), nullptr);
    EXPECT_EQ(device_lost_at(), real);
}

TEST_F(DeviceLossChecks, InjectReturnsTheResultUnchangedWithoutAnInjection) {
    // This function returns the result instead of raising, so the caller decides what to do with a
    // failure.
    EXPECT_EQ(inject_device_loss(0x087A0001, "Present"), 0x087A0001);
    EXPECT_EQ(inject_device_loss(static_cast<std::int32_t>(0x80070057u), "Present"),
              static_cast<std::int32_t>(0x80070057u));
    EXPECT_FALSE(device_loss_marked());
    // A loss result passes through unchanged and is marked.
    EXPECT_EQ(inject_device_loss(static_cast<std::int32_t>(0x887A0007u), "Present"),
              static_cast<std::int32_t>(0x887A0007u));
    EXPECT_TRUE(device_loss_marked());
}

TEST_F(DeviceLossChecks, ClearingKeepsWhereTheLastLossHappened) {
    static const char* const where = "ResizeBuffers";
    const std::uint64_t before = device_loss_count();
    // The return value tells whether a loss was already marked: false for the first call, true for
    // the second, which changes neither label nor count.
    EXPECT_FALSE(mark_device_lost(where));
    EXPECT_TRUE(mark_device_lost("Other"));
    clear_device_loss();
    EXPECT_FALSE(device_loss_marked());
    EXPECT_EQ(device_lost_at(), where);
    EXPECT_EQ(device_loss_count(), before + 1);
    // Clearing ended the earlier loss, so this one counts as new and brings the difference to 2.
    EXPECT_FALSE(mark_device_lost("Again"));
    EXPECT_EQ(device_loss_count(), before + 2);
}

TEST_F(DeviceLossChecks, CountdownIsExactUnderContention) {
    // Eight threads check calls at once; a countdown of 500 fires exactly
    // once, on the 501st call, whichever thread makes it.
    constexpr int threads = 8;
    // 8 x 200 = 1600 calls, well beyond the 501 needed, so the injection must fire before the
    // threads run out.
    constexpr int calls_each = 200;
    arm_device_loss_injection(500, "contention");
    std::atomic<int> raised{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < calls_each; ++i) {
                // The exception has to be caught inside the thread, since one leaving a thread's
                // function ends the program through std::terminate.
                try {
                    check_device_hresult(0, "Worker");
                } catch (const DeviceLost&) {
                    raised.fetch_add(1);
                }
            }
        });
    }
    // Joining first makes the total final before it is read, and keeps the captured counter alive
    // while the workers use it.
    for (auto& worker : workers) worker.join();
    // Once marked, later successful calls pass: only the injected one raises.
    EXPECT_EQ(raised.load(), 1);
    EXPECT_EQ(device_loss_injection_countdown(), -1);
}

}  // namespace
}  // namespace tovik
