#include "LinearSolvers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(LinearSolversTest, GaussJordanSolvesTwoByTwo)
{
    // 2a + b = 5, a + 3b = 10: a = 1, b = 3.
    double a[] = {2, 1, 5, 1, 3, 10};
    ASSERT_TRUE(QLGaussJordan(a, 2, 1));
    EXPECT_DOUBLE_EQ(a[2], 1.0);
    EXPECT_DOUBLE_EQ(a[5], 3.0);
}

TEST(LinearSolversTest, GaussJordanPivotsPastAZeroDiagonalAndSolvesSeveralColumns)
{
    // No row can keep its place: the first diagonal entry is 0. Column one
    // is y + z = 3, x + z = 4, 2x + y = 5 (x = 2, y = 1, z = 2); column two
    // the same left sides equal to 2, 2, 3 (x = y = z = 1).
    double a[] = {
        0, 1, 1, 3, 2, 1, 0, 1, 4, 2, 2, 1, 0, 5, 3,
    };
    ASSERT_TRUE(QLGaussJordan(a, 3, 2));
    const double expected[3][2] = {{2, 1}, {1, 1}, {2, 1}};
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(a[i * 5 + 3 + c], expected[i][c], 1e-12) << i << "," << c;
}

TEST(LinearSolversTest, SingularSystemsAreRefused)
{
    double dependent[] = {1, 2, 3, 2, 4, 6};
    EXPECT_FALSE(QLGaussJordan(dependent, 2, 1));
    double tiny[] = {1e-21, 1};
    EXPECT_FALSE(QLGaussJordan(tiny, 1, 1));
    double empty[] = {0};
    EXPECT_TRUE(QLGaussJordan(empty, 0, 1));
}

// The line a + b t through (0, 0), (1, 1), (2, 1): the normal equations
// [3 3 | 2; 3 5 | 3] give a = 1/6, b = 1/2.
const double kLineRows[] = {1, 0, 0, 1, 1, 1, 1, 2, 1};

TEST(LinearSolversTest, LeastSquaresByNormalEquations)
{
    double b[6] = {};
    ASSERT_TRUE(QLGaussApproximation(kLineRows, b, 2, 1, 3));
    EXPECT_NEAR(b[2], 1.0 / 6.0, 1e-12);
    EXPECT_NEAR(b[5], 0.5, 1e-12);
}

TEST(LinearSolversTest, LeastSquaresByGivensRotations)
{
    std::vector<double> a(std::begin(kLineRows), std::end(kLineRows));
    ASSERT_TRUE(QLGivensRotation(a.data(), 2, 1, 3));
    EXPECT_NEAR(a[2], 1.0 / 6.0, 1e-12);
    EXPECT_NEAR(a[5], 0.5, 1e-12);

    // A coefficient column of zeros leaves no unique solution.
    double dependent[] = {1, 0, 1, 2, 0, 2, 3, 0, 4};
    EXPECT_FALSE(QLGivensRotation(dependent, 2, 1, 3));
}

} // namespace
