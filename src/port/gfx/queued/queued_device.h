#pragma once
// Moves a display's GPU work onto the render thread without its renderers
// knowing: the queued device and swap chain turn execute, update_buffer and
// present into render commands, forward everything else (flushing first
// where the call needs the device's work done), and keep every resource they
// hand out alive until the queued work that may use it has run.

#include "gfx_device.h"

namespace tovik::gfx {

class RenderThread;

// A copy of `display` whose device and swap chain (when not null) queue their
// work on `thread`; the description and private_display are unchanged. Made
// again after every re-creation of the display's device.
Display make_queued_device(RenderThread& thread, const Display& display);

}  // namespace tovik::gfx
