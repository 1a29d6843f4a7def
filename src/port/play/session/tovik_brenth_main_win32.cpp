// TovikBrenth on Windows: the C runtime hands the wide command line to wmain.

#include <cstdio>

#include "host_window.h"
#include "launcher_entry.h"
#include "play_main.h"

int wmain(int argc, wchar_t** argv) {
    // The log goes out line by line when it is a pipe or a file too: the C
    // runtime has no line buffering on Windows (it buffers fully), so a
    // script or a person following the log saw nothing for a minute at a
    // time, and a crash lost the lines that led to it.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    (void)tovik::enable_dpi_awareness();
    return tovik::play::process_entry(argc, argv, tovik::launcher::executable_path());
}
