// The launcher's real boxes and dialogs under Windows (Wine in Xvfb): a test
// thread finds each window by its class and title, reads its text and
// answers it with posted messages, as a player would.

#include "derived_data.h"
#include "launcher_disc.h"
#include "launcher_entry.h"
#include "launcher_report.h"
#include "mod_panel.h"
#include "png_image.h"
#include "sha256.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace launcher_dialogs_test {

namespace fs = std::filesystem;
using namespace tovik::launcher;

// Most cases make the launcher open a real box, which holds up its caller until it is closed,
// while an Answerer thread polls the desktop, notes each box's title and text and posts the button
// press that closes it. The Answerer therefore has to exist before the call that opens the box.
// Afterwards the case compares the noted windows with the expected ones. Boxes of a child launcher
// are found through watched_process, which run_launcher_child sets. The mod panel case has no
// Answerer: a script file drives the panel.
const wchar_t* const box_title = L"Zolvan Kreesh: The Tovik Brenth";

// The launcher child whose boxes are answered too (0: none).
DWORD watched_process = 0;

struct SeenWindow {
    std::wstring title;
    std::wstring text;  // a box's message
};

// Answers the windows of class #32770 that open, in order, with the given
// actions; stops after `count` or 60 s without one.
class Answerer {
public:
    using Action = std::function<void(HWND)>;
    // The thread starts in the body, when the mutex, the condition variable and the lists it uses
    // are already built.
    explicit Answerer(std::vector<Action> actions) : actions_(std::move(actions)) {
        thread_ = std::thread([this] { run(); });
    }
    // Ends the thread even when fewer windows came than there are actions. stop_ is set under the
    // mutex so that the wait in run() cannot miss it, and the join keeps the members alive until
    // the thread has left them.
    ~Answerer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    // Returns a copy taken under the lock, since the thread may still be adding entries.
    std::vector<SeenWindow> seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

private:
    // Called by EnumWindows for each top-level window; FALSE ends the enumeration at the first
    // match, and the handle goes back through the LPARAM. Dialogs of other programs are passed
    // over, and so are hidden ones, which keeps a box from being answered before it is shown.
    static BOOL CALLBACK find(HWND window, LPARAM found) {
        wchar_t class_name[64] = {};
        GetClassNameW(window, class_name, 64);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if ((process == GetCurrentProcessId() || process == watched_process) &&
            std::wstring(class_name) == L"#32770" && IsWindowVisible(window)) {
            *reinterpret_cast<HWND*>(found) = window;
            return FALSE;
        }
        return TRUE;
    }

    void run() {
        std::size_t next = 0;
        HWND last = nullptr;
        // Counts polls of 100 ms, so 600 make the 60 s. An answer sets it to 0 and the loop's
        // increment then makes it 1, so the wait for the next window is one poll shorter.
        for (int waited = 0; waited < 600 && next < actions_.size(); ++waited) {
            HWND window = nullptr;
            EnumWindows(&Answerer::find, reinterpret_cast<LPARAM>(&window));
            // The press is only posted, so the box just answered may still be visible at the next
            // poll. Without the comparison with last it would be noted twice and use up the next
            // action.
            if (window != nullptr && window != last) {
                SeenWindow seen;
                wchar_t title[256] = {};
                GetWindowTextW(window, title, 256);
                seen.title = title;
                wchar_t text[2048] = {};
                // A window without a control of id 0xFFFF leaves the zeroed buffer as it is, so
                // its text is noted as empty.
                GetDlgItemTextW(window, 0xFFFF, text, 2048);
                seen.text = text;
                {
                    // Noted before the action runs: the action closes the box and lets the test go
                    // on, and by then seen() must hold the entry. The lock is released first, so
                    // the action runs without it.
                    std::lock_guard<std::mutex> lock(mutex_);
                    seen_.push_back(seen);
                }
                actions_[next++](window);
                last = window;
                waited = 0;
            }
            std::unique_lock<std::mutex> lock(mutex_);
            // True only when stop_ is set; a timeout gives false and leads to the next poll.
            if (wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stop_; })) {
                return;
            }
        }
    }

    std::vector<Action> actions_;
    // seen_ and stop_ are shared with the test's thread and are touched under mutex_; actions_
    // belongs to the polling thread once it runs.
    std::vector<SeenWindow> seen_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

// Posted rather than sent, so the call returns at once and the window's own thread handles the
// press in its message loop, in the child process too.
void press(HWND window, int id) {
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

std::wstring wide(const std::string& text) {
    return wide_from_utf8(text);
}

TEST(LauncherDialogs, AnArgumentErrorShowsOneBoxEvenWithNoDialogs) {
    Answerer answerer({[](HWND box) { press(box, IDOK); }});
    std::vector<std::wstring> strings = {L"TovikBrenth.exe", L"--no-dialogs", L"--iso"};
    std::vector<wchar_t*> argv;
    // The pointers lead into the strings' own buffers, so the vector of strings must not change
    // from here on.
    for (std::wstring& s : strings) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    dialogs_enabled = true;
    // The null play entry is not reached: the missing value after --iso ends the run with code 2.
    EXPECT_EQ(run(3, argv.data(), nullptr), 2);
    const std::vector<SeenWindow> seen = answerer.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, box_title);
    EXPECT_EQ(seen[0].text, L"Launcher arguments: --iso needs a value");
}

TEST(LauncherDialogs, ASessionErrorIsOneBoxAndNoneOutsideTheLauncher) {
    // Two actions for one expected box: a wrong second box would be closed and counted by the size
    // check instead of blocking the test.
    Answerer answerer({[](HWND box) { press(box, IDOK); }, [](HWND box) { press(box, IDOK); }});
    dialogs_enabled = true;
    session_error_reported = false;
    launcher_session_running = false;
    report_session_error("outside", "");  // not the launcher's session: nothing
    EXPECT_FALSE(session_error_reported);
    launcher_session_running = true;
    report_session_error("the level broke", "C:\\crash.txt");
    launcher_session_running = false;
    EXPECT_TRUE(session_error_reported);
    const std::vector<SeenWindow> seen = answerer.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text,
              wide("The game stopped with an error:\n\nthe level broke\n\nA crash report was "
                   "written (port-only crash reporter):\nC:\\crash.txt\n\nPlease attach these "
                   "files to the bug report. " +
                   log_hint()));
    // The flag is global, so it is cleared for the cases that follow.
    session_error_reported = false;
}

// The smallest image the launcher takes for an ISO 9660 disc: the primary
// volume descriptor at sector 16, the terminator, and a root folder holding
// only its own two entries. Returns its size.
std::uintmax_t write_minimal_iso(const fs::path& path) {
    // 19 sectors make 38912 bytes; sectors 0 to 15 stay zero.
    constexpr std::size_t sector = 2048;
    std::vector<unsigned char> image(19 * sector);
    // ISO 9660 stores these numbers twice, low byte first and then high byte first: 2048 becomes
    // 00 08 08 00.
    const auto both16 = [&](std::size_t at, std::uint16_t v) {
        image[at] = v & 0xFF, image[at + 1] = v >> 8, image[at + 2] = v >> 8, image[at + 3] = v & 0xFF;
    };
    // The same in eight bytes: 19 becomes 13 00 00 00 00 00 00 13 in hex.
    const auto both32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            image[at + i] = static_cast<unsigned char>(v >> (8 * i));
            image[at + 7 - i] = static_cast<unsigned char>(v >> (8 * i));
        }
    };
    // A directory record of 34 bytes, 33 fixed ones and a name of one byte. It points at sector 18
    // with a length of one sector; name 0 stands for the folder itself and 1 for its parent.
    const auto folder_record = [&](std::size_t at, unsigned char name) {
        image[at] = 34;
        both32(at + 2, 18);
        both32(at + 10, sector);
        image[at + 25] = 2;  // a folder
        both16(at + 28, 1);
        image[at + 32] = 1;
        image[at + 33] = name;
    };
    const auto descriptor = [&](std::size_t at, unsigned char type) {
        image[at] = type;
        const char id[] = "CD001";
        for (int i = 0; i < 5; ++i) image[at + 1 + i] = static_cast<unsigned char>(id[i]);
        image[at + 6] = 1;
    };
    descriptor(16 * sector, 1);
    // The volume's size in sectors, which must agree with the 19 allocated above.
    both32(16 * sector + 80, 19);
    both16(16 * sector + 120, 1);
    both16(16 * sector + 124, 1);
    both16(16 * sector + 128, sector);
    // The descriptor carries its own copy of the root folder's record, from which a reader finds
    // sector 18.
    folder_record(16 * sector + 156, 0);
    descriptor(17 * sector, 255);
    folder_record(18 * sector, 0);
    // The second entry follows the first one's 34 bytes. It points at the same sector, because the
    // root is its own parent.
    folder_record(18 * sector + 34, 1);
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // the caller hashes it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return image.size();
}

// The launcher child beside this program, in `folder`, on a minimal image
// that is its test disc (its derived data written beforehand); returns the
// exit code.
DWORD run_launcher_child(const fs::path& folder, const fs::path& image, const char* play_exit,
                         bool session_reports) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring exe = (fs::path(self).parent_path() / "tovik_launcher_child.exe").wstring();
    // The quotes keep a path with spaces in one argument.
    std::wstring command = L"\"" + exe + L"\" --iso \"" + image.wstring() + L"\"";
    // The child inherits this process's environment, so the variables have to be set before
    // CreateProcessW. The image also serves as the boot executable.
    SetEnvironmentVariableW(L"TOVIK_TEST_DISC", image.c_str());
    SetEnvironmentVariableW(L"TOVIK_TEST_BOOT", image.c_str());
    SetEnvironmentVariableA("TOVIK_TEST_PLAY_EXIT", play_exit);
    // A null value removes the variable. The child looks only at whether it exists, so "0" would
    // still switch the report on.
    SetEnvironmentVariableA("TOVIK_TEST_PLAY_REPORTS", session_reports ? "1" : nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    const BOOL made = CreateProcessW(exe.data(), command.data(), nullptr, nullptr, FALSE, 0,
                                     nullptr, folder.c_str(), &startup, &process);
    if (!made) {
        // 0xFFFFFFFF tells of a child that did not start, 0xFFFFFFFE of one still running after
        // five minutes, which is then ended.
        return 0xFFFFFFFF;
    }
    watched_process = process.dwProcessId;
    DWORD code = 0xFFFFFFFE;
    if (WaitForSingleObject(process.hProcess, 300000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
    } else {
        TerminateProcess(process.hProcess, 1);
    }
    // Cleared before the handles are closed, since the system may give the id to another process
    // afterwards.
    watched_process = 0;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

TEST(LauncherDialogs, AFailingGameRunShowsOneBox) {
    tovik::test::TempDir dir;
    const fs::path folder = dir.path() / "game";
    fs::create_directories(folder / "config");
    std::ofstream(folder / "config" / "disc_us.json") << "{}";
    const fs::path image = dir.path() / "disc.iso";
    const std::uintmax_t image_size = write_minimal_iso(image);
    // Has to equal what the child works out from its environment: one file gives both digests and
    // both sizes, and the boot name is the same text.
    tovik::DiscIdentity identity;
    {
        std::ifstream stream(image, std::ios::binary);
        identity.image_digest = tovik::sha256_hex(stream);
    }
    identity.boot_executable = "QRVM_518.30";
    identity.executable_digest = identity.image_digest;
    identity.executable_size = image_size;
    tovik::derived::write_derived_data(folder / "local" / "derived",
                                       tovik::derived::DerivedTexts{"g", "f", "a", "n"}, identity);
    // The stub exits with 3 both times. When it has reported the error itself, that box must be
    // the only one; otherwise the launcher's box names the exit code.
    for (const bool session_reports : {false, true}) {
        Answerer answerer({[](HWND box) { press(box, IDOK); }, [](HWND box) { press(box, IDOK); }});
        EXPECT_EQ(run_launcher_child(folder, image, "3", session_reports), 3u) << session_reports;
        const std::vector<SeenWindow> seen = answerer.seen();
        ASSERT_EQ(seen.size(), 1u) << session_reports;
        EXPECT_EQ(seen[0].title, box_title);
        EXPECT_EQ(seen[0].text,
                  session_reports
                      ? wide("The game stopped with an error:\n\nthe stub failed\n\n" + log_hint())
                      : wide("The game stopped with exit code 3. " + log_hint()));
    }
    // No box is expected after exit code 0. The action is there so that a wrong one is closed and
    // noted rather than holding the child until the timeout.
    Answerer none({[](HWND box) { press(box, IDOK); }});
    EXPECT_EQ(run_launcher_child(folder, image, "0", false), 0u);
    EXPECT_TRUE(none.seen().empty());
}

TEST(LauncherDialogs, APickedRefusedFileBringsTheDialogBackWithTheRefusal) {
    tovik::test::TempDir dir;
    const fs::path small = dir.path() / "small.iso";
    std::ofstream(small, std::ios::binary) << "tiny";
    const std::wstring small_text = small.wstring();
    // The second action uses small_text by reference; the string is declared before the Answerer
    // and so outlives its thread.
    Answerer answerer({
        [](HWND box) { press(box, IDOK); },  // the reason box: go on to the dialog
        [&](HWND dialog) {                   // the open-file dialog: pick the small file
            // The path goes into control 1148 and, if the dialog has it, into 1152 as well. Both
            // are filled before IDOK is posted, so the dialog reads the path when it handles the
            // press.
            SetDlgItemTextW(dialog, 1148, small_text.c_str());
            HWND edit = GetDlgItem(dialog, 1152);
            if (edit != nullptr) {
                SetWindowTextW(edit, small_text.c_str());
            }
            press(dialog, IDOK);
        },
        [](HWND box) { press(box, IDCANCEL); },  // the refusal as the reason: give up
    });
    dialogs_enabled = true;
    LauncherOptions options;
    options.search = false;
    DiscImageChoice choice;
    choice.derived_folder = dir.path() / "derived";
    choice.options = &options;
    // Differs from the four bytes of small.iso, so the file fails on size too and the message
    // shows which check speaks first.
    choice.disc.image_size = 16;
    const std::string message = choose_disc_image(choice, std::nullopt, {});
    // Four bytes are no ISO 9660 image, which is said before any size.
    const std::string refusal =
        to_utf8(small) +
        " is not an ISO 9660 disc image: make a 1:1 image of your own disc with 2048-byte "
        "sectors (research/REQUIRED_DISC.md).";
    // Cancelling the second box returns the refusal of the picked file, not the first reason.
    EXPECT_EQ(message, refusal);
    const std::vector<SeenWindow> seen = answerer.seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].title, box_title);
    // rfind with position 0 tests only the beginning, so the rest of the box's text is left open.
    EXPECT_EQ(seen[0].text.rfind(L"No disc image was found.\n\nSelect your own disc image", 0), 0u);
    EXPECT_EQ(seen[1].title, L"Select the Zolvan Kreesh: The Tovik Brenth (USA) disc image");
    EXPECT_EQ(seen[2].text.rfind(wide(refusal + "\n\nSelect your own disc image"), 0), 0u);
    ASSERT_EQ(choice.rejected.size(), 1u);
}

TEST(LauncherDialogs, AScriptedShownPanelSwitchesMovesAndCaptures) {
    tovik::test::TempDir dir;
    const fs::path mods = dir.path() / "mods";
    for (const auto& [name, priority] : {std::pair{"Alpha", 20}, std::pair{"Beta", 10}}) {
        fs::create_directories(mods / name / "files");
        std::ofstream(mods / name / "manifest.txt")
            << "name=" << name << "\npriority=" << priority << "\n";
        std::ofstream(mods / name / "files" / "A.TXT") << name;
    }
    const fs::path script = dir.path() / "script.txt";
    const fs::path before = dir.path() / "shots" / "before.png";
    const fs::path after = dir.path() / "shots" / "after.png";
    // Beta is selected in lower case. Moving it up has to pass Alpha's 20, so its priority goes
    // from 10 to 21. The two captures lie around the changes, and play ends the panel.
    std::ofstream(script) << "capture " << to_utf8(before) << "\nselect beta\ntoggle\nup\ncapture "
                          << to_utf8(after) << "\nplay\n";
    std::vector<std::string> lines;
    ModPanelRequest request;
    request.mods_folder = mods;
    request.settings_path = dir.path() / "local" / "port_settings.txt";
    request.script = script;
    request.hidden = false;
    // The lines are collected by reference, so the vector must live until open_mod_panel returns.
    request.line_sink = [&](const std::string& line) { lines.push_back(line); };
    EXPECT_EQ(open_mod_panel(request), 0);
    for (const fs::path& shot : {before, after}) {
        // The test does not create the shots folder; reading the pictures also shows that the
        // capture made it.
        std::ifstream stream(shot, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream)), {});
        const tovik::Image image = tovik::read_png(bytes);
        EXPECT_EQ(image.width, 900u);
        EXPECT_EQ(image.height, 620u);
    }
    // For a look at the picture outside the test (PIL opens it on the host).
    if (const char* keep = std::getenv("TOVIK_KEEP_PANEL_CAPTURE")) {
        fs::copy_file(after, fs::path(keep), fs::copy_options::overwrite_existing);
    }
    std::ostringstream all;
    for (const std::string& line : lines) {
        all << line << "\n";
    }
    EXPECT_NE(all.str().find("Mod panel (port-only): Beta moved up: Beta priority=21 (was 10)"),
              std::string::npos)
        << all.str();
    EXPECT_NE(all.str().find("(900x620)"), std::string::npos) << all.str();
    EXPECT_NE(all.str().find("Mod panel (port-only): play"), std::string::npos);
}

}  // namespace launcher_dialogs_test
