"""A model of the WX1 vector unit written on its own with numpy float32:
every arithmetic result is the operands read as the unit reads them
(exponent 0 a signed zero, exponent 255 an ordinary value), computed in
double precision and turned into a unit value (rounded to float32, a
denormal flushed, beyond the range saturated) - the definition the
machine's single-precision fast path must agree with."""

import math

import numpy as np

ONE = 0x3F800000
SIGN = 0x80000000


class Wx1Error(Exception):
    pass


def exponent(p):
    return (p >> 23) & 0xFF


def read(p):
    e = exponent(p)
    if e == 0:
        v = 0.0
    elif e == 255:
        v = (1.0 + (p & 0x7FFFFF) / 8388608.0) * 2.0 ** 128
    else:
        v = float(np.array([p & 0x7FFFFFFF], dtype=np.uint32).view(np.float32)[0])
    return -v if p & SIGN else v


def f32_bits(x):
    with np.errstate(over="ignore"):
        return int(np.array([x], dtype=np.float32).view(np.uint32)[0])


def bits_to_f32(p):
    return np.array([p], dtype=np.uint32).view(np.float32)[0]


class Machine:
    def __init__(self):
        self.vf = [[0, 0, 0, 0] for _ in range(32)]
        self.vf[0] = [0, 0, 0, ONE]
        self.acc = [0, 0, 0, 0]
        self.i = self.q = self.r = 0
        self.vi = [0] * 16
        self.mem = [[0, 0, 0, 0] for _ in range(1024)]
        self.pair = 0

    # Errors.
    def fail(self, text, pair=None):
        raise Wx1Error("WX1 particle program: %s at pair %03x (not modelled)" % (text, self.pair if pair is None else pair))

    def cf(self, x):
        if math.isnan(x):
            self.fail("a NaN result")
        sign = SIGN if math.copysign(1.0, x) < 0 else 0
        m = f32_bits(abs(x))
        if exponent(m) == 255:
            h = f32_bits(abs(x) * 0.5)
            mag = 0x7FFFFFFF if exponent(h) == 255 else h + 0x800000
        elif exponent(m) == 0:
            mag = 0
        else:
            mag = m
        return sign | mag

    def add_(self, a, b):
        return self.cf(read(a) + read(b))

    def sub_(self, a, b):
        return self.cf(read(a) - read(b))

    def mul_(self, a, b):
        return self.cf(read(a) * read(b))

    @staticmethod
    def key(p):
        m = p & 0x7FFFFFFF
        return -m if p & SIGN else m

    def max_(self, a, b):
        if self.key(a) == self.key(b) and a != b:
            self.fail("MAX/MINI of equal values with different bits")
        return a if self.key(a) >= self.key(b) else b

    def min_(self, a, b):
        if self.key(a) == self.key(b) and a != b:
            self.fail("MAX/MINI of equal values with different bits")
        return a if self.key(a) <= self.key(b) else b

    # Operand forms: a register number, ("bc", reg, comp), ("I",), ("Q",),
    # ("k", pattern).
    def operand(self, o):
        if isinstance(o, int):
            return list(self.vf[o])
        if o[0] == "bc":
            return [self.vf[o[1]]["xyzw".index(o[2])]] * 4
        if o[0] == "I":
            return [self.i] * 4
        if o[0] == "Q":
            return [self.q] * 4
        if o[0] == "k":
            return [o[1]] * 4
        raise ValueError(o)

    def dest(self, d, mask, values):
        comps = ["xyzw".index(c) for c in mask]
        if d == "ACC":
            for k in comps:
                self.acc[k] = values[k]
        elif d != 0:
            for k in comps:
                self.vf[d][k] = values[k]

    def binop(self, f, d, mask, a, b):
        av, bv = self.operand(a), self.operand(b)
        out = [0] * 4
        for c in mask:
            k = "xyzw".index(c)
            out[k] = f(av[k], bv[k])
        self.dest(d, mask, out)

    def ADD(self, d, mask, a, b):
        self.binop(self.add_, d, mask, a, b)

    def SUB(self, d, mask, a, b):
        self.binop(self.sub_, d, mask, a, b)

    def MUL(self, d, mask, a, b):
        self.binop(self.mul_, d, mask, a, b)

    def MADD(self, d, mask, a, b):
        acc = list(self.acc)
        av, bv = self.operand(a), self.operand(b)
        out = [0] * 4
        for c in mask:
            k = "xyzw".index(c)
            out[k] = self.add_(acc[k], self.mul_(av[k], bv[k]))
        self.dest(d, mask, out)

    def MSUB(self, d, mask, a, b):
        acc = list(self.acc)
        av, bv = self.operand(a), self.operand(b)
        out = [0] * 4
        for c in mask:
            k = "xyzw".index(c)
            out[k] = self.sub_(acc[k], self.mul_(av[k], bv[k]))
        self.dest(d, mask, out)

    def MAX(self, d, mask, a, b):
        self.binop(self.max_, d, mask, a, b)

    def MINI(self, d, mask, a, b):
        self.binop(self.min_, d, mask, a, b)

    def OPMULA(self, a, b):
        av, bv = self.vf[a], self.vf[b]
        self.acc[0] = self.mul_(av[1], bv[2])
        self.acc[1] = self.mul_(av[2], bv[0])
        self.acc[2] = self.mul_(av[0], bv[1])

    def OPMSUB(self, d, a, b):
        av, bv = self.vf[a], self.vf[b]
        out = [self.sub_(self.acc[0], self.mul_(av[1], bv[2])),
               self.sub_(self.acc[1], self.mul_(av[2], bv[0])),
               self.sub_(self.acc[2], self.mul_(av[0], bv[1])), 0]
        self.dest(d, "xyz", out)

    def FTOI0(self, d, mask, a):
        av = self.operand(a)
        out = [0] * 4
        for c in mask:
            k = "xyzw".index(c)
            v = read(av[k])
            if v >= 2147483647.0:
                out[k] = 0x7FFFFFFF
            elif v <= -2147483648.0:
                out[k] = 0x80000000
            else:
                out[k] = int(v) & 0xFFFFFFFF
        self.dest(d, mask, out)

    def ITOF0(self, d, mask, a):
        av = self.operand(a)
        out = [0] * 4
        for c in mask:
            k = "xyzw".index(c)
            n = av[k] - (1 << 32) if av[k] & SIGN else av[k]
            out[k] = f32_bits(np.float32(n))
        self.dest(d, mask, out)

    def MOVE(self, d, mask, a):
        self.dest(d, mask, self.operand(a))

    def MR32(self, d, a):
        av = self.operand(a)
        self.dest(d, "xyzw", [av[1], av[2], av[3], av[0]])

    def DIV(self, a, b):
        if exponent(b) == 0:
            self.q = 0x7FFFFFFF | ((a ^ b) & SIGN)
        else:
            self.q = self.cf(read(a) / read(b))

    def SQRT(self, b):
        self.q = self.cf(math.sqrt(abs(read(b))))

    def RSQRT(self, a, b):
        if exponent(b) == 0:
            self.fail("RSQRT of zero")
        s = float(np.float32(math.sqrt(abs(read(b)))))
        self.q = self.cf(read(a) / s)

    def LQ(self, d, address):
        if d != 0:
            self.vf[d] = list(self.mem[address & 0x3FF])

    def SQ(self, s, address):
        self.mem[address & 0x3FF] = list(self.vf[s])

    def RXOR(self, value):
        self.r = (self.r ^ value) & 0x7FFFFF

    def RNEXT(self):
        self.r = ((self.r << 1) & 0x7FFFFF) | (((self.r >> 22) ^ (self.r >> 4)) & 1)

    def G(self, d, comp):
        self.vf[d]["xyzw".index(comp)] = self.r | ONE

    def comp(self, reg, c):
        return self.vf[reg]["xyzw".index(c)]


def low16(word):
    v = word & 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


def s16(v):
    v &= 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


def clip_bits(p):
    limit = abs(read(p[3]))
    bits = 0
    for k in range(3):
        v = read(p[k])
        if v > limit:
            bits |= 1 << (2 * k)
        if v < -limit:
            bits |= 2 << (2 * k)
    return bits
