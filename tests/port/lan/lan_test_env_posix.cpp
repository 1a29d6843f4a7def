#include "lan_test_env.h"

#include <cstdlib>

namespace tovik::lan::test {

void set_environment(const char* name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

}  // namespace tovik::lan::test
