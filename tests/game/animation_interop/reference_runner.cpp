/*
 * Binds the shared Python runner to the animation script and passes its result back unchanged.
 */
#include "reference_runner.h"
#include "tovik_test_paths.h"

namespace tovik::test {

std::string run_animation_reference(const std::string& arguments) {
    return run_python_reference(TOVIK_ANIMATION_REFERENCE_SCRIPT, arguments);
}

}  // namespace tovik::test
