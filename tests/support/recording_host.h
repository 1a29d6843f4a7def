#pragma once
// The recording host every large host bundle's tests share: each slot call is
// logged with its slot number and arguments, and a slot answers through its
// `on_<slot>` callable when one is set, falling back to the bundle's default
// otherwise. A host whose slots are listed once in an X-macro list makes its
// recorder from that list with the two macros below, declared in the class
// and defined in a .cpp where `describe_all(arguments...)` (each argument as
// text) is in scope.

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace tovik::test {

struct HostCall {
    int slot = 0;
    std::string operation;
    std::vector<std::string> arguments;

    // "operation(argument, argument)"
    std::string text() const;
};

class HostCallLog {
public:
    std::vector<HostCall> calls;

    // The calls of one operation, as "operation(arguments)" texts.
    std::vector<std::string> calls_of(const std::string& operation) const;
    // The calls of any of the operations, in order.
    std::vector<std::string> calls_among(const std::vector<std::string>& operations) const;
    // Every call in order, as texts.
    std::vector<std::string> call_texts() const;

protected:
    void log_call(int slot, const char* operation, std::vector<std::string> arguments);
};

// How a recorder logs the plain arguments: text in quotes, true/false,
// numbers as written. A recorder adds its own records' forms beside these
// (with `using ::tovik::test::describe;` in its own namespace).
std::string describe(const std::string& text);
std::string describe(bool value);
std::string describe(float value);
template <class Number>
requires std::is_integral_v<Number> std::string describe(Number value) {
    if constexpr (std::is_signed_v<Number>)
        return std::to_string(static_cast<long long>(value));
    else
        return std::to_string(static_cast<unsigned long long>(value));
}

// The std::function a slot's `on_<slot>` callable is held in, from the
// slot's member function type.
template <class Member>
struct SlotFunctionOf;
template <class Result, class Host, class... Arguments>
struct SlotFunctionOf<Result (Host::*)(Arguments...)> {
    using type = std::function<Result(Arguments...)>;
};
template <class Member>
using SlotFunction = typename SlotFunctionOf<Member>::type;

}  // namespace tovik::test

// In the recorder's class body: the slot's callable and its override.
#define TOVIK_RECORDED_SLOT_DECLARATION(Host, result, name, parameters) \
    ::tovik::test::SlotFunction<decltype(&Host::name)> on_##name;       \
    result name parameters override;

// In the recorder's .cpp: the override logs the call, then answers through
// the callable or the host's default.
#define TOVIK_RECORDED_SLOT_DEFINITION(Recorder, Host, number, result, name, parameters, \
                                       arguments)                                        \
    auto Recorder::name parameters->result {                                             \
        log_call(number, #name, describe_all arguments);                                 \
        if (on_##name) return on_##name arguments;                                       \
        return Host::name arguments;                                                     \
    }
