#include "reference_runner.h"

namespace tovik::test {

std::string run_animation_reference(const std::string& arguments) {
    return run_python_reference(TOVIK_ANIMATION_REFERENCE_SCRIPT, arguments);
}

}  // namespace tovik::test
