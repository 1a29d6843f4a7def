/*
 * Passes the word of the first vibration output to the pad's motor sender, along with the focus
 * flag.
 */
#include "play_pad_vibration.h"

#include "frontend_step_clock.h"
#include "pad_vibration.h"

namespace tovik {

void hand_pad_vibration(const PadVibration& vibration, ControllerDevice* pad, bool focused) {
    send_pad_motors(pad, vibration.outputs()[0].word, focused);
}

}  // namespace tovik
