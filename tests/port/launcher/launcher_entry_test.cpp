#include "launcher_entry.h"

#include <gtest/gtest.h>

#include <vector>

namespace launcher_entry_test {

TEST(LauncherEntry, ShippedExecutableIsTheStemInAnyLetterCase) {
    struct Case {
        const char* path;
        bool shipped;
    };
    const Case cases[] = {
        {"TOVIKBRENTH.exe", true},
        {"TovikBrenth", true},
        {"/opt/game/tovikbrenth.EXE", true},
        {"/opt/game/TovikBrenth.old.exe", false},
        {"tovik_play", false},
        {"TovikBrenthX.exe", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tovik::launcher::is_shipped_executable_name(c.path), c.shipped) << c.path;
    }
}

TEST(LauncherEntry, LauncherCommandLineIsNoArgumentsOrAnExactFirstArgument) {
    struct Case {
        std::vector<const wchar_t*> argv;
        bool launcher;
    };
    const Case cases[] = {
        {{}, true},
        {{L"prog"}, true},
        {{L"prog", L"--launch"}, true},
        {{L"prog", L"--derive-data", L"x"}, true},
        {{L"prog", L"--Launch"}, false},
        {{L"prog", L"--DERIVE-DATA"}, false},
        {{L"prog", L"--frames", L"--launch"}, false},
        {{L"prog", L"--launch-now"}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tovik::launcher::wants_launcher(static_cast<int>(c.argv.size()), c.argv.data()),
                  c.launcher)
            << c.argv.size();
    }
}

}  // namespace launcher_entry_test
