#pragma once
// Small numeric helpers: rounding and sign functions, a fixed-point number
// formatter, powers of two, rectangle scaling, a small deterministic random
// number generator and two one-dimensional minimisers.
//
// A random-generator state is one unsigned 32-bit integer owned by the
// caller; every call that draws a number advances it. The same state always
// gives the same sequence on every machine.

#include "Geometry.h"

#include <cstdint>

// floor(x + 0.5): the nearest integer, halves toward plus infinity.
double QLRound(double x);

// -1, 0 or 1 by the sign of x; -0.0 gives 0 and a NaN gives -1.
double QLFSgn(double x);

// a if a > b, else b (so b when they are equal or either is a NaN).
double QLFMax(double a, double b);

// a if a < b, else b.
double QLFMin(double a, double b);

// Remainder of a / b taking the sign of the divisor (fmod folded by b).
double QLFMod(double a, double b);

// Formats x with decimals digits after the point, the integer part (with
// its sign) right-aligned in at least width characters; decimals <= 0
// writes floor(x) as an integer. Halves of the last digit round away from
// zero. The text lives in one process-wide 1,024-byte buffer that the next
// call overwrites; a longer text is cut at 1,023 characters.
const char *QLFormatDouble(double x, int width, int decimals);

// True when n has at most one bit set (so also for 0).
bool QLIsPowerOfTwo(uint32_t n);

// n if it is a power of two, else twice its highest set bit (0 above 2^31).
uint32_t QLHigherPowerOfTwo(uint32_t n);

// n if it is a power of two, else its highest set bit.
uint32_t QLLowerPowerOfTwo(uint32_t n);

// Scales x and width by sx, y and height by sy, in single precision.
Rect QLScaleRect(Rect rect, double sx, double sy);

// One generator step; the result lies in 0 .. 2^31 - 1.
int32_t QLRandom(uint32_t *state);

// A number in [0, 1) made from two generator steps.
double QLFRandom(uint32_t *state);

// Seeds the state with value (0 stands for 0x42424242), runs four steps and
// returns the result of the last.
int32_t QLSetSeed(uint32_t *state, uint32_t value);

// Seeds the state from a grid point; the same point always gives the same
// state. Returns what the final QLSetSeed returns.
int32_t QLSetSeedPoint(uint32_t *state, int32_t x, int32_t y);

// Seeds the state from the process id, a call counter and the clock, so
// consecutive calls give different states.
int32_t QLInitSeed(uint32_t *state);

// Abscissa of a minimum of f by golden-section search. (a, b, c) must
// bracket a minimum: b between a and c, f(b) below f(a) and f(c). tol is the
// relative tolerance of the abscissa; at most 96 narrowing steps are taken.
double QLGoldenSectionOptimization(double a, double b, double c, double (*f)(double x, void *context), void *context,
                                   double tol);

// Abscissa of a minimum of f by Brent's method (parabolic steps with
// golden-section fallback), on the same kind of bracket and tolerance as
// QLGoldenSectionOptimization; at most 96 iterations.
double QLBrentOptimization(double a, double b, double c, double (*f)(double x, void *context), void *context,
                           double tol);
