// Character shadows and blood decals: casters drawn into shadow buffers, and
// the receiver pass that projects a buffer (or a decal) onto the level with
// the console's truncating byte arithmetic.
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
    float4 options;
    float4 eye;
    float4 up;
};

cbuffer Shadow : register(b1)
{
    row_major float4x4 projectorClip;  // the projector's matrix
    float4 scale;             // xy lookup scale, z intensity slope
    float4 offset;            // xy lookup offset, z intensity base
    float4 facing;            // xyz projector direction in model space
    float4 params;            // x silhouette colour, y slot type, z buffer layer, w raw alpha / textured
};

Texture2D surfaceTexture : register(t0);
Texture2DArray shadowBuffers : register(t1);
Texture2D projectorTexture : register(t2);
SamplerState surfaceSampler : register(s0);
SamplerState shadowSampler : register(s1);

struct BufferIn
{
    VK_LOCATION(0) float3 position : POSITION0;
    VK_LOCATION(2) float2 uv : TEXCOORD0;
    VK_LOCATION(3) float4 color : COLOR0;
};

struct BufferOut
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
};

// Every value below is `precise`: the console computed each product and sum
// on its own, so no compiler or driver may fuse them into multiply-adds.
BufferOut bufferVertex(BufferIn input)
{
    precise float4 x = mul(float4(input.position, 1.0), projectorClip);
    // Texel (u, v) = offset + scale * X / X.w of the receiver lands at
    // (2u - 1, 1 - 2v) in the buffer.
    precise float4 position = float4((2.0 * offset.x - 1.0) * x.w + 2.0 * scale.x * x.x,
                                     (1.0 - 2.0 * offset.y) * x.w - 2.0 * scale.y * x.y,
                                     0.5 * x.w,
                                     x.w);
    BufferOut output;
    output.position = position;
    output.uv = input.uv;
    output.color = input.color;
    return output;
}

float4 bufferPixel(BufferOut input) : SV_Target
{
    if (params.y < 1.5)
        return float4(params.x, params.x, params.x, 128.0 / 255.0);
    precise float4 colour = input.color;
    if (params.w > 0.5)
        colour *= surfaceTexture.Sample(surfaceSampler, input.uv);
    precise float4 result = float4(saturate(colour.rgb), saturate(colour.a) * 128.0 / 255.0);
    return result;
}

struct PassIn
{
    VK_LOCATION(0) float3 position : POSITION0;
    VK_LOCATION(1) float3 normal : NORMAL0;
};

struct PassOut
{
    float4 position : SV_Position;
    float4 projected : TEXCOORD0;
    noperspective float intensity : TEXCOORD1;
    float3 normal : NORMAL0;
};

PassOut passVertex(PassIn input)
{
    precise float4 position = mul(float4(input.position, 1.0), mvp);
    precise float4 x = mul(float4(input.position, 1.0), projectorClip);
    precise float intensity = params.y > 2.5 ? trunc(offset.z) : trunc(offset.z + scale.z * x.z / x.w);
    PassOut output;
    output.position = position;
    output.projected = x;
    output.intensity = intensity;
    output.normal = input.normal;
    return output;
}

[maxvertexcount(3)]
void passGeometry(triangle PassOut input[3], inout TriangleStream<PassOut> stream)
{
    [unroll] for (int i = 0; i < 3; ++i)
    {
        float4 x = input[i].projected;
        if (any(abs(x.xyz) > abs(x.w)))
            return;
    }
    // The console culls on the third vertex's normal alone.
    if (dot(facing.xyz, input[2].normal) >= 0.0)
        return;
    [unroll] for (int j = 0; j < 3; ++j)
        stream.Append(input[j]);
}

float4 passPixel(PassOut input) : SV_Target
{
    precise float2 uv = offset.xy + scale.xy * input.projected.xy / input.projected.w;
    precise float4 result;
    if (params.y > 2.5)
    {
        precise float4 t = round(projectorTexture.SampleLevel(shadowSampler, uv, 0.0) * 255.0);
        precise float a = params.w > 0.5 ? t.a : (t.a >= 254.5 ? 128.0 : floor(t.a / 2.0));
        precise float a3 = floor(a * floor(input.intensity) / 128.0);
        if (a3 <= 0.0)
            discard;
        result = float4(floor(t.rgb * a3 / 128.0) / 255.0, 0.0);
        return result;
    }
    precise float4 texel = round(shadowBuffers.SampleLevel(shadowSampler, float3(uv, params.z), 0.0) * 255.0);
    precise float level = floor(input.intensity);
    precise float alpha = floor(texel.a * level / 128.0);
    if (alpha <= 0.0)
        discard;
    if (params.y < 1.5)
        result = float4(floor(texel.rgb * level / 128.0) / 255.0, 0.0);
    else
        result = float4(texel.rgb / 255.0, min(alpha / 128.0, 1.0));
    return result;
}
