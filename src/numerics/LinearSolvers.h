#pragma once
// Dense linear solvers on row-major arrays of doubles. Each system row holds
// n coefficients followed by m right-hand values (row stride n + m).

// Solves the n x n system with m right-hand sides in place by Gauss-Jordan
// elimination with partial pivoting; the solutions end up in the last m
// columns. False when a pivot's magnitude falls below 1e-20.
bool QLGaussJordan(double *a, int n, int m);

// Least squares by normal equations: a holds `rows` rows of n + m values; b
// (n rows of n + m) receives the normal equations, which are then solved in
// place by QLGaussJordan, the solutions in b's last m columns.
bool QLGaussApproximation(const double *a, double *b, int n, int m, int rows);

// Least squares by Givens rotations on `rows` rows of n + m values, in place;
// the solutions end up in the last m columns of the first n rows. False when
// the coefficients are rank-deficient.
bool QLGivensRotation(double *a, int n, int m, int rows);
