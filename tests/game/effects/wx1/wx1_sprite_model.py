"""The sprite, heat-haze and box-visibility programs of WX1 transcribed step
by step onto the numpy model machine of wx1_model.py."""

from wx1_model import ONE, Machine, clip_bits, read

K1 = ("k", ONE)
HIDDEN = 0xFFFF8000
SHOWN = 0x00007FFF


def bc(reg, c):
    return ("bc", reg, c)


def project(m, d, p):
    m.MUL("ACC", "xyzw", 1, ("k", p[0]))
    m.MADD("ACC", "xyzw", 2, ("k", p[1]))
    m.MADD("ACC", "xyzw", 3, ("k", p[2]))
    m.MADD(d, "xyzw", 4, K1)


def sprites(program, positions, colours, consts):
    m = Machine()
    rot = program == 0x8A0
    out = []
    for k in range(6):
        m.vf[1 + k] = list(consts[k])
    m.pair = 0x116 if rot else 0xBE
    for d in (30, 11, 12):
        m.SUB(d, "xyzw", 0, 0)
    m.vf[8][0], m.vf[8][1] = consts[6][0], consts[6][1]
    if not rot:
        m.pair = 0xC4; m.ADD(11, "z", 11, bc(0, "w"))
        m.pair = 0xC5; m.ADD(12, "xyz", 12, bc(0, "w"))
        m.pair = 0xC6
    else:
        m.pair = 0x11C; m.ADD(11, "xyzw", 11, bc(0, "w"))
        m.pair = 0x11D; m.ADD(12, "xyzw", 12, bc(0, "w"))
        m.pair = 0x11E
    m.MUL(8, "xy", 8, 5)
    m.SUB(8, "z", 0, 0)
    if rot:
        m.pair = 0x120; m.SUB(11, "xy", 11, bc(0, "w"))
        m.pair = 0x121; m.SUB(12, "zw", 12, bc(0, "w"))
    m.i = 0xBF800000
    m.pair = 0x123 if rot else 0xC9
    m.MUL(8, "y", 8, ("I",))
    for pos, col in zip(positions, colours):
        m.pair = 0x128 if rot else 0xCE
        m.vf[15] = list(pos)
        m.vf[23] = list(col)
        m.MUL(9, "xyz", 8, bc(15, "w"))
        project(m, 16, m.vf[15])
        m.ADD(10, "xyz", 9, 0)
        W = abs(read(m.vf[16][3]))
        outside = any(read(m.vf[16][k]) > W or read(m.vf[16][k]) < -W for k in range(3))
        flag = HIDDEN if outside else SHOWN
        m.DIV(m.vf[0][3], m.vf[16][3])
        m.MUL(17, "xyz", 16, 5)
        m.ADD("ACC", "xyz", 6, 0)
        m.MADD(18, "xyz", 17, ("Q",))
        m.MUL(10, "xy", 10, ("Q",))
        if not rot:
            m.MUL(25, "xyzw", 11, ("Q",))
            m.MUL(26, "xyzw", 12, ("Q",))
        else:
            m.pair = 0x138
            m.vf[13][2] = ONE
            m.vf[14][2] = ONE
            m.ADD(13, "xy", 11, 30)
            m.ADD(14, "xy", 12, 30)
            m.MUL(26, "xyzw", 13, ("Q",))
            m.MUL(25, "xyzw", 14, ("Q",))
        m.SUB(19, "xyz", 18, 10)
        m.ADD(20, "xyz", 18, 10)
        m.FTOI0(21, "xyz", 19)
        m.FTOI0(22, "xyz", 20)
        m.vf[21][3] = flag
        m.vf[22][3] = flag
        out += [list(m.vf[r]) for r in (25, 23, 21, 26, 23, 22)]
        if rot:
            m.MR32(11, 11)
            m.pair = 0x144
            m.MR32(12, 12)
    return out


def heat_haze(positions, colours, consts, tags):
    m = Machine()
    out = []
    for k in range(6):
        m.vf[1 + k] = list(consts[k])
    m.SUB(27, "xyzw", 0, 0); m.vf[10] = list(consts[7])
    m.SUB(28, "xyzw", 0, 0); m.vf[11] = list(consts[8])
    m.ADD(31, "xyz", 0, bc(0, "w"))
    m.vf[8][0], m.vf[8][1] = consts[6][0], consts[6][1]
    m.ADD(27, "x", 27, bc(10, "z"))
    m.ADD(27, "y", 27, bc(10, "w"))
    m.ADD(28, "x", 28, bc(11, "z"))
    m.ADD(28, "y", 28, bc(11, "w"))
    m.MUL(8, "xy", 8, 5); m.vf[26][2] = ONE; m.vf[26][3] = 0
    m.MUL(27, "xy", 27, 8); m.vf[25][2] = ONE; m.vf[25][3] = 0
    m.MUL(28, "xy", 28, 8)
    m.SUB(7, "xyzw", 0, 0)
    m.vf[29] = list(tags); m.SUB(12, "xyzw", 0, 0)
    m.i = 0x4A824824
    m.SUB(24, "xyzw", 0, 0)
    m.ADD(7, "z", 7, ("I",)); m.MR32(30, 29)
    m.ADD(12, "z", 12, bc(0, "w"))
    m.ADD(24, "xyz", 24, bc(0, "w"))
    m.FTOI0(29, "zw", 7); m.MR32(30, 30)
    m.FTOI0(30, "zw", 7)
    m.i = 0x3C800000
    flags = 0
    for pos, col in zip(positions, colours):
        m.vf[15] = list(pos)
        m.vf[23] = list(col)
        project(m, 16, m.vf[15])
        m.MUL(7, "xy", 27, bc(15, "w"))
        m.MUL(8, "xy", 28, bc(15, "w"))
        flags = ((flags << 6) | clip_bits(m.vf[16])) & 0xFFFFFF
        m.DIV(m.vf[0][3], m.vf[16][3])
        m.MUL(17, "xyz", 16, 5)
        m.MUL(13, "xy", 10, 16)
        m.ADD("ACC", "xyz", 6, 0)
        m.MADD(18, "xyz", 17, ("Q",))
        m.ADD("ACC", "xy", 11, 0)
        m.MADD(14, "xy", 13, ("Q",))
        m.MUL(7, "xy", 7, ("Q",))
        m.MUL("ACC", "xy", 8, ("Q",))
        m.MADD(8, "xy", 31, ("I",))
        m.MUL(9, "xyzw", 12, ("Q",)); m.vf[19][2] = m.vf[18][2]
        m.MUL(13, "xyzw", 24, ("Q",)); m.vf[20][2] = m.vf[18][2]
        m.SUB(19, "xy", 18, 7)
        m.ADD(20, "xy", 18, 7)
        m.SUB(25, "xy", 14, 8)
        m.ADD(26, "xy", 14, 8)
        m.FTOI0(21, "xyz", 19)
        m.FTOI0(22, "xyz", 20)
        flag = HIDDEN if flags & 0x3FFFF else SHOWN
        m.vf[21][3] = flag
        m.vf[22][3] = flag
        out += [list(m.vf[r]) for r in (29, 9, 23, 21, 13, 23, 22, 30, 25, 23, 21, 26, 23, 22)]
    if out:
        out[-7][0] = 0x00008001
    return out


CORNERS = [(10, 10, 10), (11, 11, 11), (10, 10, 11), (10, 11, 10),
           (10, 11, 11), (11, 10, 10), (11, 10, 11), (11, 11, 10)]


def box_visibility(lower, upper, matrix):
    if upper[0] == 0xFFFFFFFF:
        return 0
    m = Machine()
    for k in range(4):
        m.vf[1 + k] = list(matrix[k])
    m.vf[10], m.vf[11] = list(lower), list(upper)
    all_, any_, near = 0x3F, 0, 0
    for k, (a, b, c) in enumerate(CORNERS):
        m.pair = 0x3B + 5 * k
        corner = (m.vf[a][0], m.vf[b][1], m.vf[c][2])
        m.MUL("ACC", "xyzw", 1, ("k", corner[0]))
        m.MADD("ACC", "xyzw", 2, ("k", corner[1]))
        m.MADD("ACC", "xyzw", 3, ("k", corner[2]))
        p = [m.add_(m.acc[i], m.mul_(m.vf[4][i], ONE)) for i in range(4)]
        bits = clip_bits(p)
        all_ &= bits
        any_ |= bits
        near += (bits >> 5) & 1
    if all_ & 0x3F:
        return 0
    if near:
        return 3
    if any_ & 0x3F:
        return 2
    return 1
