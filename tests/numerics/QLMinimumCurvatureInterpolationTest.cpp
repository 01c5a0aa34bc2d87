/*
 * Checks interpolation by weighted radial basis functions against values worked out by hand.
 * Samples go in through addInput, a linear system over their pairwise distances gives the weights,
 * and mapInput sums the weighted basis values at a point. Several tests call mapInput straight
 * after adding samples, so they depend on the system being solved on demand. Replacing or removing
 * samples marks the matrix invalid, while a new rho reaches the weights at the next build.
 */
#include "QLMinimumCurvatureInterpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

namespace {

// The start value -999 stays visible when mapInput writes nothing, which the singular case relies
// on. One double is passed each way, so both dimensions of the interpolation have to be 1.
double map1(QLMinimumCurvatureInterpolation &interpolation, double x)
{
    double out = -999.0;
    interpolation.mapInput(&x, &out);
    return out;
}

void add1(QLMinimumCurvatureInterpolation &interpolation, double x, double y) { interpolation.addInput(&x, &y); }

std::string messageOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const QLInterpolationError &error) {
        return error.what();
    }
    return "no error";
}

TEST(RadialBasisInterpolationTest, NoSamplesMapToZero)
{
    // Different input and output dimensions make a mix-up of the two show. The output starts at 7,
    // so the zeros must really be written, and a system without samples counts as built.
    QLHardyInterpolation hardy(2, 3);
    EXPECT_TRUE(hardy.buildMatrixIfNeeded());
    const double in[2] = {4, 5};
    double out[3] = {7, 7, 7};
    hardy.mapInput(in, out);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(out[2], 0.0);
}

TEST(RadialBasisInterpolationTest, HardyReproducesItsSamples)
{
    // Basis sqrt(d^2 + 1): the system [1 r2; r2 1] w = (0, 1), r2 = sqrt 2,
    // gives w = (sqrt 2, -1), so at 0.5 the value is sqrt(1.25) (sqrt 2 - 1).
    QLHardyInterpolation hardy(1, 1);
    // setRho returns the value it replaces: 0 for a new object here, 1 at the second call below.
    EXPECT_EQ(hardy.setRho(1.0), 0.0);
    add1(hardy, 0, 0);
    add1(hardy, 1, 1);
    EXPECT_NEAR(map1(hardy, 0.0), 0.0, 1e-12);
    EXPECT_NEAR(map1(hardy, 1.0), 1.0, 1e-12);
    EXPECT_NEAR(map1(hardy, 0.5), std::sqrt(1.25) * (std::sqrt(2.0) - 1.0), 1e-12);
    EXPECT_NEAR(hardy.weight(0, 0), std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(hardy.weight(1, 0), -1.0, 1e-12);

    // A new rho keeps the old weights until the next build: at 0 the value
    // is sqrt 2 sqrt 3 - sqrt 4.
    EXPECT_EQ(hardy.setRho(3.0), 1.0);
    EXPECT_NEAR(map1(hardy, 0.0), std::sqrt(6.0) - 2.0, 1e-12);
    // An explicit build is needed, because mapInput alone kept using the weights fitted for rho 1.
    ASSERT_TRUE(hardy.buildMatrix());
    EXPECT_NEAR(map1(hardy, 0.0), 0.0, 1e-12);
}

// The basis d^2 ln d^2 is 0 at distance 0, so the first pivot is 0 and elimination without a row
// exchange would divide by it.
TEST(RadialBasisInterpolationTest, ThinPlateSolvesAroundItsZeroDiagonal)
{
    // Samples 0 -> 1 and 2 -> 3: the system [0 L; L 0] w = (1, 3) with
    // L = 4 ln 4 has w = (3 / L, 1 / L). At 1 both distances are 1, so the
    // basis is 0; at 4 the value is 16 ln 16 * 3 / L + 4 ln 4 / L = 25.
    QLMinimumCurvatureInterpolation plate(1, 1);
    add1(plate, 0, 1);
    add1(plate, 2, 3);
    EXPECT_NEAR(map1(plate, 0.0), 1.0, 1e-12);
    EXPECT_NEAR(map1(plate, 2.0), 3.0, 1e-12);
    EXPECT_NEAR(map1(plate, 1.0), 0.0, 1e-12);
    EXPECT_NEAR(map1(plate, 4.0), 25.0, 1e-12);
}

TEST(RadialBasisInterpolationTest, EachBasisReproducesSamplesInSeveralDimensions)
{
    const double inputs[4][2] = {{0, 0}, {1, 0}, {0, 2}, {1.5, 1}};
    const double outputs[4][2] = {{1, -1}, {2, 0}, {3, 5}, {-4, 0.5}};
    std::unique_ptr<QLMinimumCurvatureInterpolation> interpolations[] = {
        std::make_unique<QLMinimumCurvatureInterpolation>(2, 2),
        std::make_unique<QLHardyInterpolation>(2, 2),
        std::make_unique<QLGaussInterpolation>(2, 2),
        std::make_unique<QLExponentialInterpolation>(2, 2),
    };
    for (auto &interpolation : interpolations) {
        if (auto *shaped = dynamic_cast<QLHardyInterpolation *>(interpolation.get()))
            shaped->setRho(0.5);
        for (int i = 0; i < 4; ++i)
            interpolation->addInput(inputs[i], outputs[i]);
        for (int i = 0; i < 4; ++i) {
            double out[2];
            interpolation->mapInput(inputs[i], out);
            EXPECT_NEAR(out[0], outputs[i][0], 1e-9) << typeid(*interpolation).name() << " " << i;
            EXPECT_NEAR(out[1], outputs[i][1], 1e-9) << typeid(*interpolation).name() << " " << i;
        }
    }
}

TEST(RadialBasisInterpolationTest, BasisValues)
{
    // d^2 = 9 + 16 = 25 between (0, 0) and (3, 4).
    const double p[2] = {0, 0};
    const double q[2] = {3, 4};
    QLMinimumCurvatureInterpolation plate(2, 1);
    QLHardyInterpolation hardy(2, 1);
    QLGaussInterpolation gauss(2, 1);
    QLExponentialInterpolation exponential(2, 1);
    hardy.setRho(11);
    gauss.setRho(5);
    exponential.setRho(2);
    // The function takes the object as its first argument and reads rho from it. Hardy adds rho
    // unsquared, sqrt(25 + 11) = 6; Gauss divides the squared distance, 25 / 5 = 5; the
    // exponential divides the plain distance, 5 / 2 = 2.5.
    EXPECT_NEAR(plate.radialBasisFunction()(&plate, p, q), 25 * std::log(25.0), 1e-12);
    EXPECT_NEAR(hardy.radialBasisFunction()(&hardy, p, q), 6.0, 1e-12);
    EXPECT_NEAR(gauss.radialBasisFunction()(&gauss, p, q), std::exp(-5.0), 1e-15);
    EXPECT_NEAR(exponential.radialBasisFunction()(&exponential, p, q), std::exp(-2.5), 1e-15);
}

TEST(RadialBasisInterpolationTest, ZeroRhoGivesOneAtTheSampleAndZeroElsewhere)
{
    QLGaussInterpolation gauss(1, 1);
    QLExponentialInterpolation exponential(1, 1);
    // rho is not set here and starts at 0, where the quotient of distance and rho would be 0 / 0
    // at a sample. Taking the basis as 1 there and 0 elsewhere makes the matrix the identity, so
    // the weights are the outputs 5 and 7.
    for (QLHardyInterpolation *shaped :
         {static_cast<QLHardyInterpolation *>(&gauss), static_cast<QLHardyInterpolation *>(&exponential)}) {
        add1(*shaped, 0, 5);
        add1(*shaped, 1, 7);
        EXPECT_EQ(map1(*shaped, 0.0), 5.0);
        EXPECT_EQ(map1(*shaped, 1.0), 7.0);
        EXPECT_EQ(map1(*shaped, 0.5), 0.0);
    }
}

TEST(RadialBasisInterpolationTest, SingularSystemLeavesTheOutputAlone)
{
    // Two samples at the same point make two equal rows.
    QLHardyInterpolation hardy(1, 1);
    hardy.setRho(1);
    add1(hardy, 2, 1);
    add1(hardy, 2, 3);
    // With rho 1 all four entries are sqrt(0 + 1) = 1, so elimination leaves a zero pivot.
    // mapInput then returns without writing.
    EXPECT_FALSE(hardy.buildMatrixIfNeeded());
    EXPECT_EQ(map1(hardy, 2.0), -999.0);
}

TEST(RadialBasisInterpolationTest, SampleManagement)
{
    QLHardyInterpolation hardy(1, 1);
    hardy.setRho(1);
    add1(hardy, 0, 0);
    add1(hardy, 1, 10);
    add1(hardy, 2, 20);
    add1(hardy, 3, 30);
    ASSERT_TRUE(hardy.buildMatrix());

    const double in = 5, out = 50;
    hardy.setInput(&in, &out, 1);
    EXPECT_FALSE(hardy.matrixIsValid());
    EXPECT_NEAR(map1(hardy, 5.0), 50.0, 1e-9);

    // The replaced sample kept index 1 although its point went from 1 to 5, as samples are not
    // sorted. This drops the points 0 and 5, and the sample at 2 becomes index 0.
    hardy.removeSamplesAt(0, 2);
    EXPECT_EQ(hardy.count(), 2u);
    EXPECT_FALSE(hardy.matrixIsValid());
    double gotIn = 0, gotOut = 0;
    hardy.getInput(&gotIn, &gotOut, 0);
    EXPECT_EQ(gotIn, 2.0);
    EXPECT_EQ(gotOut, 20.0);
    EXPECT_NEAR(map1(hardy, 3.0), 30.0, 1e-9);
}

TEST(RadialBasisInterpolationTest, ArgumentErrors)
{
    QLHardyInterpolation hardy(1, 1);
    add1(hardy, 0, 0);
    add1(hardy, 1, 1);
    double value = 0;
    // The huge count tests the range check against wrap-around: 1 + 0xFFFFFFFF is 0 in 32 bits, so
    // comparing that sum with the count would accept it. An index equal to the count is refused
    // even when nothing is to be removed.
    const struct {
        const char *what;
        std::function<void()> call;
        const char *message;
    } cases[] = {
        {"set at count", [&] { hardy.setInput(&value, &value, 2); }, "Index out of range"},
        {"get at count", [&] { hardy.getInput(&value, &value, 2); }, "Index out of range"},
        {"remove from count", [&] { hardy.removeSamplesAt(2, 0); }, "Index out of range"},
        {"remove past the end", [&] { hardy.removeSamplesAt(1, 2); }, "Count out of range"},
        {"remove a huge count", [&] { hardy.removeSamplesAt(1, 0xFFFFFFFFu); }, "Count out of range"},
        {"no input dimension", [] { QLGaussInterpolation(0, 1); }, "Number of dimensions must be positive"},
        {"no output dimension", [] { QLMinimumCurvatureInterpolation(1, 0); }, "Number of dimensions must be positive"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(messageOf(c.call), c.message) << c.what;
    EXPECT_EQ(hardy.count(), 2u);
}

} // namespace
