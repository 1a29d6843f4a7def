#include "lan_test_env.h"

#include <cstdlib>

namespace tovik::lan::test {

void set_environment(const char* name, const std::optional<std::string>& value) {
    // An empty value removes the variable.
    _putenv_s(name, value ? value->c_str() : "");
}

}  // namespace tovik::lan::test
