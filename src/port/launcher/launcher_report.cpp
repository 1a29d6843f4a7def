/*
 * Reports errors to the player and converts texts between UTF-8 and wide characters. The two
 * session reports do nothing unless launcher_session_running is set; otherwise they record that an
 * error was reported, build the message and pass it to show_launcher_error, which writes standard
 * error before it opens a box. The flags are atomic because several threads may use them. Paths
 * become UTF-8 through std::filesystem, while the way back to wide text uses a hand-written
 * decoder.
 */
#include "launcher_report.h"

#include "launcher_platform.h"

#include <cstdint>
#include <cstdio>
#include <iostream>

namespace tovik::launcher {

std::atomic<bool> dialogs_enabled{true};
std::atomic<bool> launcher_session_running{false};
std::atomic<bool> session_error_reported{false};

std::string local_file_text(std::string_view name) {
    return to_utf8((std::filesystem::path("local") / std::filesystem::path(name)).make_preferred());
}

std::string log_hint() {
    return "The log is " + local_file_text("tovik_brenth.log") +
           " when started without a console (docs/playing.md, \"Troubleshooting\").";
}

void show_launcher_error(const std::string& message) {
    std::cerr << "Launcher (port-only): error: " << message << "\n";
    // The box blocks until it is answered, so both the C++ and the C streams are emptied first and
    // the log is complete while the player reads.
    std::cerr.flush();
    std::fflush(stderr);
    std::cout.flush();
    std::fflush(stdout);
    if (dialogs_enabled) {
        platform::message_box(platform::BoxKind::Error, std::string(launcher_box_title), message);
    }
}

void report_session_error(const std::string& error_text, const std::string& crash_report_text) {
    if (!launcher_session_running) {
        return;
    }
    // Set before the box opens, so another thread sees the error as reported while the box still
    // waits.
    session_error_reported = true;
    std::string text = "The game stopped with an error:\n\n" + error_text + "\n\n";
    // An empty crash report text leaves out the paragraph about attaching files; the log hint
    // follows in both cases.
    if (!crash_report_text.empty()) {
        text += "A crash report was written (port-only crash reporter):\n" + crash_report_text +
                "\n\nPlease attach these files to the bug report. ";
    }
    text += log_hint();
    show_launcher_error(text);
}

void report_session_refusal(const std::string& reason) {
    if (!launcher_session_running) {
        return;
    }
    session_error_reported = true;
    show_launcher_error("The game refused its options: " + reason);
}

std::string to_utf8(const std::filesystem::path& path) {
    // u8string yields char8_t elements, which are copied one by one into a plain string with the
    // same bytes.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string to_utf8(const std::wstring& text) {
    return to_utf8(std::filesystem::path(text));
}

std::string utf8_from_wide(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    try {
        return to_utf8(std::wstring(text));
    } catch (const std::exception&) {
        return {};
    }
}

// Decodes one sequence per pass. The lead byte gives the number of continuation bytes and the
// smallest code that length may hold: C3 A9 starts with 3 and becomes (3 << 6) | 0x29 = U+00E9. An
// empty text gives an empty string.
std::wstring wide_from_utf8(std::string_view text) {
    std::wstring wide;
    std::size_t at = 0;
    // A decoder of its own so that every platform replaces a bad sequence the
    // same way (U+FFFD) instead of failing the whole text.
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        std::uint32_t code = 0xFFFD;
        // Stays 1 for a bad sequence, so decoding resumes at the very next byte. A text ending in
        // E2 82 thus gives two replacement characters, and the loop moves forward whatever the
        // input.
        std::size_t length = 1;
        std::size_t extra = 0;
        std::uint32_t least = 0;
        if (byte < 0x80) {
            code = byte;
        } else if ((byte & 0xE0) == 0xC0) {
            extra = 1, code = byte & 0x1F, least = 0x80;
        } else if ((byte & 0xF0) == 0xE0) {
            extra = 2, code = byte & 0x0F, least = 0x800;
        } else if ((byte & 0xF8) == 0xF0) {
            extra = 3, code = byte & 0x07, least = 0x10000;
        } else {
            code = 0xFFFD;
        }
        if (extra > 0) {
            bool good = true;
            for (std::size_t i = 1; good && i <= extra; ++i) {
                if (at + i >= text.size()) {
                    good = false;
                    break;
                }
                const auto next = static_cast<unsigned char>(text[at + i]);
                if ((next & 0xC0) != 0x80) {
                    good = false;
                    break;
                }
                code = (code << 6) | (next & 0x3F);
            }
            // Rejects overlong forms, codes above U+10FFFF and surrogates. C0 80 decodes to 0,
            // below the least value 0x80 for two bytes, and is replaced.
            if (good && code >= least && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                length = extra + 1;
            } else {
                code = 0xFFFD;
            }
        }
        // Where wchar_t has 16 bits, codes from U+10000 up need a surrogate pair: U+1F600 leaves
        // 0xF600, which splits into D83D and DE00.
        if constexpr (sizeof(wchar_t) == 2) {
            if (code >= 0x10000) {
                code -= 0x10000;
                wide.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
                wide.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
            } else {
                wide.push_back(static_cast<wchar_t>(code));
            }
        } else {
            wide.push_back(static_cast<wchar_t>(code));
        }
        at += length;
    }
    return wide;
}

}  // namespace tovik::launcher
