// Particles, shatter pieces, heat haze and the screen copy, with the
// console's alpha cut-off and its two-sprite haze arithmetic.
#ifdef TOVIK_SPIRV
#define VK_LOCATION(n) [[vk::location(n)]]
#else
#define VK_LOCATION(n)
#endif

Texture2D image : register(t0);
Texture2D screenCopy : register(t1);
Texture2D frameCopy : register(t2);
SamplerState imageSampler : register(s0);

struct ParticleIn
{
    VK_LOCATION(0) float3 position : POSITION0;
    VK_LOCATION(1) float2 uv : TEXCOORD0;
    VK_LOCATION(2) float4 color : COLOR0;
};

struct ShatterIn
{
    VK_LOCATION(0) float4 position : POSITION0;
    VK_LOCATION(1) float2 uv : TEXCOORD0;
    VK_LOCATION(2) float4 color : COLOR0;
};

struct ParticleOut
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
};

struct HazeIn
{
    VK_LOCATION(0) float3 position : POSITION0;
    VK_LOCATION(1) float2 uv : TEXCOORD0;
    VK_LOCATION(2) float2 st : TEXCOORD1;
    VK_LOCATION(3) float4 color : COLOR0;
};

struct HazeOut
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float2 st : TEXCOORD1;
    float4 color : COLOR0;
};

struct HazeTargets
{
    float4 colour : SV_Target0;
    float frameAlpha : SV_Target1;
};

ParticleOut vs_main(ParticleIn input)
{
    ParticleOut output;
    output.position = float4(input.position, 1.0);
    output.uv = input.uv;
    output.color = input.color;
    return output;
}

ParticleOut vs_clip(ShatterIn input)
{
    ParticleOut output;
    output.position = input.position;
    output.uv = input.uv;
    output.color = input.color;
    return output;
}

HazeOut vs_haze(HazeIn input)
{
    HazeOut output;
    output.position = float4(input.position, 1.0);
    output.uv = input.uv;
    output.st = input.st;
    output.color = input.color;
    return output;
}

// Every value below is `precise`: the console computed each product and sum
// on its own, so no compiler or driver may fuse them into multiply-adds.
float4 ps_main(ParticleOut input) : SV_Target
{
    float4 texel = image.Sample(imageSampler, input.uv);
    precise float cover = texel.a * 255.0 * input.color.a;
    if (cover < 2.0)
        discard;
    precise float4 result = saturate(texel * input.color);
    return result;
}

HazeTargets ps_haze(HazeOut input)
{
    precise float ad = min(floor(image.Sample(imageSampler, input.uv).a * 255.0 / 2.0 * input.color.a), 255.0);
    precise float frameAlpha = ad / 255.0;
    float4 fx = screenCopy.Sample(imageSampler, input.st);
    // The target's pixel under this sprite, copied before the sprite.
    precise float3 cd = round(frameCopy.Load(int3(int2(input.position.xy), 0)).rgb * 255.0);
    precise float cover = fx.a * 128.0 * input.color.a;
    precise float4 colour = float4(cd / 255.0, 0.0);
    if (cover >= 1.0)
    {
        precise float3 cs = min(floor(fx.rgb * 255.0 * input.color.rgb + 1.0 / 512.0), 255.0);
        colour = float4(clamp(floor((cs - cd) * ad / 128.0) + cd, 0.0, 255.0) / 255.0, 0.0);
    }
    HazeTargets output;
    output.colour = colour;
    output.frameAlpha = frameAlpha;
    return output;
}

float4 ps_copy(ParticleOut input) : SV_Target
{
    return float4(image.Sample(imageSampler, input.uv).rgb, 1.0);
}
