// The level frame's particle draw: the PAR.HOG member of a particle
// definition's texture name.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "error_text.h"
#include "level_particle_draw.h"

namespace level_particle_draw_test {
namespace {

using tovik::play::par_texture_member;

TEST(LevelParticleDraw, ADefinitionsTextureIsTheUpperCaseMemberOfParHog) {
    const std::set<std::string> members{"SMOKE.TDX", "SPARK.TDX"};
    struct Case {
        const char* name;
        const char* member;  // empty: refused
        const char* error;
    };
    const Case cases[] = {
        {"Smoke.tdx", "SMOKE.TDX", ""},
        {"SPARK.TDX", "SPARK.TDX", ""},
        {"fire.tdx", "", "00380a40: particle texture FIRE.TDX is not in PAR.HOG"},
        // A name that differs only past the stem is another member.
        {"Smoke.tdx2", "", "00380a40: particle texture SMOKE.TDX2 is not in PAR.HOG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string member;
        EXPECT_EQ(tovik::test::error_of([&] { member = par_texture_member(c.name, members); }),
                  c.error);
        EXPECT_EQ(member, c.member);
    }
}

}  // namespace
}  // namespace level_particle_draw_test
