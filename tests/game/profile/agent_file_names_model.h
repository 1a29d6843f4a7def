#pragma once
// Agent names spelled as card entry names by a Python model of the naming
// (make_agent_file_names.py).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovik::test {

struct SpelledAgentName {
    std::string name;
    std::int32_t slot = 0;
    std::uint32_t range = 0;
    std::optional<std::string> entry;  // nothing: the name cannot be spelled
};

extern const std::vector<SpelledAgentName> kSpelledAgentNames;

}  // namespace tovik::test
