// The launcher's test switch, set in this process's environment (the
// variable is set and removed here with the POSIX calls).

#include "launcher_disc.h"

#include "error_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace launcher_identity_test {

using tovik::launcher::SupportedDisc;

// The launcher takes the test disc's size and digest from the variable, as
// the play session's disc check does; nothing else of the identity changes.
TEST(LauncherDisc, TheTestSwitchReplacesTheSizeAndDigest) {
    const char* name = tovik::test_disc_identity_variable;
    ::unsetenv(name);
    const SupportedDisc plain = SupportedDisc::supported();
    EXPECT_FALSE(plain.from_test_switch);
    EXPECT_EQ(plain.identity, tovik::supported_disc_identity());
    EXPECT_FALSE(plain.known());

    const std::string digest(64, 'a');
    ::setenv(name, ("1234 " + std::string(64, 'A')).c_str(), 1);
    const SupportedDisc test = SupportedDisc::supported();
    EXPECT_TRUE(test.from_test_switch);
    EXPECT_TRUE(test.known());
    EXPECT_EQ(test.image_size, 1234u);
    EXPECT_EQ(test.identity.image_digest, digest);
    EXPECT_EQ(test.identity.boot_executable, "QRVM_518.30");
    EXPECT_EQ(test.identity.executable_digest, plain.identity.executable_digest);

    ::setenv(name, "1234", 1);
    EXPECT_EQ(tovik::test::error_of([] { (void)SupportedDisc::supported(); }),
              "TOVIK_TEST_DISC_IDENTITY must be a size in bytes and a SHA-256 of 64 hex digits, "
              "separated by one space.");
    ::unsetenv(name);
}

}  // namespace launcher_identity_test
