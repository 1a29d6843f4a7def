// TovikBrenth on Windows: the C runtime hands the wide command line to wmain.

#include "host_window.h"
#include "launcher_entry.h"
#include "play_main.h"

int wmain(int argc, wchar_t** argv) {
    (void)tovik::enable_dpi_awareness();
    return tovik::play::process_entry(argc, argv, tovik::launcher::executable_path());
}
