/*
 * Ends the process for an escaped error: an installed handler goes first, and if it is absent,
 * throws or returns, the error is logged and std::terminate is called.
 */
#include "uncaught_error.h"

#include "log_ring.h"

#include <atomic>
#include <exception>
#include <string>

namespace tovik::crash {

namespace {

std::atomic<UncaughtErrorHandler> installed_handler{nullptr};

std::string current_error_text() {
    try {
        // Rethrowing with no current error would terminate at once, so the caller tests
        // std::current_exception() first.
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an error not derived from std::exception";
    }
}

}  // namespace

void set_uncaught_error_handler(UncaughtErrorHandler handler) noexcept {
    installed_handler.store(handler);
}

void end_on_uncaught_error(std::string_view where) noexcept {
    if (UncaughtErrorHandler handler = installed_handler.load()) {
        try {
            handler(where);
        } catch (...) {
        }
    }
    // Building or logging the line may throw; swallowing that keeps the original error current for
    // std::terminate.
    try {
        std::string line(where);
        line += ": uncaught error: ";
        line += std::current_exception() ? current_error_text() : std::string("no error is current");
        line += "; ending the process";
        log_line(line);
        flush_streams();
    } catch (...) {
    }
    std::terminate();
}

}  // namespace tovik::crash
