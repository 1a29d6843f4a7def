/*
 * Prepares each program number from 0 up to program_count on a fresh WARP device, one test
 * instance per number, and asks the back end whether it is ready.
 */
#include "d3d11_test_support.h"
#include "error_text.h"
#include "shader_programs.h"

namespace tovik::gfx::d3d11::testing_support {
namespace {

// Every built-in program compiles with the platform's compiler and builds
// its shaders and vertex layout; a second prepare is free.
class D3D11Programs : public ::testing::TestWithParam<int> {};

TEST_P(D3D11Programs, CompileAndBuild) {
    auto device = make_test_device(D3D_DRIVER_TYPE_WARP, "D3D11 WARP");
    if (!device) GTEST_SKIP() << "no WARP device";
    const auto program = static_cast<std::uint8_t>(GetParam());
    device->prepare(program);
    device->prepare(program);
    auto& own = dynamic_cast<detail::D3D11Device&>(*device);
    EXPECT_TRUE(own.prepared(program));
    // A program may take its pixel shader from another one, so the owner has to be prepared as
    // well.
    EXPECT_TRUE(own.prepared(program_pixel_owner(program)));
}

// Indexed by program number, so the order must follow the numbering and there must be a name for
// each number below program_count. Entry 3 yields the test name Gui3.
const char* const program_names[] = {
    "ModelLit",
    "ModelShadowBuffer",
    "ModelShadowPass",
    "Gui",
    "Particle",
    "ParticleShatter",
    "ParticleHaze",
    "ParticleCopy",
    "CoronaProbe",
    "CoronaReduce",
    "CoronaElement",
    "ModelSkinned",
    "ModelSkinnedShadowBuffer",
};

INSTANTIATE_TEST_SUITE_P(Each, D3D11Programs, ::testing::Range(0, int{program_count}),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::string(program_names[param.param]) +
                                    std::to_string(param.param);
                         });

}  // namespace
}  // namespace tovik::gfx::d3d11::testing_support
