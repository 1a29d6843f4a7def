/*
 * Compiles the HLSL of a numbered program, creates its shaders and input layout, and stores them
 * in the device's program table. Work is done on first use: prepare returns early for a finished
 * program, borrows a pixel shader from the program that owns it, and shares input layouts between
 * programs with the same layout number. A program is built in a local and stored as the last step,
 * so a failure on the way leaves its table entry as it was.
 */
#include <d3dcompiler.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "d3d11_internal.h"
#include "shader_programs.h"

namespace tovik::gfx::d3d11::detail {
namespace {

// Optimisation level 3 and strictness.
constexpr UINT compile_flags = D3DCOMPILE_OPTIMIZATION_LEVEL3 | D3DCOMPILE_ENABLE_STRICTNESS;
// Pins the combined value: level 3 is 0x8000 and strictness is 0x0800, which together give 0x8800.
static_assert(compile_flags == 0x8800);

// Compiles one entry point for one target profile. Messages from a successful compile, such as
// warnings, are dropped.
ComPtr<ID3DBlob> compile(const ShaderProgramDesc& desc, const char* entry, const char* target) {
    ComPtr<ID3DBlob> code;
    ComPtr<ID3DBlob> messages;
    const HRESULT result = D3DCompile(desc.source, desc.source_length, desc.source_name, nullptr,
                                      nullptr, entry, target, compile_flags, 0, &code, &messages);
    if (FAILED(result) && messages && messages->GetBufferSize() > 0) {
        const char* text = static_cast<const char*>(messages->GetBufferPointer());
        // The buffer's size can include the closing zero byte, which would otherwise end up inside
        // the exception text.
        std::string message(text, messages->GetBufferSize());
        while (!message.empty() && message.back() == '\0') message.pop_back();
        throw std::runtime_error(desc.failure_prefix + message);
    }
    // A failure gets this far only when the compiler gave no message text.
    check(result, desc.compile_label);
    return code;
}

// ubyte4 maps to a UINT format, so a byte of 255 reaches the shader as the integer 255 and not as
// 1.0. The vertex shader must declare that input as an unsigned integer.
DXGI_FORMAT element_format(VertexFormat format) {
    switch (format) {
        case VertexFormat::float2:
            return DXGI_FORMAT_R32G32_FLOAT;
        case VertexFormat::float3:
            return DXGI_FORMAT_R32G32B32_FLOAT;
        case VertexFormat::float4:
            return DXGI_FORMAT_R32G32B32A32_FLOAT;
        case VertexFormat::ubyte4:
            return DXGI_FORMAT_R8G8B8A8_UINT;
    }
    return DXGI_FORMAT_UNKNOWN;
}

}  // namespace

void D3D11Device::prepare(std::uint8_t number) {
    // The range test comes first because it guards the array index.
    if (number < program_count && programs_[number].prepared) return;
    const ShaderProgramDesc& desc = shader_program(number);
    Program program;
    const std::uint8_t owner = program_pixel_owner(number);
    // The owner is prepared first so its pixel shader exists to be shared. The recursion ends at a
    // program that is its own owner.
    if (owner != number) {
        prepare(owner);
        program.pixel = programs_[owner].pixel;
    }
    ComPtr<ID3DBlob> vertex_code = compile(desc, desc.vertex_entry, "vs_5_0");
    ComPtr<ID3DBlob> geometry_code;
    if (desc.geometry_entry) geometry_code = compile(desc, desc.geometry_entry, "gs_5_0");
    ComPtr<ID3DBlob> pixel_code;
    // A borrowed pixel shader is already set here, so neither this compile nor the creation below
    // runs for it.
    if (!program.pixel) pixel_code = compile(desc, desc.pixel_entry, "ps_5_0");

    check(device_->CreateVertexShader(vertex_code->GetBufferPointer(), vertex_code->GetBufferSize(),
                                      nullptr, &program.vertex),
          desc.vertex_label);
    if (geometry_code) {
        check(device_->CreateGeometryShader(geometry_code->GetBufferPointer(),
                                            geometry_code->GetBufferSize(), nullptr,
                                            &program.geometry),
              desc.geometry_label);
    }
    if (pixel_code) {
        check(device_->CreatePixelShader(pixel_code->GetBufferPointer(),
                                         pixel_code->GetBufferSize(), nullptr, &program.pixel),
              desc.pixel_label);
    }
    const std::uint8_t layout_number = program_vertex_layout(number);
    // Held by reference, so filling it below fills the cache. The layout is checked against the
    // vertex code of the first program that needs it; later programs with the same layout number
    // reuse it and must take matching vertex inputs.
    ComPtr<ID3D11InputLayout>& layout = layouts_[layout_number];
    if (!layout) {
        const VertexLayout& source = vertex_layout(layout_number);
        std::vector<D3D11_INPUT_ELEMENT_DESC> elements;
        for (const VertexElement& element : source.elements) {
            elements.push_back({element.semantic, element.semantic_index,
                                element_format(element.format), 0, element.offset,
                                D3D11_INPUT_PER_VERTEX_DATA, 0});
        }
        ComPtr<ID3D11InputLayout> made;
        check(device_->CreateInputLayout(elements.data(), static_cast<UINT>(elements.size()),
                                         vertex_code->GetBufferPointer(),
                                         vertex_code->GetBufferSize(), &made),
              source.label);
        layout = made;
    }
    program.layout = layout;
    program.prepared = true;
    // Reached only when every step has succeeded. After an exception, prepared is still false and
    // the next call starts this program again.
    programs_[number] = std::move(program);
}

}  // namespace tovik::gfx::d3d11::detail
