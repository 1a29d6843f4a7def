
VSOut vertexSkinned(SkinIn input)
{
    Skinned s = skin(input);
    VSIn v;
    v.position = s.position;
    v.normal = s.normal;
    v.uv = s.uv;
    v.color = s.color;
    v.gore = float3(0.0, 0.0, 0.0);
    return vertexMain(v);
}
