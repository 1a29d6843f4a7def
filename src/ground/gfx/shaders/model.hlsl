// Scene models: the console rasterizer's byte-scale colour (0x80 = 1.0), its
// alpha test, vertex fog and the fixed light of the model viewer.
#ifndef VK_LOCATION
#ifdef TOVIK_SPIRV
#define VK_LOCATION(n) [[vk::location(n)]]
#else
#define VK_LOCATION(n)
#endif
#endif

cbuffer Scene : register(b0)
{
    row_major float4x4 mvp;
    float4 options;    // x texture, y collision colour, z vertex light only, w pass mode
    float4 eye;
    float4 up;
    float4 alphaTest;  // x reference, y keep failing, z raw alpha, w character draw (alpha byte + 1)
    float4 uvOffset;
    float4 fogColour;  // rgb colour, w fogged
    float4 fogTerms;   // x, y of the per-vertex fog byte
};

Texture2D surfaceTexture : register(t0);
SamplerState surfaceSampler : register(s0);

struct VSIn
{
    VK_LOCATION(0) float3 position : POSITION0;
    VK_LOCATION(1) float3 normal : NORMAL0;
    VK_LOCATION(2) float2 uv : TEXCOORD0;
    VK_LOCATION(3) float4 color : COLOR0;
    VK_LOCATION(4) float3 gore : TEXCOORD1;
};

struct VSOut
{
    float4 position : SV_Position;
    float3 normal : NORMAL0;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
    float3 gore : TEXCOORD1;
    // Interpolated with the perspective: a fog held linear on the screen
    // came out black over a large triangle the near plane cuts (the sky
    // dome around the camera).
    float fog : TEXCOORD2;
};

// Every value below is `precise`: the console computed each product and sum
// on its own, so no compiler or driver may fuse them into multiply-adds.
float fogFactor(float w)
{
    precise float q;
    if (w == 0.0)
        q = fogTerms.y < 0.0 ? -3.4e38 : 3.4e38;
    else
        q = fogTerms.y / w;
    precise float fog = clamp(fogTerms.x + q, 0.0, 255.0);
    return fog;
}

VSOut vertexMain(VSIn input)
{
    precise float4 position = mul(float4(input.position, 1.0), mvp);
    // Every pass mode's coordinates are worked out and the mode selects one:
    // a branch on constants alone lets a driver (lavapipe) compile the stage
    // again for each draw's constants, and keep every copy.
    precise float2 shifted = input.uv - uvOffset.xy;
    // Reflection: a tangent frame around the model's Z axis.
    precise float3 m = -input.normal;
    precise float3 t = cross(up.xyz, m);
    precise float3 b = cross(m, t);
    precise float3 v = normalize(eye.xyz - input.position);
    precise float2 reflected = 0.5 + 0.5 * float2(dot(t, v), dot(b, v));
    precise float2 nudged = input.uv - 1.0 / 64.0;
    const bool reflection = options.w > 0.5 && options.w < 1.5;
    const bool nudge = options.w > 2.5;
    precise float2 uv = reflection ? reflected : (nudge ? nudged : shifted);
    VSOut output;
    output.position = position;
    output.fog = fogColour.w > 0.5 ? fogFactor(position.w) : 255.0;
    output.normal = input.normal;
    output.color = input.color;
    output.gore = input.gore;
    output.uv = uv;
    return output;
}

float4 pixelMain(VSOut input) : SV_Target
{
    if (options.y > 0.5)
        return float4(1.0, 0.35, 0.05, 1.0);

    precise float4 colour = input.color;
    precise float4 texel = float4(1.0, 1.0, 1.0, 1.0);
    if (options.x > 0.5)
    {
        texel = surfaceTexture.Sample(surfaceSampler, input.uv);
        colour *= texel;
    }
    bool raw = alphaTest.z > 0.5;

    if (alphaTest.w > 0.5)
    {
        // Character draws scale the alpha byte by the actor's fade byte.
        precise float at = ceil(colour.a * 127.5 - 0.001);
        precise float scaled = floor(at * (alphaTest.w - 1.0) / 128.0);
        bool passed = scaled >= alphaTest.x;
        if (passed == (alphaTest.y > 0.5))
            discard;
        colour.a = scaled / 128.0;
    }
    else if (alphaTest.x >= 0.0)
    {
        precise float level = round(colour.a * (raw ? 255.0 : 127.5));
        bool passed = level > alphaTest.x;
        if (passed == (alphaTest.y > 0.5))
            discard;
    }

    precise float lighting = 0.28;
    precise float3 rgb = colour.rgb;
    if (options.z <= 0.5)
    {
        precise float length2 = dot(input.normal, input.normal);
        if (length2 > 0.00001)
        {
            precise float3 light = normalize(float3(-0.35, 0.5, 0.8));
            precise float facing = abs(dot(input.normal / sqrt(length2), light));
            lighting += 0.72 * facing;
        }
        rgb *= lighting;
    }

    if (any(input.gore > 0.0))
    {
        precise float3 lit = input.color.rgb * (options.z <= 0.5 ? lighting : 1.0);
        rgb = max(lit - input.gore, 0.0) * texel.rgb;
    }

    if (fogColour.w > 0.5)
    {
        // lerp written out, so both back ends round the same steps.
        precise float f = input.fog / 255.0;
        precise float3 clear = saturate(rgb);
        rgb = fogColour.rgb + (clear - fogColour.rgb) * f;
    }

    precise float4 result = float4(saturate(rgb), saturate(colour.a));
    if (raw)
    {
        precise float a = colour.a * 255.0 / 128.0;
        result = float4(saturate(saturate(rgb) * a), saturate(a));
    }
    return result;
}
