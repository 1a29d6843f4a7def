
BufferOut bufferSkinned(SkinIn input)
{
    Skinned s = skin(input);
    BufferIn v;
    v.position = s.position;
    v.uv = s.uv;
    v.color = s.color;
    return bufferVertex(v);
}
