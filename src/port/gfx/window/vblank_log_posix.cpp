// No compositor timing here: the log takes no samples, so a probe run ends
// with its no-vertical-blanks error; the counter is the steady clock's
// nanoseconds.

#include "pacing_probe.h"

namespace tovik {

VblankLog::VblankLog() : frequency(1'000'000'000) {}

void VblankLog::sample() {}

double compositor_refresh_period() {
    return 0.0;
}

}  // namespace tovik
