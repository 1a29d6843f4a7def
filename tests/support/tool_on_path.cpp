#include "tool_on_path.h"

#include <array>
#include <cstdio>

namespace tovik::test {

// A tool counts as found only when the shell names its file: under Wine the
// command runs in cmd, which has no `command` and whose exit status was seen
// to read 0 now and then, so a status alone let tests run that need Linux
// tools.
bool tool_on_path(const std::string& name) {
    FILE* pipe = popen(("command -v " + name + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return false;
    }
    std::string output;
    std::array<char, 512> chunk;
    std::size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) != 0) {
        output.append(chunk.data(), got);
    }
    return pclose(pipe) == 0 && !output.empty() && output.front() == '/';
}

}  // namespace tovik::test
