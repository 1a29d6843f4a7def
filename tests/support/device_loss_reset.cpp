/*
 * Disarms first, then clears, leaving neither a pending nor a recorded loss.
 */
#include "device_loss_reset.h"

#include "device_lost.h"

namespace tovik::test {

void reset_device_loss_record() {
    disarm_device_loss_injection();
    clear_device_loss();
}

}  // namespace tovik::test
