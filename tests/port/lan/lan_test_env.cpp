#include "lan_test_env.h"

#include <cstdlib>

namespace tovik::lan::test {

ScopedEnvironment::ScopedEnvironment(const char* name, const std::optional<std::string>& value)
    : name_(name) {
    if (const char* old = std::getenv(name)) {
        old_ = old;
    }
    set_environment(name, value);
}

ScopedEnvironment::~ScopedEnvironment() {
    set_environment(name_, old_);
}

}  // namespace tovik::lan::test
