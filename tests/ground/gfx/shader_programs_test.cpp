/*
 * Holds two parallel tables, the HLSL shader programs and their SPIR-V builds, to each other and
 * to the vertex and descriptor layouts they are used with. Most tests loop over the program
 * numbers, reflect a stage's words into a ModuleInfo, and compare what the module declares with
 * what the tables or a list of expected values say. A stage whose words pointer is null is absent
 * from its program and has to be skipped before reflection. One test assembles a small SPIR-V
 * module by hand, so that the branch counter another test relies on is itself checked.
 */
#include "shader_programs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <vector>
#include <set>
#include <string>
#include <string_view>

#include "error_text.h"
#include "gfx_device.h"
#include "spirv_programs.h"
#include "spirv_reflection.h"

namespace tovik::gfx {
namespace {

using test::ModuleInfo;
using test::ResourceKind;

// These follow SPIR-V's ExecutionModel numbering, which is why the values are not consecutive.
constexpr std::uint32_t model_vertex = 0;
constexpr std::uint32_t model_geometry = 3;
constexpr std::uint32_t model_fragment = 4;

ModuleInfo reflect(const SpirvStage& stage) {
    return test::reflect_spirv({stage.words, stage.word_count});
}

// Gives the type the vertex shader sees, spelled as reflection spells it. ubyte4 maps to uint4, so
// the bytes have to reach the shader as integers and not as normalised floats.
std::string input_type(VertexFormat format) {
    switch (format) {
        case VertexFormat::float2:
            return "float2";
        case VertexFormat::float3:
            return "float3";
        case VertexFormat::float4:
            return "float4";
        case VertexFormat::ubyte4:
            return "uint4";
    }
    // Keeps the function from running off its end for a value that has no case above.
    return "?";
}

TEST(ShaderPrograms, NumbersOutsideTheTablesFail) {
    // Both sides of each bound are tried: 13 must fail and 12 must pass for programs, 7 must fail
    // and 6 must pass for layouts. Adding a program or a layout means moving these literals, while
    // the loops below follow the counts by themselves.
    EXPECT_EQ(tovik::test::error_of([] { shader_program(13); }), "gfx: no such shader program");
    EXPECT_EQ(tovik::test::error_of([] { program_vertex_layout(13); }), "gfx: no such shader program");
    EXPECT_EQ(tovik::test::error_of([] { vertex_layout(7); }), "gfx: no such vertex layout");
    EXPECT_EQ(tovik::test::error_of([] { spirv_program(13); }), "gfx vulkan: no such shader program");
    EXPECT_NO_THROW(shader_program(12));
    EXPECT_NO_THROW(vertex_layout(6));
}

TEST(ShaderPrograms, VertexLayoutsTileTheirVerticesWithoutGapsOrOverlaps) {
    for (std::uint8_t n = 0; n < vertex_layout_count; ++n) {
        const VertexLayout& layout = vertex_layout(n);
        SCOPED_TRACE(layout.label);
        // First byte not yet covered by an element. If the first element takes 12 bytes, the next
        // one must start at 12: 8 would be an overlap and 16 a gap. The walk also requires the
        // elements to be listed in order of offset.
        std::uint32_t end = 0;
        for (const VertexElement& element : layout.elements) {
            EXPECT_EQ(element.offset, end) << element.semantic << element.semantic_index;
            end = element.offset + vertex_format_size(element.format);
        }
        // Padding after the last element counts as a gap too, since the stride must equal the end
        // of that element.
        EXPECT_EQ(end, layout.stride);
    }
}

TEST(ShaderPrograms, SourcesHoldTheirEntryPointsAndSkinnedSourcesJoinTheBase) {
    for (std::uint8_t n = 0; n < program_count; ++n) {
        const ShaderProgramDesc& program = shader_program(n);
        SCOPED_TRACE(std::to_string(n));
        // Fatal, because strlen and the string_view below would read through the null pointer.
        ASSERT_NE(program.source, nullptr);
        // The stored length leaves out the terminating zero, and a zero byte inside the text would
        // make the two lengths differ.
        EXPECT_EQ(std::strlen(program.source), program.source_length);
        const std::string_view source(program.source, program.source_length);
        for (const char* entry : {program.vertex_entry, program.geometry_entry, program.pixel_entry}) {
            // A null entry name means the program has no such stage.
            if (entry) {
                // The opening parenthesis keeps an entry name from matching where it is just the
                // beginning of a longer name.
                EXPECT_NE(source.find(std::string(entry) + "("), std::string_view::npos) << entry;
            }
        }
        // The geometry entry and its label are either both set or both null.
        EXPECT_EQ(program.geometry_entry == nullptr, program.geometry_label == nullptr);
    }
    // The skinned sources are their base source followed by the skin block
    // and a wrapper, compiled as one text.
    const ShaderProgramDesc& model = shader_program(0);
    const ShaderProgramDesc& skinned = shader_program(11);
    // Fatal, because the next comparison reads model.source_length characters from the skinned
    // source. It is strict, since something must follow the base.
    ASSERT_GT(skinned.source_length, model.source_length);
    EXPECT_EQ(std::string_view(skinned.source, model.source_length),
              std::string_view(model.source, model.source_length));
    const ShaderProgramDesc& shadow = shader_program(1);
    const ShaderProgramDesc& skinned_shadow = shader_program(12);
    EXPECT_EQ(std::string_view(skinned_shadow.source, shadow.source_length),
              std::string_view(shadow.source, shadow.source_length));
    // Past their different bases, both skinned sources must go on with the same text. The first
    // 200 characters are compared, so the programs may differ further on; substr shortens the
    // range by itself if less text is left.
    EXPECT_EQ(std::string_view(skinned.source + model.source_length,
                               skinned.source_length - model.source_length)
                  .substr(0, 200),
              std::string_view(skinned_shadow.source + shadow.source_length,
                               skinned_shadow.source_length - shadow.source_length)
                  .substr(0, 200));
}

TEST(SpirvPrograms, ModulesAreVersion13WithTheirEntryPointsAndStages) {
    for (std::uint8_t n = 0; n < program_count; ++n) {
        SCOPED_TRACE("program " + std::to_string(n));
        const SpirvProgram& spirv = spirv_program(n);
        const ShaderProgramDesc& hlsl = shader_program(n);
        // Ties a SPIR-V stage to the HLSL entry name and the execution model that it has to
        // report.
        struct Stage {
            const SpirvStage& stage;
            const char* hlsl_entry;
            std::uint32_t model;
        };
        for (const Stage& s : {Stage{spirv.vertex, hlsl.vertex_entry, model_vertex},
                               Stage{spirv.geometry, hlsl.geometry_entry, model_geometry},
                               Stage{spirv.pixel, hlsl.pixel_entry, model_fragment}}) {
            // A stage that the HLSL program lacks must be missing from the SPIR-V program as well.
            if (s.hlsl_entry == nullptr) {
                EXPECT_EQ(s.stage.words, nullptr);
                continue;
            }
            ASSERT_NE(s.stage.words, nullptr) << s.hlsl_entry;
            // The entry name is stored twice, in the table and inside the module. Both are held to
            // the HLSL name, this one here and the module's own below.
            EXPECT_STREQ(s.stage.entry, s.hlsl_entry);
            const ModuleInfo info = reflect(s.stage);
            // A SPIR-V version word keeps the major number in bits 16 to 23 and the minor in bits
            // 8 to 15, so 0x00010300 is 1.3.
            EXPECT_EQ(info.version, 0x00010300u);
            EXPECT_EQ(info.entry_points, 1u);
            EXPECT_EQ(info.entry, s.hlsl_entry);
            EXPECT_EQ(info.execution_model, s.model);
        }
    }
}

TEST(SpirvPrograms, NoArithmeticMayBeFusedIntoMultiplyAdds) {
    // The console rounded every product and every sum on its own; a fused
    // multiply-add (from the compiler, or from a driver where NoContraction
    // is missing) changes the truncating byte steps.
    for (std::uint8_t n = 0; n < program_count; ++n) {
        SCOPED_TRACE("program " + std::to_string(n));
        const SpirvProgram& spirv = spirv_program(n);
        for (const SpirvStage* stage : {&spirv.vertex, &spirv.geometry, &spirv.pixel}) {
            if (!stage->words) continue;
            const ModuleInfo info = reflect(*stage);
            // The two counts cover the two ways to a fused result: an instruction already fused in
            // the module, and arithmetic that a driver would still be free to fuse.
            EXPECT_EQ(info.fused_multiply_adds, 0u) << stage->entry;
            EXPECT_EQ(info.contractible_arithmetic, 0u) << stage->entry;
        }
    }
}

// A module of one function whose branch tests `value > 0.5`, the value
// loaded from a variable of `storage` (2 a uniform block, 1 a stage input),
// through a function variable when `through_local`.
std::vector<std::uint32_t> branch_module(std::uint32_t storage, bool through_local) {
    // The SPIR-V header: magic, version 1.3, generator, id bound and schema. Ids used below must
    // stay under the bound of 40; the highest is 21.
    std::vector<std::uint32_t> w{0x07230203u, 0x00010300u, 0, 40, 0};
    // Appends one instruction. Its first word holds the word count, itself included, in the high
    // half and the opcode in the low half, so add(19, {1}) writes 0x00020013 and then 1.
    const auto add = [&w](std::uint32_t opcode, std::initializer_list<std::uint32_t> operands) {
        w.push_back(static_cast<std::uint32_t>(operands.size() + 1) << 16 | opcode);
        w.insert(w.end(), operands);
    };
    add(19, {1});                  // %1 void
    add(33, {2, 1});               // %2 fn void()
    add(22, {3, 32});              // %3 float
    add(20, {4});                  // %4 bool
    add(30, {5, 3});               // %5 struct {float}
    // Both pointer types take the same storage class as the variable %12, since an access chain
    // must stay in the class of its base.
    add(32, {6, storage, 5});      // %6 pointer to the struct
    add(32, {7, storage, 3});      // %7 pointer to its float
    add(21, {8, 32, 1});           // %8 int
    add(43, {8, 9, 0});            // %9 int 0
    add(43, {3, 10, 0x3F000000u});  // %10 float 0.5
    add(32, {11, 7, 3});           // %11 function pointer to float
    add(59, {6, 12, storage});     // %12 the variable
    add(54, {1, 13, 0, 2});        // %13 the function
    add(248, {14});
    // Declared even when through_local is false, so the two shapes differ in just the store and
    // load below. Function variables must stand at the start of the first block.
    add(59, {11, 15, 7});          // %15 a function variable
    add(65, {7, 16, 12, 9});       // %16 &var.member0
    add(61, {3, 17, 16});          // %17 load
    std::uint32_t tested = 17;
    if (through_local) {
        // Sends the value through %15, so the comparison's operand is a load from a local and its
        // origin shows only by following the store.
        add(62, {15, 17});
        add(61, {3, 18, 15});
        tested = 18;
    }
    add(186, {4, 19, tested, 10});  // %19 value > 0.5
    // The merge instruction has to come directly before the conditional branch. Block 21 is both
    // the merge block and the false target, so block 20 merely falls into it.
    add(247, {21, 0});
    add(250, {19, 20, 21});
    add(248, {20});
    add(249, {21});
    add(248, {21});
    add(253, {});
    add(56, {});
    return w;
}

TEST(SpirvReflection, CountsBranchesDecidedByUniformBlockValuesAlone) {
    struct Case {
        const char* name;
        std::uint32_t storage;
        bool through_local;
        // How many branches reflection should report as decided by uniform block values.
        std::size_t decided;
    };
    // The storage class alone should set the result: 2 gives one decided branch and 1 gives none,
    // whether or not a local lies between.
    const Case cases[] = {
        {"a uniform block value", 2, false, 1},
        {"a uniform block value kept in a local first", 2, true, 1},
        {"a stage input", 1, false, 0},
        {"a stage input kept in a local first", 1, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint32_t> words = branch_module(c.storage, c.through_local);
        EXPECT_EQ(test::reflect_spirv(words).constant_decided_branches, c.decided);
    }
}

TEST(SpirvPrograms, NoVertexOrGeometryBranchIsDecidedByConstantsAlone) {
    // lavapipe folds the constant-buffer values a branch tests into the
    // stage and compiles it again whenever a draw's values change, keeping
    // every copy: a level's memory grew by megabytes a frame. Those stages
    // select between values instead. (The pixel stages keep their
    // branches: lavapipe compiles each of them once a level.)
    for (std::uint8_t n = 0; n < program_count; ++n) {
        SCOPED_TRACE("program " + std::to_string(n));
        const SpirvProgram& spirv = spirv_program(n);
        for (const SpirvStage* stage : {&spirv.vertex, &spirv.geometry}) {
            if (!stage->words) continue;
            EXPECT_EQ(reflect(*stage).constant_decided_branches, 0u) << stage->entry;
        }
    }
}

TEST(SpirvPrograms, ProgramsThatShareAStagePointAtTheSameWords) {
    struct Case {
        std::uint8_t a, b;
        // Selects which stage the two programs have in common.
        bool vertex;  // else pixel
    };
    // For example, 4 and 7 share a vertex stage, while 4 and 5 share a pixel stage. The skinned
    // programs 11 and 12 share the pixel stages of their bases 0 and 1.
    const Case cases[] = {{4, 7, true}, {4, 5, false}, {8, 9, true}, {8, 10, true},
                          {0, 11, false}, {1, 12, false}};
    for (const Case& c : cases) {
        const SpirvProgram& a = spirv_program(c.a);
        const SpirvProgram& b = spirv_program(c.b);
        // Compares addresses, not contents, so two identical copies of a module would fail.
        EXPECT_EQ(c.vertex ? a.vertex.words : a.pixel.words, c.vertex ? b.vertex.words : b.pixel.words)
            << int(c.a) << " and " << int(c.b);
    }
}

TEST(SpirvPrograms, VertexInputsMatchTheTableAndTheProgramsVertexLayout) {
    for (std::uint8_t n = 0; n < program_count; ++n) {
        SCOPED_TRACE("program " + std::to_string(n));
        const SpirvProgram& spirv = spirv_program(n);
        const VertexLayout& layout = vertex_layout(program_vertex_layout(n));
        const ModuleInfo info = reflect(spirv.vertex);
        // Shader input types by location, worked out from the input table and the vertex layout
        // without looking at the module.
        std::map<std::uint32_t, std::string> expected;
        for (const SpirvInput& input : spirv.inputs) {
            const VertexElement* match = nullptr;
            for (const VertexElement& element : layout.elements) {
                // The string_view makes this a comparison of text rather than of pointers.
                if (std::string_view(element.semantic) == input.semantic &&
                    element.semantic_index == input.semantic_index) {
                    match = &element;
                }
            }
            // Fatal, because match is dereferenced right after.
            ASSERT_NE(match, nullptr) << "the vertex layout has no " << input.semantic
                                      << input.semantic_index;
            expected[input.location] = input_type(match->format);
        }
        // Comparing whole maps catches an input that is missing on either side as well as a wrong
        // type. Layout elements that no input names are allowed.
        EXPECT_EQ(info.inputs, expected);
    }
}

TEST(SpirvPrograms, StageInterfacesMatchBetweenStages) {
    for (std::uint8_t n = 0; n < program_count; ++n) {
        SCOPED_TRACE("program " + std::to_string(n));
        const SpirvProgram& spirv = spirv_program(n);
        const ModuleInfo vertex = reflect(spirv.vertex);
        // Outputs of the stage that comes before the one being checked. It starts with the vertex
        // stage and moves on to the geometry stage if there is one.
        std::map<std::uint32_t, std::string> feeding = vertex.outputs;
        if (spirv.geometry.words) {
            const ModuleInfo geometry = reflect(spirv.geometry);
            for (const auto& [location, type] : geometry.inputs) {
                ASSERT_TRUE(feeding.count(location)) << "geometry input " << location;
                // A geometry shader sees one element per vertex of its triangle, so a vertex
                // output of float4 must be declared as float4[3].
                EXPECT_EQ(type, feeding[location] + "[3]") << "geometry input " << location;
            }
            // With a geometry stage present, the pixel stage no longer receives the vertex outputs
            // directly.
            feeding = geometry.outputs;
        }
        const ModuleInfo pixel = reflect(spirv.pixel);
        // Without this, a pixel stage with no inputs would pass by leaving the loop below nothing
        // to check.
        EXPECT_FALSE(pixel.inputs.empty());
        for (const auto& [location, type] : pixel.inputs) {
            ASSERT_TRUE(feeding.count(location)) << "pixel input " << location;
            // The check runs from inputs to outputs, so an output that the next stage ignores is
            // accepted.
            EXPECT_EQ(type, feeding[location]) << "pixel input " << location;
        }
    }
}

TEST(SpirvPrograms, ResourcesUseTheSharedDescriptorSetLayout) {
    // The slots each source declares, as bindings: b<n> -> n, t<n> -> 16 + n,
    // s<n> -> 32 + n.
    struct Case {
        std::uint8_t program;
        // Upper and lower limits on the bindings used by the program's stages taken together.
        // Program 1, for instance, may use 0, 1, 16, 17, 18, 32 and 33 but must use 1, 16 and 32.
        std::set<std::uint32_t> allowed;
        std::set<std::uint32_t> required;
    };
    const Case cases[] = {
        {0, {0, 16, 32}, {0, 16, 32}},
        {1, {0, 1, 16, 17, 18, 32, 33}, {1, 16, 32}},
        {2, {0, 1, 16, 17, 18, 32, 33}, {0, 1, 17, 18, 33}},
        {3, {16, 32}, {16, 32}},
        {4, {16, 17, 18, 32}, {16, 32}},
        {5, {16, 17, 18, 32}, {16, 32}},
        {6, {16, 17, 18, 32}, {16, 17, 18, 32}},
        {7, {16, 17, 18, 32}, {16, 32}},
        {8, {16, 17, 32}, {}},
        {9, {16, 17, 32}, {16, 32}},
        {10, {16, 17, 32}, {16, 17, 32}},
        {11, {0, 2, 16, 32}, {0, 2, 16, 32}},
        {12, {0, 1, 2, 16, 17, 18, 32, 33}, {1, 2, 16, 32}},
    };
    const auto layout = descriptor_bindings();
    for (const Case& c : cases) {
        SCOPED_TRACE("program " + std::to_string(c.program));
        const SpirvProgram& spirv = spirv_program(c.program);
        // Gathered over the stages, so a required binding may be used by whichever stage needs it.
        std::set<std::uint32_t> used;
        struct Stage {
            const SpirvStage& stage;
            std::uint8_t flag;
        };
        for (const Stage& s : {Stage{spirv.vertex, shader_stage_vertex},
                               Stage{spirv.geometry, shader_stage_geometry},
                               Stage{spirv.pixel, shader_stage_pixel}}) {
            if (!s.stage.words) continue;
            for (const auto& [binding, resource] : reflect(s.stage).resources) {
                used.insert(binding);
                EXPECT_EQ(resource.set, 0u) << binding;
                const DescriptorBinding* entry = nullptr;
                for (const DescriptorBinding& d : layout) {
                    if (d.binding == binding) entry = &d;
                }
                ASSERT_NE(entry, nullptr) << "binding " << binding << " is not in the layout";
                // Vulkan lets a stage reach a binding only if the layout names that stage, so a
                // matching number is not enough.
                EXPECT_TRUE(entry->stages & s.flag) << "binding " << binding << " in stage " << int(s.flag);
                // Translates the layout's kind into the reflection's kind; a kind that is neither
                // buffer nor image is taken to be a sampler.
                const ResourceKind kind = entry->kind == DescriptorKind::uniform_buffer ? ResourceKind::uniform_buffer
                                          : entry->kind == DescriptorKind::sampled_image ? ResourceKind::sampled_image
                                                                                         : ResourceKind::sampler;
                EXPECT_EQ(resource.kind, kind) << "binding " << binding;
            }
        }
        for (std::uint32_t binding : used) EXPECT_TRUE(c.allowed.count(binding)) << binding;
        for (std::uint32_t binding : c.required) EXPECT_TRUE(used.count(binding)) << binding;
    }
}

TEST(SpirvPrograms, ShadowPassReadsAnArrayOfBuffersAndAPlainProjector) {
    const ModuleInfo pixel = reflect(spirv_program(2).pixel);
    // Fatal checks, because at() below would throw for a missing binding.
    ASSERT_TRUE(pixel.resources.count(17));
    ASSERT_TRUE(pixel.resources.count(18));
    EXPECT_TRUE(pixel.resources.at(17).arrayed);
    EXPECT_FALSE(pixel.resources.at(18).arrayed);
}

TEST(SpirvPrograms, ConstantBufferLayoutsMatchTheRecordsRenderersFill) {
    struct Case {
        std::uint8_t program;
        bool vertex;  // else pixel
        std::uint32_t binding;
        // Byte offsets of the block's members in order. Comparing the full list also fixes the
        // number of members.
        std::vector<std::uint32_t> offsets;
        // Strides of the array members in order. In the skin block, 128 rows of 48 bytes from
        // offset 64 end at 64 + 6144 = 6208, where the second array begins.
        std::vector<std::uint32_t> array_strides;
    };
    const Case cases[] = {
        // Scene of the model source: mvp, options, eye, up, alphaTest,
        // uvOffset, fogColour, fogTerms.
        {0, true, 0, {0, 64, 80, 96, 112, 128, 144, 160}, {}},
        {0, false, 0, {0, 64, 80, 96, 112, 128, 144, 160}, {}},
        // Shadow: clip, scale, offset, facing, params.
        {2, false, 1, {0, 64, 80, 96, 112}, {}},
        {1, true, 1, {0, 64, 80, 96, 112}, {}},
        // Skin: colour, flags, thermal rows, then 128 bone rows of 48 bytes
        // each for positions and for normals (12,352 bytes in all).
        {11, true, 2, {0, 16, 32, 48, 64, 6208}, {48, 48}},
        {12, true, 2, {0, 16, 32, 48, 64, 6208}, {48, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("program " + std::to_string(c.program) + " binding " + std::to_string(c.binding));
        const SpirvProgram& spirv = spirv_program(c.program);
        const ModuleInfo info = reflect(c.vertex ? spirv.vertex : spirv.pixel);
        ASSERT_TRUE(info.resources.count(c.binding));
        EXPECT_EQ(info.resources.at(c.binding).offsets, c.offsets);
        EXPECT_EQ(info.resources.at(c.binding).array_strides, c.array_strides);
    }
}

}  // namespace
}  // namespace tovik::gfx
