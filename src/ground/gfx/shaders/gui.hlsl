// GUI quads in the console's 320 x 224 screen units.
#ifdef TOVIK_SPIRV
#define VK_LOCATION(n) [[vk::location(n)]]
#else
#define VK_LOCATION(n)
#endif

Texture2D image : register(t0);
SamplerState imageSampler : register(s0);

struct VSIn
{
    VK_LOCATION(0) float2 position : POSITION0;
    VK_LOCATION(1) float2 uv : TEXCOORD0;
    VK_LOCATION(2) float4 color : COLOR0;
    VK_LOCATION(3) float2 depth : TEXCOORD1;
};

struct VSOut
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
};

VSOut vs_main(VSIn input)
{
    precise float4 position = float4(input.position.x / 320.0, input.position.y / 224.0, input.depth.x, input.depth.y);
    VSOut output;
    output.position = position;
    output.uv = input.uv;
    output.color = input.color;
    return output;
}

float4 ps_main(VSOut input) : SV_Target
{
    precise float4 result = saturate(image.Sample(imageSampler, input.uv) * input.color);
    return result;
}
