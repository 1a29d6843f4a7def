// A warm machine reuses the frames of finished calls and the slots of its
// operand stack: nothing a finished call or a popped value left behind may
// show through.

#include <gtest/gtest.h>

#include <string>

#include "error_text.h"
#include "script_image_writer.h"
#include "script_test_host.h"
#include "script_vm.h"

namespace tovik {
namespace {

using test::error_of;
using test::ScriptBuilder;
using test::TestHost;

// Each call builds its own host and Vm, so nothing carries over from one case to the next: a case
// has to warm the machine itself, with two or more steps inside one run of main. Initialization
// and the call share one error_of, so a failure in either comes back as "error: " plus its text.
std::string reuse_outcome(ScriptBuilder& builder) {
    const Script script = parse_script_image(builder.image());
    TestHost host;
    Vm vm(script, host, 1000000, 64);
    std::optional<Value> result;
    const std::string error = error_of([&] {
        vm.initialize();
        result = vm.call_entry("main", {});
    });
    if (!error.empty()) {
        return "error: " + error;
    }
    // A main declared with kTypeNone leaves the optional empty. That is a valid outcome here, not
    // a failure.
    if (!result) {
        return "nothing";
    }
    if (const auto* word = std::get_if<std::uint32_t>(&*result)) {
        return "word " + std::to_string(*word);
    }
    if (const auto* text = std::get_if<std::string>(&*result)) {
        return "text " + *text;
    }
    return "other";
}

TEST(ScriptVmReuse, FinishedCallsLeaveNothingBehind) {
    struct Case {
        const char* what;
        std::function<void(ScriptBuilder&)> build;  // declares main first
        std::string outcome;
    };
    const std::vector<Case> cases = {
        {"a local starts at zero after a call that left text in it",
         [](ScriptBuilder& s) {
             // f loads its local before it stores "left" there, and the loaded value stays on the
             // stack as its result. main drops the first result and returns the second, so a slot
             // that kept the text would show up as "text left" instead of "word 0".
             s.function("main", {}, kTypeInt);
             s.enter(0).call(1).op(ScriptOp::drop).call(1).ret(0);
             s.function("f", {}, kTypeInt);
             s.enter(1).local(0).op(ScriptOp::load);
             s.local(0).op(ScriptOp::push_string, s.string("left")).op(ScriptOp::store);
             s.ret(1);
         },
         "word 0"},
        {"a call without arguments after one with an argument",
         [](ScriptBuilder& s) {
             // g has one argument and h has none, so arg(1) is inside the frame only in g. Words
             // count from the start of the code: main takes 0 to 6, g 7 to 10, and h enters at 11,
             // which puts its arg(1) at 12.
             s.function("main", {}, kTypeInt);
             s.enter(0).push_int(7).call(1).op(ScriptOp::drop).call(2).ret(0);
             s.function("g", {kTypeInt}, kTypeInt);
             s.enter(0).arg(1).op(ScriptOp::load).ret(1);
             s.function("h", {}, kTypeInt);
             s.enter(0).arg(1).op(ScriptOp::load).ret(0);  // arg(1) at word 12
         },
         "error: main at word 5: h at word 12: Argument address outside frame"},
        {"a call that never enters its frame after one that did",
         [](ScriptBuilder& s) {
             s.function("main", {}, kTypeInt);
             s.enter(0).call(1).call(2).ret(0);
             s.function("f", {}, kTypeNone);
             s.enter(1).local(0).op(ScriptOp::push_string, s.string("left"));
             s.op(ScriptOp::store).ret(1);
             s.function("k", {}, kTypeInt);
             // k has no enter, so it owns no locals, even though f had one at the same call depth
             // just before.
             s.local(0).op(ScriptOp::load).ret(0);  // local(0) at word 9
         },
         "error: main at word 2: k at word 9: Local address outside frame"},
        {"a frame entered twice in a reused frame is still refused",
         [](ScriptBuilder& s) {
             // Each call of f enters its frame once, and the second enter has to succeed although
             // the first call entered too. main returns no value, hence "nothing".
             s.function("main", {}, kTypeNone);
             s.enter(0).call(1).call(1).ret(0);
             s.function("f", {}, kTypeNone);
             s.enter(2).ret(2);
         },
         "nothing"},
        {"a word pushed where text was popped",
         [](ScriptBuilder& s) {
             s.function("main", {}, kTypeInt);
             s.enter(0).op(ScriptOp::push_string, s.string("abc")).op(ScriptOp::drop);
             s.push_int(5).ret(0);
         },
         "word 5"},
        {"text pushed where a word was popped",
         [](ScriptBuilder& s) {
             s.function("main", {}, kTypeText);
             s.enter(0).push_int(5).op(ScriptOp::drop);
             s.op(ScriptOp::push_string, s.string("abc")).ret(0);
         },
         "text abc"},
        {"text returned through a call and loaded from an argument",
         [](ScriptBuilder& s) {
             s.function("main", {}, kTypeText);
             s.enter(0).op(ScriptOp::push_string, s.string("through")).call(1).ret(0);
             s.function("echo", {kTypeText}, kTypeText);
             s.enter(0).arg(1).op(ScriptOp::load).ret(1);
         },
         "text through"},
        {"a deep recursion, then an ordinary call",
         [](ScriptBuilder& s) {
             // down(n) = n == 0 ? 0 : down(n - 1) + 1, from 60.
             s.function("main", {}, kTypeInt);
             // down(60) nests 61 calls, for n from 60 to 0, and main makes 62, which fits the
             // depth limit of 64. down(3) must then still give 0 + 1 + 1 + 1 = 3.
             s.enter(0).push_int(60).call(1).op(ScriptOp::drop);
             s.push_int(3).call(1).ret(0);
             s.function("down", {kTypeInt}, kTypeInt);
             s.enter(0).arg(1).op(ScriptOp::load).push_int(0).op(ScriptOp::eq);
             s.jump_if_false("more").push_int(0).ret(1);
             s.label("more").arg(1).op(ScriptOp::load).push_int(1).op(ScriptOp::sub);
             s.call(1).push_int(1).op(ScriptOp::add).ret(1);
         },
         "word 3"},
    };
    for (const Case& c : cases) {
        ScriptBuilder s;
        c.build(s);
        EXPECT_EQ(reuse_outcome(s), c.outcome) << c.what;
    }
}

}  // namespace
}  // namespace tovik
