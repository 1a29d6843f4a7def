/*
 * Answers every request with an error and never runs the work.
 */
#include "child_peak_memory.h"

namespace tovik::test {

ChildPeak run_in_child_measuring_peak(const std::function<int()>&) {
    ChildPeak result;
    result.error = "measuring a child's peak memory needs fork";
    return result;
}

}  // namespace tovik::test
