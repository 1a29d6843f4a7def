#pragma once
// What the shared window code asks of the platform's window file.

#include <string>

#include "host_window.h"

namespace tovik::window_platform {

// Wakes the window thread's event loop so that it runs the pending jobs.
void wake(HostWindow::Platform& platform);
// Asks the window thread to re-evaluate the mouse capture; returns at once.
void post_capture_check(HostWindow::Platform& platform);
// On the window thread: the caption and the pause item's text and check mark.
void set_caption(HostWindow::Platform& platform, const std::wstring& caption);
void set_pause_item(HostWindow::Platform& platform, const std::wstring& text, bool checked);
// On the window thread: destroys the window, which ends the event loop.
void destroy_window(HostWindow::Platform& platform);

}  // namespace tovik::window_platform
