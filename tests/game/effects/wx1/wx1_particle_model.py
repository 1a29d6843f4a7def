"""The particle programs of WX1 transcribed step by step onto the numpy
model machine of wx1_model.py: the type-0 and shard programs and the type-1
program."""

from wx1_model import ONE, Machine, low16, s16

I15 = 0x3FC00000  # 1.5
I255 = 0x437F0000
I0039 = 0x3B7F9724
I5 = 0x40A00000
I3 = 0x40400000
I0001 = 0x38D1B717
K1 = ("k", ONE)


def bc(reg, c):
    return ("bc", reg, c)


def vf0_check(m):
    if m.vf[0] != [0, 0, 0, ONE]:
        from wx1_model import Wx1Error
        raise Wx1Error("WX1 particle program: vf0 is not (0, 0, 0, 1)")


def result(m, haze):
    if s16(m.vi[5]) >= 1:
        return haze
    if s16(m.vi[4]) >= 1:
        return 0x8A0
    return 0x5E0


def type0(m, b, shard=False):
    vf0_check(m)
    P = (lambda p: p + 0x98) if shard else (lambda p: p)

    def at(p):
        m.pair = p

    at(P(0x170))
    m.MAX(31, "xyzw", 0, bc(0, "w"))
    m.vi[11] = s16((b & 0x3FF) + 11)
    m.LQ(27, b + 12)
    m.vi[10] = low16(m.mem[(b + 11) & 0x3FF][0])
    loads = [1, 2, 4, 24] + ([15] if shard else []) + [5, 6, 7, 8, 9, 11, 18, 19, 3]
    quad = {reg: 16 + n for n, reg in enumerate(loads)}
    m.LQ(1, quad[1])
    at(P(0x176))
    m.ADD(29, "xyzw", 27, K1)
    m.LQ(2, quad[2])
    at(P(0x177))
    m.ADD(30, "xyzw", 27, K1)
    for reg in (4, 24) + ((15,) if shard else ()):
        m.LQ(reg, quad[reg])
    m.ITOF0(1, "xyz", 1)
    for reg in (5, 6, 7, 8):
        m.LQ(reg, quad[reg])
    m.i = I255
    at(P(0x17E) + (1 if shard else 0))
    m.MUL("ACC", "xyz", 1, ("I",))
    m.LQ(9, quad[9])
    at(P(0x17F) + (1 if shard else 0))
    m.MSUB(1, "xyz", 1, bc(1, "w"))
    for reg in (11, 18, 19, 3):
        m.LQ(reg, quad[reg])
    m.i = I0039
    S = (lambda p: p + 0x99) if shard else (lambda p: p)
    at(S(0x184))
    m.MUL(1, "xyz", 1, ("I",))
    m.vi[2] = s16(m.vi[11] + 1)
    at(S(0x185))
    m.ADD(27, "xyzw", 27, K1)
    at(S(0x186))
    m.vi[8] = 0x7FFF
    m.ADD(6, "xyzw", 6, 6)
    m.vi[1] = s16(m.vi[10] & m.vi[8])
    at(S(0x187))
    m.ADD(8, "xyzw", 8, 8)
    m.vi[3] = s16(m.vi[2] + m.vi[1])
    at(S(0x188))
    m.ADD(26, "w", 27, bc(0, "w"))
    m.i = I15
    at(S(0x189))
    m.FTOI0(19, "w", 19)
    m.MOVE(28, "xyzw", 27)
    at(S(0x18A))
    m.FTOI0(24, "w", 24)
    m.r = m.vf[27][0] & 0x7FFFFF

    while True:
        if not shard:
            at(0x18C); m.vi[1] = s16(m.vi[1] - 1); m.SUB(29, "xyzw", 29, ("I",))
            at(0x18D); m.vi[4] = low16(m.comp(19, "w")); m.SUB(10, "xyz", 30, ("I",))
            at(0x18E); m.vi[5] = low16(m.comp(24, "w")); m.SUB(28, "xyzw", 28, ("I",))
            at(0x18F); m.MUL("ACC", "xyzw", 6, 29)
            at(0x190); m.MADD(21, "xyzw", 5, K1)
            at(0x191); m.ADD("ACC", "x", 0, K1)
            at(0x192); m.SUB(26, "w", 26, bc(0, "w"))
            at(0x193); m.MSUB(22, "x", 21, 21)
            at(0x194); m.OPMULA(2, 10)
            at(0x195); m.OPMSUB(10, 10, 2)
            at(0x196); m.MUL(20, "xyzw", 8, 28); m.SQRT(m.comp(22, "x"))
            at(0x197); m.MUL(15, "xyz", 10, 10)
            at(0x198); m.MUL(22, "w", 18, bc(30, "w"))
            at(0x199); m.MUL(23, "w", 26, bc(7, "w"))
            at(0x19A); m.MUL(22, "w", 22, bc(1, "w"))
            at(0x19B); m.ADD("ACC", "x", 15, bc(15, "y"))
            at(0x19C); m.MADD(15, "x", 31, bc(15, "z"))
            at(0x19D); m.ADD(22, "x", 0, ("Q",))
            at(0x19E); m.ADD(20, "xy", 20, 7)
            at(0x19F); m.RSQRT(m.comp(0, "w"), m.comp(15, "x")); m.MR32(27, 27)
        else:
            at(0x225); m.vi[1] = s16(m.vi[1] - 1); m.SUB(29, "xyzw", 29, ("I",))
            at(0x227); m.vi[4] = low16(m.comp(19, "w")); m.vi[5] = low16(m.comp(24, "w")); m.SUB(23, "xyz", 30, ("I",))
            at(0x228); m.vi[5] = low16(m.comp(24, "w")); m.SUB(28, "xyzw", 28, ("I",))
            at(0x229); m.MUL("ACC", "xyzw", 6, 29)
            at(0x22A); m.MADD(21, "xyzw", 5, K1)
            at(0x22B); m.ADD("ACC", "x", 15, bc(15, "y"))
            at(0x22C); m.MADD(22, "x", 0, bc(15, "z"))
            at(0x22D); m.DIV(m.comp(0, "w"), m.comp(22, "x"))
            at(0x22E); m.MUL(23, "xyz", 23, 15)
            at(0x230); m.MUL(10, "xyz", 23, ("Q",))
            at(0x231); m.SUB(26, "w", 26, bc(0, "w"))
            at(0x232); m.MUL(20, "xyzw", 28, 8)
            at(0x233); m.MUL(22, "w", 18, bc(30, "w"))
            at(0x234); m.MUL(22, "w", 22, bc(1, "w"))
            at(0x235); m.ADD(20, "xy", 20, 7); m.MR32(27, 27)
        m.i = I5
        at(0x238 if shard else 0x1A2); m.MUL("ACC", "xyzw", 27, ("I",))
        at(0x239 if shard else 0x1A3); m.MADD(27, "xyzw", 31, K1)
        m.i = I15
        c = lambda comp: m.comp(27, comp)
        m.RXOR(c("x")); m.G(30, "x"); m.RNEXT(); m.G(29, "x"); m.RNEXT(); m.G(28, "x"); m.RNEXT(); m.G(27, "x")
        m.RXOR(c("y")); m.G(29, "y"); m.RNEXT(); m.G(28, "y"); m.RNEXT(); m.G(30, "y"); m.RNEXT(); m.G(27, "y")
        m.RXOR(c("z"))
        if shard:
            m.G(29, "z"); m.RNEXT(); m.G(28, "z"); m.RNEXT(); m.G(30, "z"); m.RNEXT(); m.G(27, "z")
        else:
            m.G(28, "z"); m.RNEXT(); m.G(30, "z"); m.RNEXT(); m.G(29, "z"); m.RNEXT(); m.G(27, "z")
        m.RXOR(c("w")); m.G(30, "w"); m.RNEXT(); m.G(29, "w"); m.RNEXT(); m.G(28, "w"); m.RNEXT(); m.G(27, "w")
        m.RNEXT(); m.G(26, "w")
        if not shard:
            at(0x1BC); m.MUL("ACC", "xyz", 2, bc(21, "x"))
            at(0x1BD); m.MUL(10, "xyz", 10, ("Q",))
            at(0x1BE); m.i = I0001; m.ADD(23, "w", 23, bc(7, "z"))
            at(0x1BF); m.DIV(m.comp(0, "w"), m.comp(21, "z"))
            at(0x1C1); m.ADD(23, "xyz", 10, bc(0, "x"))
            at(0x1C2); m.MADD(10, "xyz", 10, bc(22, "x"))
            at(0x1C3); m.MUL(20, "y", 20, bc(4, "y"))
            at(0x1C5); m.MUL(10, "xyz", 10, bc(21, "y"))
            at(0x1C6); m.MUL(25, "xyz", 24, bc(20, "y"))
            at(0x1C7); m.ADD(10, "xyz", 10, 25); m.LQ(25, 15)
        else:
            at(0x253); m.i = I0001; m.DIV(m.comp(0, "w"), m.comp(21, "z"))
            at(0x255); m.MUL(20, "y", 20, bc(4, "y"))
            at(0x257); m.MUL("ACC", "xyz", 2, bc(21, "x"))
            at(0x258); m.MADD("ACC", "xyz", 10, K1)
            at(0x259); m.MSUB(10, "xyz", 10, bc(21, "x"))
            at(0x25A); m.MUL(10, "xyz", 10, bc(21, "y"))
            at(0x25B); m.MUL(25, "xyz", 24, bc(20, "y"))
            at(0x25C); m.ADD(10, "xyz", 10, 25); m.LQ(25, 15)
        T = (lambda p: p + 0x95) if shard else (lambda p: p)
        at(T(0x1CB)); m.MUL("ACC", "xyz", 10, bc(20, "x"))
        at(T(0x1CC)); m.MADD("ACC", "xyz", 23, K1 if shard else bc(23, "w"))
        at(T(0x1CD)); m.MADD(10, "xyz", 25, K1)
        at(T(0x1CE)); m.SUB(12, "x", 4, bc(21, "w"))
        at(T(0x1CF)); m.MAX(12, "x", 12, ("I",))
        at(T(0x1D0)); m.MINI(12, "x", 12, bc(21, "z"))
        at(T(0x1D1)); m.ADD(12, "z", 0, bc(12, "x"))
        at(T(0x1D3)); m.MUL(12, "xz", 12, ("Q",))
        at(T(0x1D4)); m.SUB(12, "yw", 31, bc(12, "x"))
        at(T(0x1D5)); m.MUL(14, "xy", 9, 12)
        at(T(0x1D6)); m.MINI(14, "w", 3, bc(14, "x"))
        at(T(0x1D7)); m.MUL(14, "y", 14, bc(14, "w"))
        at(T(0x1D8)); m.MINI(14, "w", 14, bc(14, "y"))
        at(T(0x1D9)); m.MUL("ACC", "w", 14, bc(20, "z"))
        at(T(0x1DA)); m.MADD(14, "w", 14, K1)
        at(T(0x1DB)); m.i = I255; m.MUL("ACC", "w", 14, ("I",))
        at(T(0x1DC)); m.MSUB(13, "w", 14, bc(4, "z"))
        at(T(0x1DD)); m.MUL(17, "xyzw", 11, 12)
        at(T(0x1DE)); m.MINI(17, "xyzw", 17, K1)
        at(T(0x1DF)); m.MUL("ACC", "zw", 9, K1)
        at(T(0x1E0)); m.MSUB(16, "zw", 9, 17)
        at(T(0x1E1)); m.MUL("ACC", "z", 16, K1)
        at(T(0x1E2)); m.MADD(16, "z", 17, bc(25, "w"))
        at(T(0x1E3)); m.MUL("ACC", "w", 16, bc(0, "w"))
        at(T(0x1E4)); m.MADD(10, "w", 17, bc(16, "z"))
        at(T(0x1E5)); m.MUL("ACC", "w", 10, bc(20, "w"))
        at(T(0x1E6)); m.MADD(10, "w", 10, bc(0, "w"))
        at(T(0x1E7)); m.MUL("ACC", "w", 10, bc(0, "w"))
        at(T(0x1E8)); m.MSUB(10, "w", 10, bc(4, "w"))
        at(T(0x1E9)); m.MUL("ACC", "xyz", 3, bc(17, "x"))
        at(T(0x1EA)); m.MADD("ACC", "xyz", 18, K1)
        at(T(0x1EB)); m.MSUB(13, "xyz", 18, bc(17, "x"))
        at(T(0x1EC)); m.MUL("ACC", "xyz", 13, bc(17, "y"))
        at(T(0x1ED)); m.MADD("ACC", "xyz", 19, K1)
        at(T(0x1EE)); m.MSUB(13, "xyz", 19, bc(17, "y"))
        if not shard:
            at(0x1EF); m.MUL("ACC", "xyz", 13, bc(1, "w"))
            at(0x1F0); m.MSUB("ACC", "xyz", 13, bc(22, "w"))
            at(0x1F1); m.MADD(13, "xyz", 1, K1)
            at(0x1F2); m.MUL(10, "xyzw", 10, bc(2, "w"))
            at(0x1F3); m.FTOI0(13, "xyzw", 13); m.i = I15
            at(0x1F7)
        else:
            at(0x284); m.MUL("ACC", "xyz", 13, bc(1, "w"))
            at(0x285); m.MSUB(13, "xyz", 13, bc(22, "w"))
            at(0x286); m.MUL(10, "xyzw", 10, bc(2, "w"))
            at(0x287); m.FTOI0(13, "xyzw", 13)
            at(0x28B); m.i = I15
        m.SQ(10, m.vi[2] & 0xFFFF); m.vi[2] = s16(m.vi[2] + 1)
        m.SQ(13, m.vi[3] & 0xFFFF); m.vi[3] = s16(m.vi[3] + 1)
        if s16(m.vi[1]) <= 0:
            break
    return result(m, 0x19A8 if shard else 0x1CC8)


def type1(m, b):
    vf0_check(m)

    def at(p):
        m.pair = p

    at(0x29C); m.MAX(31, "xyzw", 0, bc(0, "w"))
    at(0x29E); m.vi[11] = s16((b & 0x3FF) + 11); m.MAX(18, "w", 0, bc(0, "x"))
    m.LQ(27, b + 12); m.i = I15; m.vi[10] = low16(m.mem[(b + 11) & 0x3FF][0]); m.LQ(1, 16)
    at(0x2A3); m.ADD(29, "xyzw", 27, 31); m.LQ(2, 17)
    at(0x2A4); m.ADD(30, "xyzw", 27, 31); m.LQ(8, 18); m.LQ(15, 19); m.LQ(16, 20); m.LQ(17, 21)
    at(0x2A8); m.ADD(28, "xyzw", 27, 31); m.LQ(3, 22); m.ITOF0(1, "xyz", 1); m.LQ(5, 23)
    at(0x2AA); m.ADD(27, "xyzw", 27, 31); m.LQ(6, 24)
    at(0x2AB); m.SUB(29, "xzw", 29, ("I",)); m.LQ(7, 25)
    at(0x2AC); m.SUB(9, "xyz", 30, ("I",)); m.LQ(4, 26)
    at(0x2AD); m.ADD(5, "yzw", 5, 5)
    m.i = I255
    at(0x2AF); m.MUL("ACC", "xyz", 1, ("I",))
    at(0x2B0); m.MSUB(1, "xyz", 1, bc(1, "w")); m.LQ(11, 27)
    at(0x2B2); m.MUL("ACC", "x", 29, bc(5, "y")); m.LQ(19, 28); m.LQ(20, 29); m.i = I0039
    at(0x2B5); m.MUL(1, "xyz", 1, ("I",)); m.vi[2] = s16(m.vi[11] + 1)
    at(0x2B6); m.SUB(28, "xyzw", 28, bc(0, "w")); m.vi[8] = 0x7FFF
    at(0x2B7); m.MADD(21, "x", 5, K1); m.vi[1] = s16(m.vi[10] & m.vi[8])
    at(0x2B9); m.FTOI0(20, "z", 20); m.vi[3] = s16(m.vi[2] + m.vi[1])
    at(0x2BA); m.FTOI0(2, "w", 2); m.r = m.vf[27][0] & 0x7FFFFF

    c = m.comp
    while True:
        at(0x2BB); m.DIV(c(4, "w"), c(21, "x"))
        at(0x2BC); m.MUL(28, "yz", 28, 4); m.MOVE(25, "w", 28)
        at(0x2BD); m.OPMULA(2, 9); m.vi[4] = low16(c(2, "w"))
        at(0x2BE); m.OPMSUB(9, 9, 2); m.vi[5] = low16(c(20, "z"))
        at(0x2BF); m.MUL(21, "zw", 29, 5); m.vi[1] = s16(m.vi[1] - 1)
        at(0x2C0); m.ADD("ACC", "xy", 0, bc(4, "x"))
        at(0x2C1); m.MSUB("ACC", "xy", 31, bc(28, "z"))
        at(0x2C2); m.MADD(12, "xy", 31, ("Q",))
        at(0x2C3); m.MUL(26, "xyz", 9, 9); m.i = I5
        at(0x2C4); m.MUL("ACC", "xyzw", 27, ("I",))
        at(0x2C5); m.MADD(27, "xyzw", 31, K1)
        at(0x2C6); m.FTOI0(22, "xy", 12)
        at(0x2C7); m.ADD("ACC", "x", 26, bc(26, "y"))
        at(0x2C8); m.MADD(26, "x", 31, bc(26, "z"))
        at(0x2C9); m.ITOF0(22, "xy", 22); m.i = I3
        at(0x2CA); m.MUL("ACC", "xy", 12, ("I",)); m.MR32(27, 27)
        at(0x2CB); m.SUB(29, "y", 29, bc(0, "w")); m.RSQRT(c(31, "x"), c(26, "x"))
        at(0x2CC); m.ADD(18, "xyz", 0, bc(8, "y"))
        at(0x2CD); m.MSUB(25, "xy", 22, ("I",))
        at(0x2CE); m.SUB(12, "xy", 12, 22)
        at(0x2CF); m.MUL(9, "w", 11, bc(29, "y"))
        at(0x2D0); m.MUL("ACC", "xyz", 18, bc(8, "x"))
        at(0x2D1); m.FTOI0(25, "y", 25)
        at(0x2D2); m.MADD(18, "xyz", 18, bc(12, "x"))
        at(0x2D3); m.SUB(12, "yz", 31, bc(28, "y"))
        at(0x2D5); m.vi[8] = low16(c(25, "y")); m.ITOF0(25, "y", 25)
        at(0x2D6); m.MUL(18, "xy", 18, bc(18, "z"))
        at(0x2D8); m.MUL(9, "xyz", 9, ("Q",)); m.i = I0001
        at(0x2D9); m.SUB(25, "x", 25, bc(25, "y"))
        a = (m.vi[8] + 30) & 0x3FF
        if not 22 <= a <= 32:
            m.fail("LQ outside the uploaded definition block")
        m.LQ(26, a)
        at(0x2DA); m.MUL(18, "x", 18, bc(18, "z")); m.DIV(c(0, "w"), c(12, "y"))
        at(0x2DB); m.SUB(22, "w", 19, bc(22, "x"))
        at(0x2DC); m.MINI(12, "x", 12, bc(22, "w"))
        at(0x2DD); m.MUL(9, "w", 9, bc(1, "w"))
        at(0x2E0); m.MAX(12, "x", 12, ("I",)); m.RXOR(c(27, "x"))
        at(0x2E1); m.G(27, "x")
        at(0x2E2); m.MUL("ACC", "y", 31, bc(26, "x")); m.RNEXT(); m.G(29, "x")
        at(0x2E3); m.MUL("ACC", "w", 31, bc(26, "z")); m.RNEXT(); m.G(28, "x")
        at(0x2E4); m.MADD(26, "yw", 26, bc(25, "w")); m.RNEXT(); m.G(30, "x")
        at(0x2E5); m.MINI(12, "x", 12, bc(12, "y")); m.RXOR(c(27, "y"))
        at(0x2E6); m.MUL(22, "xyzw", 18, 15); m.G(29, "y")
        at(0x2E7); m.MUL(23, "xyzw", 18, 16); m.RNEXT(); m.G(28, "y")
        at(0x2E8); m.ADD("ACC", "x", 0, bc(26, "y")); m.RNEXT(); m.G(27, "y")
        at(0x2E9); m.MSUB("ACC", "x", 25, bc(26, "y")); m.RNEXT(); m.G(30, "y")
        at(0x2EA); m.MADD(26, "x", 25, bc(26, "w")); m.RXOR(c(27, "z"))
        at(0x2EB); m.ADD(12, "z", 0, bc(12, "x")); m.G(28, "z")
        at(0x2EC); m.MUL(24, "xyzw", 18, 17); m.RNEXT(); m.G(27, "z")
        at(0x2ED); m.RNEXT(); m.G(29, "z")
        at(0x2EE); m.MUL(9, "xyz", 9, bc(26, "x")); m.RNEXT(); m.G(30, "z")
        at(0x2EF); m.MUL(12, "xz", 12, ("Q",))
        at(0x2F0); m.ADD("ACC", "x", 22, bc(22, "y")); m.RXOR(c(27, "w"))
        at(0x2F1); m.MADD("ACC", "x", 31, bc(22, "z")); m.G(27, "w")
        at(0x2F2); m.MADD(10, "x", 31, bc(22, "w")); m.RNEXT(); m.G(29, "w")
        at(0x2F3); m.SUB(12, "yw", 31, bc(12, "x")); m.RNEXT(); m.G(28, "w")
        at(0x2F4); m.MUL(18, "xyzw", 7, 12)
        at(0x2F5); m.ADD("ACC", "y", 23, bc(23, "x"))
        at(0x2F6); m.MADD("ACC", "y", 31, bc(23, "z"))
        at(0x2F7); m.MADD(10, "y", 31, bc(23, "w"))
        at(0x2F8); m.MUL(14, "xy", 6, 12)
        at(0x2F9); m.MINI(18, "xyzw", 18, K1); m.RNEXT(); m.G(30, "w")
        at(0x2FA); m.ADD("ACC", "z", 24, bc(24, "x"))
        at(0x2FB); m.MADD("ACC", "z", 31, bc(24, "y"))
        at(0x2FC); m.MADD(10, "z", 31, bc(24, "w")); m.LQ(26, 15)
        at(0x2FD); m.MUL("ACC", "zw", 6, K1)
        at(0x2FE); m.MSUB(22, "zw", 6, 18)
        at(0x2FF); m.MINI(14, "w", 3, bc(14, "x"))
        at(0x300); m.ADD("ACC", "xyz", 10, 26)
        at(0x301); m.MADD(10, "xyz", 31, 9)
        at(0x302); m.MUL("ACC", "xyz", 3, bc(18, "x"))
        at(0x303); m.MADD("ACC", "xyz", 11, K1)
        at(0x304); m.MSUB(13, "xyz", 11, bc(18, "x"))
        at(0x305); m.MUL(14, "y", 14, bc(14, "w"))
        at(0x306); m.MUL("ACC", "z", 22, K1)
        at(0x307); m.MADD(22, "z", 18, bc(26, "w"))
        at(0x308); m.MUL("ACC", "xyz", 13, bc(18, "y"))
        at(0x309); m.MINI(14, "w", 14, bc(14, "y"))
        at(0x30A); m.MADD("ACC", "xyz", 19, K1)
        at(0x30B); m.MSUB(13, "xyz", 19, bc(18, "y"))
        at(0x30C); m.MUL("ACC", "w", 22, bc(0, "w"))
        at(0x30D); m.MADD(10, "w", 18, bc(22, "z"))
        at(0x30E); m.MUL("ACC", "w", 14, bc(21, "z"))
        at(0x30F); m.MADD(14, "w", 14, bc(0, "w"))
        at(0x310); m.MUL("ACC", "xyz", 13, bc(1, "w"))
        at(0x311); m.MSUB("ACC", "xyz", 13, bc(9, "w"))
        at(0x312); m.MADD(13, "xyz", 1, K1)
        at(0x313); m.MUL("ACC", "w", 10, bc(21, "w"))
        at(0x314); m.MADD(10, "w", 10, bc(0, "w")); m.i = I255
        at(0x315); m.MUL("ACC", "w", 14, ("I",))
        at(0x316); m.MSUB(13, "w", 14, bc(8, "z")); m.i = I15
        at(0x317); m.i = I0039
        at(0x318); m.MUL(9, "w", 1, ("I",))
        at(0x319); m.MUL(13, "w", 13, bc(9, "w")); m.i = I15
        at(0x31A); m.SUB(29, "xzw", 29, ("I",))
        at(0x31B); m.MAX(13, "w", 13, bc(0, "x"))
        at(0x31C); m.MUL("ACC", "w", 10, bc(0, "w"))
        at(0x31D); m.MSUB(10, "w", 10, bc(8, "w"))
        at(0x31E); m.MUL("ACC", "x", 29, bc(5, "y"))
        at(0x31F); m.FTOI0(13, "xyzw", 13)
        at(0x320); m.MUL(10, "xyzw", 10, bc(20, "x"))
        at(0x321); m.MADD(21, "x", 5, K1)
        at(0x322); m.SUB(28, "xyzw", 28, bc(0, "w")); m.SQ(10, m.vi[2] & 0xFFFF); m.vi[2] = s16(m.vi[2] + 1)
        at(0x323); m.SUB(9, "xyz", 30, ("I",))
        at(0x324); m.SQ(13, m.vi[3] & 0xFFFF); m.vi[3] = s16(m.vi[3] + 1)
        if s16(m.vi[1]) <= 0:
            break
    return result(m, 0x1CC8)
