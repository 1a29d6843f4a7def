#pragma once
// What happens to an error that escapes a job of a host thread.
//
// Such an error is not carried back to whoever handed the job over: it ends
// the process, through the crash reporter once that is installed. Jobs that
// must report failure catch their own errors and hand them over themselves.

#include <string_view>

namespace tovik::crash {

// Called on the failing thread from inside the catch block, so that
// std::current_exception() is the error; `where` names the thread, e.g.
// "Host thread \"render\"". A handler must not return.
using UncaughtErrorHandler = void (*)(std::string_view where);

// Installs the handler (the crash reporter does, at its installation);
// nullptr restores the default.
void set_uncaught_error_handler(UncaughtErrorHandler handler) noexcept;

// Ends the process for the error being handled. The default handler logs
// "<where>: uncaught error: <text>; ending the process" and calls
// std::terminate() while the error is still current, so an installed
// terminate handler sees it; without one the runtime aborts. Must be called
// from inside a catch block.
[[noreturn]] void end_on_uncaught_error(std::string_view where) noexcept;

}  // namespace tovik::crash
