// The constructor machine running functions assembled and linked by the
// mipsel tools (fixtures/constructors.s).

#include "constructor_machine.h"
#include "derived_data.h"
#include "derived_fixtures.h"
#include "error_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

namespace tovik::derived {
namespace {

using derived_test::fixture;
using derived_test::symbol;
using test::error_of;

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        TOVIK_NEED_FIXTURES();
        image = std::make_unique<ElfImage>(fixture("constructors.elf"));
        machine = std::make_unique<Machine>(
            *image, [this](Machine& m, std::uint32_t target) { on_call(m, target); }, stack);
    }

    void on_call(Machine& m, std::uint32_t target) {
        calls.push_back({target, m.gpr(4), m.gpr(31)});
        m.clobber_call_registers();
        m.r[2] = {calls.back().r4 * 10, true};
    }

    std::string run_error(const char* function, std::uint32_t budget = 100) {
        return error_of([&] { machine->run(symbol(function), std::nullopt, budget); });
    }

    std::string at(const char* function, std::uint32_t offset) {
        return format_address(symbol(function) + offset);
    }

    struct Call {
        std::uint32_t target, r4, r31;
    };
    std::shared_ptr<MachineStack> stack = std::make_shared<MachineStack>();
    std::unique_ptr<ElfImage> image;
    std::unique_ptr<Machine> machine;
    std::vector<Call> calls;
};

TEST_F(MachineTest, StartsWithOnlyZeroStackPointerAndSentinelKnown) {
    EXPECT_EQ(machine->gpr(0), 0u);
    EXPECT_EQ(machine->gpr(29), 0x701FFF00u);
    EXPECT_EQ(machine->gpr(31), 0xFFFFFFFFu);
    EXPECT_EQ(machine->pc, 0u);
    EXPECT_EQ(error_of([&] { machine->gpr(1); }), "Unknown register r1 at 0");
    EXPECT_EQ(error_of([&] { machine->fpr(0); }), "Unknown FP register f0 at 0");
}

TEST_F(MachineTest, FrameFunctionRunsFiveInstructions) {
    EXPECT_EQ(machine->run(symbol("frame_function"), std::nullopt, 100000), 5u);
    EXPECT_EQ(machine->gpr(29), 0x701FFF00u);
    EXPECT_EQ(machine->read_bytes(0x701FFEFC, 4),
              (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    // The budget may equal the count: it is checked only while running.
    EXPECT_EQ(machine->run(symbol("frame_function"), std::nullopt, 5), 5u);
}

TEST_F(MachineTest, UnknownRegisterReadNamesTheInstruction) {
    EXPECT_EQ(run_error("reads_r8"), "Unknown register r8 at " + at("reads_r8", 0));
    EXPECT_EQ(run_error("branch_on_unknown"),
              "Unknown register r8 at " + at("branch_on_unknown", 0));
    EXPECT_EQ(run_error("unknown_fp_operand"),
              "Unknown FP register f30 at " + at("unknown_fp_operand", 0));
    EXPECT_EQ(run_error("unknown_fp_move"), "Unknown constructor FP move");
    // A given r4 is known.
    EXPECT_EQ(machine->run(symbol("count_down"), 3u, 100), 1u + 3u * 4u + 2u);
    EXPECT_EQ(machine->gpr(2), 9u);
}

TEST_F(MachineTest, LoadsComeOnlyFromTheStack) {
    EXPECT_EQ(run_error("load_above_stack"), "Unsupported non-stack constructor load");
    EXPECT_EQ(run_error("fp_load_outside_stack"), "Unsupported non-stack constructor FP load");
    // One byte of the word was never written: no error until it is used.
    EXPECT_EQ(machine->run(symbol("partial_stack_word"), std::nullopt, 100), 6u);
    EXPECT_FALSE(machine->r[9].known);
    EXPECT_EQ(machine->gpr(10), 0u);
    EXPECT_EQ(run_error("partial_stack_word_used"),
              "Unknown register r9 at " + at("partial_stack_word_used", 12));
}

TEST_F(MachineTest, StoresStayInsideTheWindow) {
    EXPECT_EQ(run_error("store_below_stack"), "Constructor write outside stack: 0x6ffffffc");
    EXPECT_EQ(run_error("store_at_stack_top"), "");
    EXPECT_EQ(machine->read_bytes(0x701FFFFC, 4), (std::vector<std::uint8_t>(4, 0)));
    EXPECT_EQ(run_error("store_across_stack_top"), "Constructor write outside stack: 0x701ffffc");
    const StackCell cell{1, true};
    EXPECT_EQ(error_of([&] { machine->store_bytes(0x70200000, std::span(&cell, 1)); }),
              "Constructor write outside stack: 0x70200000");
    EXPECT_EQ(error_of([&] { machine->store_bytes(0x6FFFFFFF, std::span(&cell, 1)); }),
              "Constructor write outside stack: 0x6fffffff");
    EXPECT_TRUE(stack->count(0x701FFFFC));
    EXPECT_FALSE(stack->count(0x70200000));
}

TEST_F(MachineTest, WideStores) {
    ASSERT_EQ(run_error("wide_stores"), "");
    // SQ of r0: sixteen known zeros.
    EXPECT_EQ(machine->read_bytes(0x701FFEE0, 16), std::vector<std::uint8_t>(16, 0));
    EXPECT_EQ(machine->gpr(11), 0u);
    // SD of another register: its low word, then four unknown bytes.
    EXPECT_EQ(machine->read_bytes(0x701FFEF0, 4),
              (std::vector<std::uint8_t>{0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(machine->gpr(10), 0x11223344u);
    EXPECT_EQ(error_of([&] { machine->read_bytes(0x701FFEF0, 8); }),
              "Uninitialized constructor stack: 0x701ffef4");
    EXPECT_EQ(machine->load_word(0x701FFEF2).known, false);
    // Outside the window, reads come from the image.
    EXPECT_EQ(machine->read_bytes(symbol("name_plain"), 4),
              (std::vector<std::uint8_t>{'H', 'e', 'r', 'o'}));
    // An unknown cell erases what was there.
    const StackCell unknown{};
    machine->store_bytes(0x701FFEE0, std::span(&unknown, 1));
    EXPECT_EQ(error_of([&] { machine->read_bytes(0x701FFEE0, 1); }),
              "Uninitialized constructor stack: 0x701ffee0");
}

TEST_F(MachineTest, IntegerArithmeticWrapsAt32Bits) {
    EXPECT_EQ(machine->run(symbol("integer_arithmetic"), std::nullopt, 100), 10u);
    EXPECT_EQ(machine->gpr(8), 0x80000010u);
    EXPECT_EQ(machine->gpr(9), 0x7FFFFFF0u);
    EXPECT_EQ(machine->gpr(10), 0x80007FEFu);
    EXPECT_EQ(machine->gpr(11), 0u);
    EXPECT_EQ(machine->gpr(12), 0x20u);
    EXPECT_EQ(machine->gpr(13), 0xFFFFFFF0u);
    EXPECT_EQ(machine->gpr(2), 0xFFFFFFF0u + 0x20u);
    EXPECT_EQ(machine->gpr(0), 0u);
}

TEST_F(MachineTest, SinglePrecisionArithmetic) {
    ASSERT_EQ(run_error("float_arithmetic"), "");
    EXPECT_EQ(machine->fpr(3), 3.75);
    EXPECT_EQ(machine->fpr(4), -0.75);
    EXPECT_EQ(machine->fpr(5), 3.375);
    EXPECT_EQ(machine->fpr(6), 1.5);
    EXPECT_EQ(machine->fpr(7), 0.75);
    EXPECT_EQ(machine->fpr(8), 3.75);
    EXPECT_EQ(machine->fpr(0), 3.375);
    EXPECT_EQ(machine->gpr(2), std::bit_cast<std::uint32_t>(3.375f));
    EXPECT_EQ(machine->f[11].value, 0x00200000u);  // a subnormal result is kept
    EXPECT_EQ(run_error("div_by_negative_zero"), "Zero divisor in constructor arithmetic");
    EXPECT_EQ(run_error("mul_overflow"), "Nonfinite constructor arithmetic");
    EXPECT_EQ(run_error("nonfinite_operand"), "Nonfinite constructor float");
    EXPECT_EQ(Machine::to_single(0.1), static_cast<double>(0.1f));
    EXPECT_EQ(Machine::to_single_bits(-0.0), 0x80000000u);
    EXPECT_EQ(error_of([] { Machine::to_single(1e39); }), "Nonfinite constructor arithmetic");
}

TEST_F(MachineTest, CallsGoToTheHook) {
    EXPECT_EQ(machine->run(symbol("call_twice"), std::nullopt, 100), 9u);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].target, 0x00123450u);
    EXPECT_EQ(calls[0].r4, 7u);  // set in the delay slot
    EXPECT_EQ(calls[0].r31, symbol("call_twice") + 16);
    EXPECT_EQ(calls[1].target, 0x00123460u);
    EXPECT_EQ(calls[1].r4, 70u);        // the first call's result
    EXPECT_FALSE(machine->r[4].known);  // clobbered by the second call
    EXPECT_EQ(machine->gpr(2), 700u);
}

TEST_F(MachineTest, UnsupportedInstructions) {
    struct Case {
        const char* function;
        std::uint32_t offset;
        const char* word;
    };
    for (const Case& c : {Case{"jal_in_delay_slot", 4, "0c048d18"}, Case{"plain_jump", 0, nullptr},
                          Case{"jump_register", 0, "0100f809"},
                          Case{"branch_likely", 0, "50000001"}, Case{"square_root", 0, nullptr}}) {
        const std::uint32_t address = symbol(c.function) + c.offset;
        char word[16];
        std::snprintf(word, sizeof word, "%08x", image->word_at(address));
        if (c.word) {
            EXPECT_STREQ(word, c.word) << c.function;
        }
        EXPECT_EQ(run_error(c.function), "Unsupported constructor instruction " +
                                             std::string(word) + " at " + format_address(address))
            << c.function;
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(error_of([&] { machine->step(0x03E00008); }),
              "Unsupported constructor instruction 03e00008 at " + format_address(machine->pc));
    EXPECT_EQ(error_of([&] { machine->step(0x00000040); }),
              "Unsupported constructor instruction 00000040 at " + format_address(machine->pc));
}

TEST_F(MachineTest, BudgetAndBranchRegion) {
    EXPECT_EQ(run_error("endless_loop", 512), "Constructor instruction budget exhausted");
    EXPECT_EQ(run_error("frame_function", 0), "Constructor instruction budget exhausted");
    EXPECT_EQ(run_error("frame_function", 3), "Constructor instruction budget exhausted");
    // forward_branch jumps to start + 16: refused with a budget of 4, allowed with 5.
    EXPECT_EQ(run_error("forward_branch", 4), "Constructor branch leaves bounded function region");
    EXPECT_EQ(machine->run(symbol("forward_branch"), std::nullopt, 5), 4u);
    EXPECT_EQ(run_error("backward_branch", 100),
              "Constructor branch leaves bounded function region");
    // A loop of 1000 rounds needs its budget.
    EXPECT_EQ(machine->run(symbol("count_down"), 1000u, 100000), 4003u);
    EXPECT_EQ(machine->run(symbol("count_down"), 1000u, 4002), 4003u);
    EXPECT_EQ(error_of([&] { machine->run(symbol("count_down"), 1000u, 4001); }),
              "Constructor instruction budget exhausted");
}

TEST_F(MachineTest, ReturnAddressMustBeRestored) {
    EXPECT_EQ(run_error("unrestored_return"), "Constructor return address was not restored");
    // Running past the end of the code reads outside the image.
    const ElfSegment& code = image->segments().at(0);
    EXPECT_EQ(run_error("runs_off_the_end"),
              "Address outside file-backed executable: " +
                  format_address(code.virtual_address + code.file_size));
}

TEST_F(MachineTest, NestedMachinesShareTheStack) {
    Machine nested(*image, {}, stack);
    machine->run(symbol("frame_function"), std::nullopt, 10);
    EXPECT_EQ(nested.read_bytes(0x701FFEFC, 4), (std::vector<std::uint8_t>(4, 0xFF)));
    EXPECT_EQ(error_of([&] { nested.run(symbol("call_twice"), std::nullopt, 100); }),
              "Constructor call to 0x123450 has no call hook at " + at("call_twice", 8));
}

}  // namespace
}  // namespace tovik::derived
