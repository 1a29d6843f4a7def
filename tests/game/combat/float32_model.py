"""The console's single-precision rules for the numpy models of the combat
tests: every sum, difference, product and quotient rounded to float32; a
case whose arithmetic meets a value that is not finite, a denormal or a
division by zero is left out (Discard), since the routines fail or flush
there and the models do not follow them."""

import numpy as np

f32 = np.float32
BIG = f32(3.4028235e38)


class Discard(Exception):
    """A case that would meet a denormal is left out."""


def chk(x):
    x = f32(x)
    if not np.isfinite(x):
        raise Discard()
    if x != 0 and abs(x) < np.finfo(np.float32).tiny:
        raise Discard()
    return x


def add(a, b):
    return chk(f32(a) + f32(b))


def sub(a, b):
    return chk(f32(a) - f32(b))


def mul(a, b):
    return chk(f32(a) * f32(b))


def div(a, b):
    if f32(b) == 0:
        raise Discard()
    return chk(f32(a) / f32(b))


def bits(x):
    return int(np.array([x], dtype=np.float32).view(np.uint32)[0])
