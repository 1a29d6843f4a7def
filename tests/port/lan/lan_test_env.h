#pragma once
// Sets an environment variable for one test and puts the old value back.

#include <optional>
#include <string>

namespace tovik::lan::test {

void set_environment(const char* name, const std::optional<std::string>& value);

class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::optional<std::string>& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace tovik::lan::test
