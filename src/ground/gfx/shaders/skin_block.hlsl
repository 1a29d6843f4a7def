
// Skinning on the GPU: eight (bone, weight) pairs per vertex.
#ifndef VK_LOCATION
#ifdef TOVIK_SPIRV
#define VK_LOCATION(n) [[vk::location(n)]]
#else
#define VK_LOCATION(n)
#endif
#endif

cbuffer Skin : register(b2)
{
    float4 skinColor;
    float4 skinFlags;  // x thermal vision draw
    float4 thermalU;
    float4 thermalV;
    row_major float3x4 bonePositions[128];
    row_major float3x4 boneNormals[128];
};

struct SkinIn
{
    VK_LOCATION(0) float3 position : POSITION0;
    VK_LOCATION(1) float3 normal : NORMAL0;
    VK_LOCATION(2) float2 uv : TEXCOORD0;
    VK_LOCATION(3) uint4 bones0 : BLENDINDICES0;
    VK_LOCATION(4) uint4 bones1 : BLENDINDICES1;
    VK_LOCATION(5) float4 weights0 : BLENDWEIGHT0;
    VK_LOCATION(6) float4 weights1 : BLENDWEIGHT1;
};

struct Skinned
{
    float3 position;
    float3 normal;
    float2 uv;
    float4 color;
};

Skinned skin(SkinIn input)
{
    precise float3 position = float3(0.0, 0.0, 0.0);
    precise float3 normal = float3(0.0, 0.0, 0.0);
    float4 source = float4(input.position, 1.0);
    // Indices past the palette read its last bone rather than memory beyond
    // the buffer.
    [unroll] for (int i = 0; i < 4; ++i)
    {
        uint bone = min(input.bones0[i], 127u);
        precise float3 moved = mul(bonePositions[bone], source);
        precise float3 turned = mul((float3x3)boneNormals[bone], input.normal);
        position += input.weights0[i] * moved;
        normal += input.weights0[i] * turned;
    }
    [unroll] for (int j = 0; j < 4; ++j)
    {
        uint bone = min(input.bones1[j], 127u);
        precise float3 moved = mul(bonePositions[bone], source);
        precise float3 turned = mul((float3x3)boneNormals[bone], input.normal);
        position += input.weights1[j] * moved;
        normal += input.weights1[j] * turned;
    }
    Skinned result;
    result.position = position;
    result.normal = normal;
    // Both looks are worked out and the flag selects one: a branch on the
    // constants alone lets a driver compile the stage again for each draw.
    precise float2 thermal = 0.5 + 0.5 * float2(dot(thermalU.xyz, normal), dot(thermalV.xyz, normal));
    const bool thermalDraw = skinFlags.x > 0.5;
    result.uv = thermalDraw ? thermal : input.uv;
    result.color = thermalDraw ? float4(1.0, 1.0, 1.0, 1.0) : skinColor;
    return result;
}
