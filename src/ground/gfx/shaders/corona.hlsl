// Coronas: a visibility probe, the console's truncating 32 x 32 reduction of
// the probe, and the corona element scaled by the reduced visibility.
#ifdef TOVIK_SPIRV
#define VK_LOCATION(n) [[vk::location(n)]]
#else
#define VK_LOCATION(n)
#endif

Texture2D image : register(t0);
Texture2D<float> visibility : register(t1);
SamplerState imageSampler : register(s0);

struct CoronaIn
{
    VK_LOCATION(0) float4 position : POSITION0;
    VK_LOCATION(1) float2 uv : TEXCOORD0;
    VK_LOCATION(2) float4 color : COLOR0;
    VK_LOCATION(3) float4 params : TEXCOORD1;
};

struct CoronaOut
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
    float4 params : TEXCOORD1;
};

CoronaOut vs_main(CoronaIn input)
{
    CoronaOut output;
    output.position = input.position;
    output.uv = input.uv;
    output.color = input.color;
    output.params = input.params;
    return output;
}

float ps_probe(CoronaOut input) : SV_Target
{
    return input.color.a;
}

// Every value below is `precise`: the console computed each product and sum
// on its own, so no compiler or driver may fuse them into multiply-adds.
float probeByte(float4 params, float x, float y)
{
    precise float2 at = params.xy + params.zw * float2(x, y);
    precise float value = floor(image.SampleLevel(imageSampler, at, 0.0).r * 255.0 + 1.0 / 512.0);
    return value;
}

float ps_reduce(CoronaOut input) : SV_Target
{
    // 2 x 2 cells of the 32 x 32 block in Morton order, each level a
    // truncating average of four.
    precise float s2 = 0.0;
    for (uint a = 0; a < 4; ++a)
    {
        precise float s4 = 0.0;
        for (uint b = 0; b < 4; ++b)
        {
            precise float s8 = 0.0;
            for (uint c = 0; c < 4; ++c)
            {
                precise float s16 = 0.0;
                for (uint d = 0; d < 4; ++d)
                {
                    uint x = (((a & 1) * 2 + (b & 1)) * 2 + (c & 1)) * 2 + (d & 1);
                    uint y = (((a >> 1) * 2 + (b >> 1)) * 2 + (c >> 1)) * 2 + (d >> 1);
                    precise float s32 = 0.0;
                    for (uint e = 0; e < 4; ++e)
                        s32 += probeByte(input.params, float(2 * x + (e & 1)), float(2 * y + (e >> 1)));
                    s16 += floor(s32 / 4.0);
                }
                s8 += floor(s16 / 4.0);
            }
            s4 += floor(s8 / 4.0);
        }
        s2 += floor(s4 / 4.0);
    }
    precise float result = floor(s2 / 4.0);
    return result;
}

float4 ps_element(CoronaOut input) : SV_Target
{
    precise float3 t = round(image.Sample(imageSampler, input.uv).rgb * 255.0);
    precise float3 cs = min(floor(t * input.color.rgb / 128.0), 255.0);
    float vis = visibility.Load(int3(int(input.params.x), 0, 0));
    precise float scaled = min(floor(vis * input.color.a / 128.0), 255.0);
    precise float4 result = float4(floor(cs * scaled / 128.0) / 255.0, 0.0);
    return result;
}
