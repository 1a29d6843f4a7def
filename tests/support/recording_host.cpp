/*
 * Renders logged host calls as text: the queries walk the log in call order and put each match
 * through HostCall::text(), whose arguments were already turned into strings when the call was
 * logged.
 */
#include "recording_host.h"

#include <algorithm>
#include <sstream>
#include <utility>

namespace tovik::test {

std::string describe(const std::string& text) {
    return "\"" + text + "\"";
}
std::string describe(bool value) {
    return value ? "true" : "false";
}
std::string describe(float value) {
    std::ostringstream out;
    // Default stream formatting keeps six significant digits, so 1.0f reads 1 and 0.1f reads 0.1.
    out << value;
    return out.str();
}

std::string HostCall::text() const {
    std::string out = operation + "(";
    // The separator precedes all but the first argument: a and b give "(a, b)", none gives "()".
    for (std::size_t i = 0; i < arguments.size(); ++i) out += (i ? ", " : "") + arguments[i];
    return out + ")";
}

std::vector<std::string> HostCallLog::calls_of(const std::string& operation) const {
    std::vector<std::string> out;
    for (const HostCall& call : calls)
        if (call.operation == operation) out.push_back(call.text());
    return out;
}

// The log sets the order, not the given list, and a name listed twice does not repeat its calls.
std::vector<std::string> HostCallLog::calls_among(
    const std::vector<std::string>& operations) const {
    std::vector<std::string> out;
    for (const HostCall& call : calls)
        if (std::find(operations.begin(), operations.end(), call.operation) != operations.end())
            out.push_back(call.text());
    return out;
}

std::vector<std::string> HostCallLog::call_texts() const {
    std::vector<std::string> out;
    for (const HostCall& call : calls) out.push_back(call.text());
    return out;
}

void HostCallLog::log_call(int slot, const char* operation, std::vector<std::string> arguments) {
    calls.push_back({slot, operation, std::move(arguments)});
}

}  // namespace tovik::test
