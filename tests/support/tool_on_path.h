#pragma once

#include <string>

namespace tovik::test {

// Whether the shell finds the Linux tool `name` (xorriso, zip, python3, ...):
// true only when it names the tool's file, so under Wine, where the command
// runs in cmd, no tool is ever found.
bool tool_on_path(const std::string& name);

}  // namespace tovik::test
