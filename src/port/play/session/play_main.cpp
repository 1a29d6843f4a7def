#include "play_main.h"

#include <cstdio>
#include <iostream>

#include "crash_report.h"
#include "launcher_entry.h"
#include "launcher_report.h"
#include "play_argument_rules.h"
#include "play_services.h"
#include "play_session.h"

namespace tovik::play {
namespace {

std::string path_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

std::string report_file_text(const crash::ReportFiles& files) {
    std::string text = path_text(files.text_path);
    if (!files.dump_path.empty()) {
        text += "\n" + path_text(files.dump_path);
    }
    return text;
}

int report_session_failure(const std::exception& error, std::ostream& err) {
    // The session may have armed the watchdog for its teardown; the report
    // must not be cut short by it.
    crash::disarm_shutdown();
    // Under the launcher its error names the failure (once, with the crash
    // report and the log); a session started directly says it here.
    if (!launcher::launcher_session_running) err << "tovik_play failed: " << error.what() << "\n";
    const std::optional<crash::ReportFiles> files =
        crash::report_caught_exception(error, "play_main top-level catch");
    if (launcher::launcher_session_running) {
        launcher::report_session_error(error.what(),
                                       files ? report_file_text(*files) : std::string());
    } else if (files) {
        // A session started without the launcher runs from a command line
        // or a script, which reads its standard error: a message box there
        // would wait for a click nobody gives.
        err << "A crash report was written:\n" << report_file_text(*files) << "\n";
    }
    return 1;
}

int report_option_refusal(const std::exception& error, std::ostream& err) {
    crash::disarm_shutdown();
    if (launcher::launcher_session_running) {
        launcher::report_session_refusal(error.what());
    } else {
        err << "tovik_play failed: " << error.what() << "\n";
    }
    return 2;
}

int play_main(int argc, wchar_t** argv) {
    try {
        PlaySessionServices services;
        services.frontend = make_frontend_app;
        services.shutdown_arm = [](const std::string& phase, std::int32_t code, double seconds) {
            crash::arm_shutdown(phase, code, seconds);
        };
        return run_play_session(argc, argv, services);
    } catch (const OptionRefusal& refusal) {
        return report_option_refusal(refusal, std::cerr);
    } catch (const std::exception& error) {
        return report_session_failure(error, std::cerr);
    }
}

int process_entry(int argc, wchar_t** argv, const std::filesystem::path& executable) {
    // The program's own sessions: one a player starts writes its crash reports.
    set_crash_reports_by_default(true);
    const bool launcher_chosen =
        launcher::is_shipped_executable_name(executable) || launcher::wants_launcher(argc, argv);
    const int code =
        launcher_chosen ? launcher::run(argc, argv, &play_main) : play_main(argc, argv);
    std::cout.flush();
    std::fflush(stdout);
    std::cerr.flush();
    std::fflush(stderr);
    crash::arm_shutdown("the process exit", code, 20.0);
    return code;
}

}  // namespace tovik::play
