/*
 * Solves linear systems held as row-major augmented matrices, n coefficient columns followed by m
 * right-hand sides, and leaves the solutions in the last m columns of the first n rows. Square
 * systems go through elimination with row pivoting. Overdetermined ones are fitted by least
 * squares, either by forming the normal equations and eliminating those, or by rotating the matrix
 * to triangular form in place.
 */
#include "LinearSolvers.h"

#include <cmath>

bool QLGaussJordan(double *a, int n, int m)
{
    const int s = n + m;
    for (int k = 0; k < n; ++k) {
        double *rowK = a + k * s;
        int p = k;
        for (int r = k + 1; r < n; ++r)
            if (std::fabs(a[r * s + k]) > std::fabs(a[p * s + k]))
                p = r;
        double *rowP = a + p * s;
        const double pivot = rowP[k];
        // The threshold is absolute, not relative to the matrix's scale; on failure a stays partly
        // reduced.
        if (std::fabs(pivot) < 1e-20)
            return false;
        // Swap rows k and p and normalise row k in one sweep; the order of the
        // two stores keeps this right when p is k.
        for (int j = k; j < s; ++j) {
            const double old = rowK[j];
            const double moved = rowP[j];
            rowP[j] = old;
            rowK[j] = moved / pivot;
        }
        for (int r = k + 1; r < n; ++r) {
            double *row = a + r * s;
            const double g = row[k];
            for (int j = k + 1; j < s; ++j)
                row[j] -= g * rowK[j];
            row[k] = 0.0;
        }
    }
    // Pivots are already 1, so no division is needed; coefficients above the diagonal are left
    // uncleared.
    for (int i = n - 1; i >= 0; --i) {
        double *row = a + i * s;
        for (int l = i + 1; l < n; ++l) {
            const double g = row[l];
            for (int c = 0; c < m; ++c)
                row[n + c] -= g * a[l * s + n + c];
        }
    }
    return true;
}

// Builds the n by n + m product of the transposed coefficients with the whole augmented matrix in
// b, leaving a intact; b must not overlap a.
bool QLGaussApproximation(const double *a, double *b, int n, int m, int rows)
{
    const int s = n + m;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < s; ++j) {
            double sum = 0.0;
            for (int r = 0; r < rows; ++r)
                sum += a[r * s + i] * a[r * s + j];
            b[i * s + j] = sum;
        }
    return QLGaussJordan(b, n, m);
}

// Needs rows >= n, because row k is read for every k < n. Overwrites a.
bool QLGivensRotation(double *a, int n, int m, int rows)
{
    const int s = n + m;
    for (int k = 0; k < n; ++k) {
        double *rowK = a + k * s;
        for (int r = k + 1; r < rows; ++r) {
            double *row = a + r * s;
            if (row[k] == 0.0)
                continue;
            // For rowK[k] = 3 and row[k] = 4, t = 0.75, sigma = 0.8 and gamma = 0.6, giving a new
            // diagonal of 5 and a zero below it.
            const double t = rowK[k] / row[k];
            const double sigma = 1.0 / std::sqrt(t * t + 1.0);
            const double gamma = sigma * t;
            rowK[k] = gamma * rowK[k] + sigma * row[k];
            row[k] = 0.0;
            for (int j = k + 1; j < s; ++j) {
                const double x = rowK[j];
                const double y = row[j];
                rowK[j] = gamma * x + sigma * y;
                row[j] = -sigma * x + gamma * y;
            }
        }
        // Only an exact zero is rejected, which protects the division by row[i] below.
        if (rowK[k] == 0.0)
            return false;
    }
    for (int i = n - 1; i >= 0; --i) {
        double *row = a + i * s;
        for (int l = i + 1; l < n; ++l) {
            const double g = row[l];
            for (int c = 0; c < m; ++c)
                row[n + c] -= g * a[l * s + n + c];
        }
        for (int c = 0; c < m; ++c)
            row[n + c] /= row[i];
    }
    return true;
}
