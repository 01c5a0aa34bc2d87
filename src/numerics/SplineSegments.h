#pragma once
// The segment a parameter t falls in, for curves of n >= 2 samples: t
// truncated toward zero (or floored, which is the same once limited) and
// limited to 0 ... n - 2. t must not be a NaN.

inline unsigned truncatedSegment(double t, unsigned n)
{
    const double last = double(n - 2);
    if (t <= 0.0)
        return 0;
    if (t >= last)
        return n - 2;
    return unsigned(t);
}
