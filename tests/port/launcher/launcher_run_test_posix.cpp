// The launcher end to end as a child process, in a fixture install folder
// (config/disc_us.json beside local/), on the derived-data tests' xorriso
// image accepted as the child's test disc, with a stub play session.

#include "launcher_disc.h"
#include "launcher_report.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "tovik_test_paths.h"

namespace launcher_run_test {

namespace fs = std::filesystem;

// The folder comes from the build as a macro; disc.iso and graph.elf in it are handed to the child
// through its environment.
const fs::path fixtures = TOVIK_DERIVED_FIXTURES;

// What one finished child left behind. A code of -1 stands for a run that gave no exit code, which
// no expectation here matches. The two helpers search standard output; standard error is compared
// directly by the tests.
struct ChildRun {
    int code = -1;
    std::string out;
    std::string err;

    // Steps on by one character after a hit, so overlapping hits count too: "aa" is found twice in
    // "aaa".
    std::size_t count(const std::string& text) const {
        std::size_t n = 0;
        for (std::size_t at = out.find(text); at != std::string::npos;
             at = out.find(text, at + 1)) {
            ++n;
        }
        return n;
    }
    bool has(const std::string& text) const { return out.find(text) != std::string::npos; }
};

// Makes one shell word of any text. Nothing is special between single quotes except the quote
// itself, which is written by closing, adding an escaped quote and opening again: it's becomes
// 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string result = "'";
    for (const char c : text) {
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

// A file that does not exist reads as an empty string, not as an error. Binary mode keeps the
// bytes as written, which the comparisons of whole files and messages need.
std::string read_text(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

// A game folder inside a temporary folder. What a run writes under local/ stays for the next run
// on the same object, so the order of runs within a test matters. dir must be declared before
// folder, whose initializer uses it.
struct Install {
    tovik::test::TempDir dir;
    fs::path folder = dir.path() / "game";

    // The launcher knows an install folder by this file being there; an empty JSON object is
    // enough for these runs. local/ is not made here, so a test that writes into it first has to
    // create it.
    Install() {
        fs::create_directories(folder / "config");
        std::ofstream(folder / "config" / "disc_us.json") << "{}\n";
    }

    // Builds one shell line: change to the game folder, set the variables for the child alone,
    // then start it. environment goes in unquoted so that it can hold several assignments, as in
    // "TOVIK_TEST_PLAY_EXIT=7 TOVIK_TEST_PLAY_REPORTS=1"; a value with spaces would need its own
    // quoting. HOME points into the temporary folder, away from the user's own.
    ChildRun run(const std::vector<std::string>& args, const std::string& environment = "",
                 bool console = true) const {
        std::string command = "cd " + quoted(folder.string()) +
                              " && TOVIK_TEST_DISC=" + quoted((fixtures / "disc.iso").string()) +
                              " TOVIK_TEST_BOOT=" + quoted((fixtures / "graph.elf").string()) +
                              " HOME=" + quoted(dir.path().string()) + " " + environment + " " +
                              quoted(TOVIK_LAUNCHER_CHILD);
        for (const std::string& arg : args) {
            command += " " + quoted(arg);
        }
        if (console) {
            // The output files lie beside the game folder, not in it, and are emptied by each run
            // that has a console. With /dev/null as its input the child cannot wait for the
            // terminal.
            command += " >" + quoted((dir.path() / "out.txt").string()) + " 2>" +
                       quoted((dir.path() / "err.txt").string()) + " </dev/null";
        } else {
            command += " >&- 2>&- </dev/null";  // started without anywhere to write
        }
        ChildRun result;
        const int status = std::system(command.c_str());
        // std::system gives a wait status, not an exit code. The shell ends with the code of its
        // last command, the child, and WEXITSTATUS takes that out.
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // A run without a console writes neither file, so these reads give empty text on a fresh
        // Install and an earlier run's text otherwise. Such a run is judged by its log file
        // instead.
        result.out = read_text(dir.path() / "out.txt");
        result.err = read_text(dir.path() / "err.txt");
        return result;
    }
};

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave just the helper. It ends in an open if statement, which the caller's semicolon closes, so
// use it as a statement of its own.
#define TOVIK_NEED_DISC()                   \
    if (!fs::exists(fixtures / "disc.iso")) \
    GTEST_SKIP() << "the xorriso test disc was not built (xorriso or mipsel binutils missing)"

// The runs share one Install on purpose: the first writes iso= and iso_verified=, and the later
// ones name no image and live on those keys.
TEST(LauncherRun, AGoodImageComposes98ArgumentsAndASecondStartSkipsTheHash) {
    TOVIK_NEED_DISC();
    Install install;
    const std::string image = (fixtures / "disc.iso").string();
    const ChildRun first = install.run({"--no-dialogs", "--iso", image});
    // Stops the test, since the runs below need the settings this one writes.
    ASSERT_EQ(first.code, 0) << first.out << first.err;
    // The launcher prints the resolved folder, so the expected path is resolved too; the temporary
    // folder may be reached through a symbolic link.
    EXPECT_TRUE(first.has("Launcher (port-only, checkpoint 132win8): install folder " +
                          fs::weakly_canonical(install.folder).string() + "\n"))
        << first.out;
    EXPECT_TRUE(first.has("Launcher (port-only): disc image from --iso: " + image + "\n"));
    EXPECT_TRUE(first.has("(SHA-256 of the whole image)...\n"));
    EXPECT_TRUE(first.has(
        "Launcher (port-only): derived the motion graphs and tunings into local/derived"));
    EXPECT_TRUE(
        first.has("Launcher (port-only): iso=" + image + " written to local/port_settings.txt\n"));
    EXPECT_TRUE(first.has("Launcher (port-only): iso_verified="));
    EXPECT_TRUE(first.has(
        "Launcher (port-only): starting the front end and play session (98 arguments)\n"));
    // 98 arguments and the program name in front make 99 strings; the closing null pointer is
    // reported on its own line.
    EXPECT_TRUE(first.has("play_entry: 99 strings\n"));
    EXPECT_TRUE(first.has("play_entry null end: yes\n"));
    EXPECT_TRUE(first.has("play_entry arg: --audio-out\n"));
    // Three lines in one search, so the part, --tex and its texture must follow each other
    // directly.
    EXPECT_TRUE(
        first.has("play_entry arg: 1BOOT_COM_B01-0.SKM\nplay_entry arg: --tex\nplay_entry arg: "
                  "_BOOT_COM_ZIPP0.TDX\n"));
    EXPECT_TRUE(first.has("Launcher (port-only): session ended (exit 0)\n"));
    const std::string settings = read_text(install.folder / "local" / "port_settings.txt");
    EXPECT_NE(settings.find("iso=" + image), std::string::npos) << settings;

    // The same image again, now from the settings: no hash, no settings write.
    const ChildRun second = install.run({"--no-dialogs", "--hidden"});
    ASSERT_EQ(second.code, 0) << second.out << second.err;
    EXPECT_TRUE(
        second.has("Launcher (port-only): disc image from the iso= setting: " + image + "\n"));
    EXPECT_TRUE(
        second.has(" was verified before (the same path, size and write time; iso_verified=); "
                   "not hashed again (--verify-iso hashes it)\n"))
        << second.out;
    EXPECT_FALSE(second.has("SHA-256 of the whole image"));
    EXPECT_FALSE(second.has("written to"));
    EXPECT_FALSE(second.has("searching"));
    // "--hidden" is passed on in the place of "--audio-out".
    EXPECT_TRUE(second.has("(98 arguments)"));
    EXPECT_TRUE(second.has("play_entry arg: --hidden\n"));
    EXPECT_FALSE(second.has("play_entry arg: --audio-out\n"));
    // Compared with the text kept from the first run: a start that skips the hash leaves the file
    // the same byte for byte.
    EXPECT_EQ(read_text(install.folder / "local" / "port_settings.txt"), settings);

    // The image still comes from the settings; the option forces the hash although iso_verified=
    // would allow skipping it.
    const ChildRun verify = install.run({"--no-dialogs", "--verify-iso"});
    EXPECT_EQ(verify.code, 0);
    EXPECT_TRUE(verify.has("SHA-256 of the whole image"));

    // A failing session reports once: by the launcher, or by the session.
    const ChildRun failing = install.run({"--no-dialogs"}, "TOVIK_TEST_PLAY_EXIT=7");
    // The session's exit code becomes the launcher's own.
    EXPECT_EQ(failing.code, 7);
    EXPECT_EQ(failing.err, "Launcher (port-only): error: The game stopped with exit code 7. " +
                               tovik::launcher::log_hint() + "\n");
    const ChildRun reported =
        install.run({"--no-dialogs"}, "TOVIK_TEST_PLAY_EXIT=7 TOVIK_TEST_PLAY_REPORTS=1");
    EXPECT_EQ(reported.code, 7);
    // Equality on all of standard error shows that the session's report takes the place of the
    // exit code line and does not join it.
    EXPECT_EQ(reported.err,
              "Launcher (port-only): error: The game stopped with an error:\n\nthe stub "
              "failed\n\n" +
                  tovik::launcher::log_hint() + "\n");
}

TEST(LauncherRun, DeriveDataUnderLocalAndBesideIt) {
    TOVIK_NEED_DISC();
    Install install;
    const std::string image = (fixtures / "disc.iso").string();
    const ChildRun inside =
        install.run({"--derive-data", "local/d", "--iso", image, "--no-dialogs"});
    ASSERT_EQ(inside.code, 0) << inside.out << inside.err;
    // One line for each of the four files named below; the count would also catch a fifth.
    EXPECT_EQ(inside.count("Derived (port-only): "), 4u) << inside.out;
    for (const char* name :
         {"graph.manifest", "female.manifest", "actor.tuning", "navigation.tuning"}) {
        EXPECT_TRUE(inside.has("Derived (port-only): local/d/" + std::string(name) + " ")) << name;
    }
    EXPECT_FALSE(inside.has("play_entry"));
    // Deriving is a job of its own: the --iso given for it is not kept for later starts.
    EXPECT_FALSE(fs::exists(install.folder / "local" / "port_settings.txt"));

    // The path begins with local/ as text but leads to d beside it, so a check of the prefix alone
    // would let it through.
    const ChildRun beside =
        install.run({"--derive-data", "local/../d", "--iso", image, "--no-dialogs"});
    EXPECT_EQ(beside.code, 1);
    EXPECT_EQ(beside.err,
              "Launcher (port-only): error: --derive-data must name a folder under local/\n");
    const ChildRun no_iso = install.run({"--derive-data", "local/d", "--no-dialogs"});
    EXPECT_EQ(no_iso.code, 1);
    EXPECT_EQ(no_iso.err, "Launcher (port-only): error: --derive-data needs --iso\n");
}

// The codes tell the causes apart: 5 for no usable disc image, 2 for the arguments, 4 for the
// settings file, and 1 for the failed card command.
TEST(LauncherRun, ExitCodesOfTheRefusals) {
    TOVIK_NEED_DISC();
    Install install;
    // Needed for the settings file written further down, as an output stream does not create
    // folders.
    fs::create_directories(install.folder / "local");
    // A refused --iso: exit 5, never the search.
    std::ofstream(install.dir.path() / "small.iso") << "not a disc";
    const ChildRun refused =
        install.run({"--no-dialogs", "--iso", (install.dir.path() / "small.iso").string()});
    EXPECT_EQ(refused.code, 5);
    const std::string why = (install.dir.path() / "small.iso").string() +
                            " is not an ISO 9660 disc image: make a 1:1 image of your own disc "
                            "with 2048-byte sectors (research/REQUIRED_DISC.md).";
    EXPECT_EQ(refused.err, "Launcher (port-only): error: " + why + "\n");
    // Said once: the error is not repeated as a rejection on standard output.
    EXPECT_EQ(refused.out.find(why), std::string::npos) << refused.out;
    EXPECT_FALSE(refused.has("searching"));

    // No image anywhere, no search, no dialog.
    const ChildRun none = install.run({"--no-dialogs", "--no-search"});
    EXPECT_EQ(none.code, 5);
    EXPECT_EQ(
        none.err,
        "Launcher (port-only): error: No disc image of Zolvan Kreesh: The Tovik Brenth (USA) was "
        "found. Put your own .iso in the game folder, or start once with --iso <file>, or set "
        "iso=<file> in local/port_settings.txt (docs/playing.md, \"First run\").\n");

    // Arguments: exit 2.
    const ChildRun arguments = install.run({"--no-dialogs", "--iso"});
    // --iso comes last and so has no value; the launcher's prefix stands before the parser's own
    // message.
    EXPECT_EQ(arguments.code, 2);
    EXPECT_EQ(arguments.err,
              "Launcher (port-only): error: Launcher arguments: --iso needs a value\n");

    // A malformed settings file: exit 4 with the reader's message.
    std::ofstream(install.folder / "local" / "port_settings.txt") << "vsync=2\n";
    const ChildRun settings = install.run({"--no-dialogs"});
    EXPECT_EQ(settings.code, 4);
    EXPECT_EQ(settings.err,
              "Launcher (port-only): error: port settings: vsync takes 0 or 1, not '2'\n");
    // The malformed line would otherwise still be there for the card run below.
    fs::remove(install.folder / "local" / "port_settings.txt");

    // A card import runs the card command and starts nothing.
    const ChildRun card = install.run({"--no-dialogs", "--card-import", "missing.vq3"});
    EXPECT_EQ(card.code, 1);
    // Checks the prefix and not the rest, which is the card code's own reason for the missing
    // file.
    EXPECT_NE(card.err.find("Launcher (port-only): error: Memory card: "), std::string::npos)
        << card.err;
    EXPECT_FALSE(card.has("disc image"));
    EXPECT_FALSE(card.has("play_entry"));
}

// Needs no test disc, because the run is meant to fail for want of an image. That failure gives
// the log both a first line and an error to look for.
TEST(LauncherRun, WithoutAConsoleEverythingGoesToTheLogFileAnew) {
    Install install;
    fs::create_directories(install.folder / "local");
    std::ofstream(install.folder / "local" / "tovik_brenth.log") << "an older run\n";
    const ChildRun run = install.run({"--no-dialogs", "--no-search"}, "", false);
    EXPECT_EQ(run.code, 5);
    const std::string log = read_text(install.folder / "local" / "tovik_brenth.log");
    // rfind with position 0 can match at the very start alone, so this is a prefix test: the new
    // run's first line opens the file, and the older text was not appended to.
    EXPECT_EQ(log.rfind("Launcher (port-only, checkpoint 132win8): install folder ", 0), 0u) << log;
    EXPECT_NE(log.find("\nLauncher (port-only): error: No disc image of Zolvan Kreesh"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("an older run"), std::string::npos);
}

// Also runs without the test disc, as none of these starts gets as far as an image.
TEST(LauncherRun, NoInstallFolderAndAReadOnlyOne) {
    Install install;
    fs::remove_all(install.folder / "config");
    const ChildRun missing = install.run({"--no-dialogs"});
    EXPECT_EQ(missing.code, 1);
    // The message names both places that were searched: the folder of the child program and the
    // folder it was started in.
    const fs::path child = TOVIK_LAUNCHER_CHILD;
    EXPECT_EQ(missing.err,
              "Launcher (port-only): error: This is no install folder: "
              "config/disc_us.json is neither in " +
                  child.parent_path().string() + " nor in " +
                  fs::weakly_canonical(install.folder).string() + ". Start " +
                  child.filename().string() +
                  " from the unpacked game folder (docs/playing.md, \"Installing\").\n");
    // The help needs no install folder, and starts nothing.
    const ChildRun help = install.run({"--no-dialogs", "--iso", "x.iso", "--help"});
    EXPECT_EQ(help.code, 0) << help.err;
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("TovikBrenth, the PC port of Zolvan Kreesh", 0), 0u) << help.out;
    EXPECT_TRUE(help.has("  cross: Space\n")) << help.out;
    EXPECT_FALSE(help.has("play_entry"));
    // --help-all asks the play session for its whole option list, with no
    // install folder either, and hands it nothing else.
    const ChildRun all = install.run({"--no-dialogs", "--iso", "x.iso", "--help-all"});
    EXPECT_EQ(all.code, 0) << all.err;
    EXPECT_EQ(all.err, "");
    // The whole output is compared. Two strings are the program name and --help-all, so
    // --no-dialogs, --iso and x.iso were all dropped.
    EXPECT_EQ(all.out, "play_entry: 2 strings\nplay_entry arg: --help-all\nplay_entry null end: yes\n");
    if (::geteuid() == 0) {
        return;  // root writes into a read-only folder
    }
    // A fresh Install with its config file, so that the missing write permission is the one thing
    // wrong with it.
    Install read_only;
    fs::permissions(read_only.folder, fs::perms::owner_write, fs::perm_options::remove);
    const ChildRun denied = read_only.run({"--no-dialogs"});
    // Given back before the checks, because entries of a folder without write permission cannot be
    // removed afterwards.
    fs::permissions(read_only.folder, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(denied.code, 3);
    EXPECT_NE(
        denied.err.find(" is not writable (the settings, the memory card and the derived data"),
        std::string::npos);
}

}  // namespace launcher_run_test
