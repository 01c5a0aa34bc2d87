/*
 * Pins the behaviour of five spline classes over samples whose coordinate 0 is the key. getVector
 * takes the key in coordinate 0 and fills in the others, holding the end samples outside the key
 * range; getVectorAt takes a parameter that counts samples, so 1.5 is halfway from sample 1 to
 * sample 2, and the linear and Catmull-Rom curves run on past the ends. addSample and setSample
 * keep the samples in key order and return the index reached. The later tests send splines through
 * property lists and binary archives and check what damaged input gives.
 */
#include "PropertyList.h"
#include "QLCatmullRomSpline.h"
#include "QLConstantSpline.h"
#include "QLGammaApproximation.h"
#include "QLLinearSpline.h"
#include "QLTrigonometricSpline.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

using Sample = std::vector<double>;

template <class Spline>
Spline splineOf(unsigned dimension, const std::vector<Sample> &samples)
{
    Spline spline(dimension);
    for (const Sample &sample : samples)
        spline.addSample(sample.data());
    return spline;
}

std::vector<Sample> samplesOf(const QLConstantSpline &spline)
{
    std::vector<Sample> samples;
    for (unsigned j = 0; j < spline.count(); ++j) {
        Sample sample(spline.dimension());
        spline.getSample(sample.data(), j);
        samples.push_back(sample);
    }
    return samples;
}

// Coordinate 1 of the evaluation by key at x.
double byKey(QLConstantSpline &spline, double x)
{
    double v[2] = {x, -999.0};
    spline.getVector(v);
    return v[1];
}

double byParameter(QLConstantSpline &spline, double t)
{
    double v[2] = {-999.0, -999.0};
    spline.getVectorAt(v, t);
    return v[1];
}

// Accepts SplineAssertionFailure alone, with exactly this text. ADD_FAILURE does not throw, so a
// call that returns normally is reported without ending the test.
template <class Call>
void expectFailure(Call call, const char *message)
{
    try {
        call();
        ADD_FAILURE() << "no failure, expected \"" << message << "\"";
    } catch (const SplineAssertionFailure &failure) {
        EXPECT_STREQ(failure.what(), message);
    }
}

const std::vector<Sample> kQuarters = {{0, 0}, {0.25, 0.25}, {0.5, 0.5}, {0.75, 0.75}, {1, 1}};

TEST(CatmullRomSplineTest, EvenlySpacedLineIsTheIdentityAndClampsOutside)
{
    // Samples on y = x at equal steps give tangents of slope 1, so the pieces reduce to the line
    // itself.
    auto spline = splineOf<QLCatmullRomSpline>(2, kQuarters);
    for (double x : {0.0, 0.1, 0.25, 0.3, 0.5, 0.61, 0.77, 0.999, 1.0}) {
        double v[2] = {x, -1};
        spline.getVector(v);
        EXPECT_NEAR(v[1], x, 1e-12) << "x = " << x;
        EXPECT_EQ(v[0], x) << "the key stays as given";
    }
    // Outside the keys the value must be exactly that of the end sample, hence EXPECT_EQ; an
    // infinite key must not reach the polynomial.
    for (double x : {-0.5, -1e300})
        EXPECT_EQ(byKey(spline, x), 0.0) << x;
    for (double x : {1.5, 1e300, double(INFINITY)})
        EXPECT_EQ(byKey(spline, x), 1.0) << x;
}

TEST(CatmullRomSplineTest, ShiftedLineHoldsBelowItsFirstKey)
{
    auto spline = splineOf<QLCatmullRomSpline>(2, {{0.2, 0}, {0.4, 0.25}, {0.6, 0.5}, {0.8, 0.75}, {1, 1}});
    EXPECT_NEAR(byKey(spline, 0.4), 0.25, 1e-12);
    EXPECT_NEAR(byKey(spline, 0.6), 0.5, 1e-12);
    // y = 1.25 x - 0.25 between the keys.
    EXPECT_NEAR(byKey(spline, 0.3), 0.125, 1e-12);
    EXPECT_NEAR(byKey(spline, 0.9), 0.875, 1e-12);
    for (double x : {0.2, 0.1, 0.0, -3.0})
        EXPECT_EQ(byKey(spline, x), 0.0) << x;
}

// An inner sample's tangent is the slope between its two neighbours times the width w of the
// segment. An inner segment has a tangent at both ends and is a cubic; the first and last have one
// and are quadratics.
TEST(CatmullRomSplineTest, SegmentFormsUseKeyScaledTangents)
{
    // Keys 0, 1, 3. First segment: w = 1, m1 = 1 * (2 - 0) / 3, so
    // y = (4/3) s - (1/3) s^2. Last segment: w = 2, m0 = 2 * (2 - 0) / 3,
    // so y = 1 + (4/3) s - (1/3) s^2.
    auto uneven = splineOf<QLCatmullRomSpline>(2, {{0, 0}, {1, 1}, {3, 2}});
    // Key 0.5 is s = 0.5: 4/6 - 1/12 = 7/12. Key 2 is halfway from 1 to 3, the same point as
    // parameter 1.5, so the two calls must agree.
    EXPECT_NEAR(byKey(uneven, 0.5), 7.0 / 12.0, 1e-12);
    EXPECT_NEAR(byKey(uneven, 2.0), 1.0 + 7.0 / 12.0, 1e-12);
    EXPECT_NEAR(byParameter(uneven, 1.5), 1.0 + 7.0 / 12.0, 1e-12);
    // Outside 0 ... n - 1 the end polynomial goes on: s = -1 gives -5/3.
    EXPECT_NEAR(byParameter(uneven, -1.0), -5.0 / 3.0, 1e-12);
    EXPECT_NEAR(byParameter(uneven, 1.0), 1.0, 1e-12);

    // Keys 0 .. 3, values 0, 1, 2, 5. Interior segment 1: m0 = 1, m1 = 2,
    // y = 1 + s - s^2 + s^3, so 1.375 at s = 0.5.
    auto interior = splineOf<QLCatmullRomSpline>(2, {{0, 0}, {1, 1}, {2, 2}, {3, 5}});
    EXPECT_NEAR(byParameter(interior, 1.5), 1.375, 1e-12);
    EXPECT_NEAR(byKey(interior, 1.5), 1.375, 1e-12);
    // Last segment: m0 = (5 - 1) / 2 = 2, y = 2 + 2 s + s^2: 3.25 at 0.5.
    EXPECT_NEAR(byKey(interior, 2.5), 3.25, 1e-12);
}

TEST(CatmullRomSplineTest, FewSamples)
{
    // Two samples: the straight segment, extended by parameter.
    auto two = splineOf<QLCatmullRomSpline>(2, {{0, 1}, {2, 5}});
    EXPECT_NEAR(byKey(two, 0.5), 2.0, 1e-12);
    // One segment beyond the last sample adds the step 4 again: 5 + 4 = 9. By key the value would
    // be held at 5.
    EXPECT_NEAR(byParameter(two, 2.0), 9.0, 1e-12);

    auto one = splineOf<QLCatmullRomSpline>(2, {{0.5, 7}});
    for (double x : {-1.0, 0.5, 3.0})
        EXPECT_EQ(byKey(one, x), 7.0) << x;
    EXPECT_EQ(byParameter(one, 3.0), 7.0);

    // Without samples there is no end value to hold, so the other coordinates become 0 and the key
    // stays.
    QLCatmullRomSpline none(3);
    double v[3] = {0.4, -1, -1};
    none.getVector(v);
    EXPECT_EQ(v[0], 0.4);
    EXPECT_EQ(v[1], 0.0);
    EXPECT_EQ(v[2], 0.0);
}

TEST(CatmullRomSplineTest, NoEvaluationGivesNaN)
{
    // The infinite value could turn into inf - inf or 0 * inf inside the polynomial. By key the
    // test asks just that no NaN comes out, not for a particular number.
    auto spline = splineOf<QLCatmullRomSpline>(2, {{0, 0}, {1, INFINITY}, {2, 0}});
    // NaN acts as parameter 0.
    EXPECT_EQ(byParameter(spline, NAN), 0.0);
    for (double x : {0.5, 1.5, double(NAN)})
        EXPECT_FALSE(std::isnan(byKey(spline, x))) << x;
}

TEST(SplineTest, ConstantLinearAndTrigonometricByParameter)
{
    const std::vector<Sample> samples = {{0, 10}, {2, 20}, {3, 50}};
    auto constant = splineOf<QLConstantSpline>(2, samples);
    auto linear = splineOf<QLLinearSpline>(2, samples);
    // The pointers are to the base class, so the curve is chosen by virtual call. Linear at t = 3
    // adds the last step (1, 30) once more to (3, 50), giving (4, 80); at t = -1 it takes (2, 10)
    // off (0, 10), giving (-2, 0).
    const struct {
        QLConstantSpline *spline;
        double t;
        Sample expected;
    } cases[] = {
        // Nearest sample, halves going up, limited to the samples.
        {&constant, 0.49, {0, 10}},
        {&constant, 0.5, {2, 20}},
        {&constant, -3, {0, 10}},
        {&constant, 7, {3, 50}},
        // Every coordinate interpolated, end segments extended.
        {&linear, 0.5, {1, 15}},
        {&linear, 1.5, {2.5, 35}},
        {&linear, -1, {-2, 0}},
        {&linear, 3, {4, 80}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.spline->className().toStdString() << " t = " << c.t);
        double v[2] = {-1, -1};
        c.spline->getVectorAt(v, c.t);
        EXPECT_NEAR(v[0], c.expected[0], 1e-12);
        EXPECT_NEAR(v[1], c.expected[1], 1e-12);
    }

    // Keys 0 .. 3, values 0, 1, 3, 6; at s = 0.5 the weights are
    // 1/4 - sqrt(2)/4 (outer) and 1/4 + sqrt(2)/4 (inner).
    auto trig = splineOf<QLTrigonometricSpline>(2, {{0, 0}, {1, 1}, {2, 3}, {3, 6}});
    // Two of each add up to 1, since the square roots cancel, so equal samples would give a
    // constant curve.
    const double outer = 0.25 - std::sqrt(2.0) / 4.0;
    const double inner = 0.25 + std::sqrt(2.0) / 4.0;
    // Samples 0 to 3 have the weights outer, inner, inner, outer: outer * (0 + 6) + inner * (1 +
    // 3).
    EXPECT_NEAR(byParameter(trig, 1.5), outer * 6 + inner * 4, 1e-8);
    EXPECT_NEAR(byParameter(trig, 0.5), inner * 1 + outer * 3, 1e-8) << "first segment repeats sample 0";
    EXPECT_NEAR(byParameter(trig, 2.5), outer * 1 + inner * 3 + (inner + outer) * 6, 1e-8)
        << "last segment repeats the last sample";
    EXPECT_NEAR(byParameter(trig, 2.0), 3.0, 1e-8);
    double v[2] = {-7, -7};
    // Unlike the constant and linear curves above, this one leaves coordinate 0 to the caller.
    trig.getVectorAt(v, 1.0);
    EXPECT_EQ(v[0], -7) << "coordinate 0 is not written";
}

TEST(SplineTest, ByKeyHoldsTheEndsAndSetsTheKeyBack)
{
    const std::vector<Sample> samples = {{0, 10}, {2, 20}, {3, 50}};
    auto constant = splineOf<QLConstantSpline>(2, samples);
    auto linear = splineOf<QLLinearSpline>(2, samples);
    // The key is turned into a parameter within its segment: 0.9 between 0 and 2 is t = 0.45 and
    // rounds to sample 0, while 1.0 is t = 0.5 and rounds up. Evaluation by parameter writes
    // coordinate 0 as well, so between the ends the requested key has to stand there again
    // afterwards.
    const struct {
        QLConstantSpline *spline;
        double x;
        Sample expected;
    } cases[] = {
        {&constant, 0.9, {0.9, 10}},
        {&constant, 1.0, {1.0, 20}}, // t = 0.5
        {&linear, 1.0, {1.0, 15}},
        {&linear, 2.5, {2.5, 35}},
        // At the ends the end sample's key is left in coordinate 0.
        {&linear, -1, {0, 10}},
        {&linear, 5, {3, 50}},
        {&constant, 3, {3, 50}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.spline->className().toStdString() << " x = " << c.x);
        double v[2] = {c.x, -1};
        c.spline->getVector(v);
        EXPECT_NEAR(v[0], c.expected[0], 1e-12);
        EXPECT_NEAR(v[1], c.expected[1], 1e-12);
    }
    // A single sample serves the linear curve too.
    auto one = splineOf<QLLinearSpline>(2, {{1, 4}});
    EXPECT_EQ(byKey(one, 0.5), 4.0);
    EXPECT_EQ(byKey(one, 9.0), 4.0);
}

TEST(SplineTest, AddSampleKeepsKeyOrderAndReturnsTheIndex)
{
    QLConstantSpline three(2);
    EXPECT_EQ(three.addSample(Sample{3, 0}.data()), 0u);
    EXPECT_EQ(three.addSample(Sample{1, 0}.data()), 0u);
    EXPECT_EQ(three.addSample(Sample{2, 0}.data()), 1u);
    EXPECT_EQ(samplesOf(three), (std::vector<Sample>{{1, 0}, {2, 0}, {3, 0}}));

    // Enough samples for the bisection; coordinate 1 numbers the additions,
    // so equal keys must keep the order they came in (a stable sort).
    const double keys[] = {5, 3, 9, 3, 1, 7, 5, 5, 0, 12, 8, 3, 2, 11, 6, 4, 10, 5, 1, 9, 5, 5, 13, 5};
    QLConstantSpline spline(2);
    std::vector<Sample> added;
    for (double key : keys) {
        const Sample sample = {key, double(added.size())};
        // A new sample goes behind those with an equal key, so its index is the number of earlier
        // keys not above it. The second 3 comes after 5, 3 and 9 and lands at index 1.
        const auto before = std::count_if(added.begin(), added.end(), [&](const Sample &s) { return s[0] <= key; });
        EXPECT_EQ(spline.addSample(sample.data()), unsigned(before)) << "key " << key;
        added.push_back(sample);
    }
    std::stable_sort(added.begin(), added.end(), [](const Sample &a, const Sample &b) { return a[0] < b[0]; });
    EXPECT_EQ(samplesOf(spline), added);
}

TEST(SplineTest, SetSampleMovesItToItsPlace)
{
    auto spline = splineOf<QLConstantSpline>(2, {{1, 10}, {2, 20}, {3, 30}, {4, 40}});
    // The index returned counts after the old sample has been taken out: without key 1, key 3.5
    // goes behind 2 and 3, at index 2.
    EXPECT_EQ(spline.setSample(Sample{3.5, 99}.data(), 0), 2u);
    EXPECT_EQ(samplesOf(spline), (std::vector<Sample>{{2, 20}, {3, 30}, {3.5, 99}, {4, 40}}));
    EXPECT_EQ(spline.setSample(Sample{0.5, 77}.data(), 3), 0u);
    EXPECT_EQ(samplesOf(spline), (std::vector<Sample>{{0.5, 77}, {2, 20}, {3, 30}, {3.5, 99}}));
    EXPECT_EQ(spline.setSample(Sample{2.5, 55}.data(), 2), 2u);
    EXPECT_EQ(spline.setSample(Sample{2, 66}.data(), 3), 2u) << "after the equal key 2";
    EXPECT_EQ(samplesOf(spline), (std::vector<Sample>{{0.5, 77}, {2, 20}, {2, 66}, {2.5, 55}}));

    // Evaluation follows the change: the constant curve at key 0.6 is now
    // the first sample's value.
    EXPECT_EQ(byKey(spline, 0.6), 77.0);
}

TEST(SplineTest, BadIndexesAndDimensionsFailAndChangeNothing)
{
    expectFailure([] { QLCatmullRomSpline spline(0); }, "Number of dimensions must be positive");
    // The default constructor leaves the spline without a usable dimension and does not fail;
    // addSample refuses instead, before anything is stored.
    QLConstantSpline undimensioned;
    expectFailure([&] { undimensioned.addSample(Sample{1}.data()); }, "Number of dimensions must be positive");
    EXPECT_EQ(undimensioned.count(), 0u);

    const std::vector<Sample> samples = {{1, 10}, {2, 20}};
    auto spline = splineOf<QLLinearSpline>(2, samples);
    Sample out = {-1, -1};
    expectFailure([&] { spline.getSample(out.data(), 2); }, "Index out of range");
    expectFailure([&] { spline.setSample(Sample{0, 0}.data(), 2); }, "Index out of range");
    expectFailure([&] { spline.removeSampleAt(2); }, "Index out of range");
    // addSampleAt accepts index 2, the count, as an append, so 3 is the first it refuses.
    expectFailure([&] { spline.addSampleAt(Sample{0, 0}.data(), 3); }, "Index out of range");
    EXPECT_EQ(out, (Sample{-1, -1}));
    EXPECT_EQ(samplesOf(spline), samples);

    // At count, addSampleAt appends as told, whatever the key.
    spline.addSampleAt(Sample{0, 5}.data(), 2);
    EXPECT_EQ(samplesOf(spline), (std::vector<Sample>{{1, 10}, {2, 20}, {0, 5}}));
    // addSampleAt does not look at keys, so key 9 may stand first; keeping the order is up to its
    // caller. The removal then takes out (1, 10).
    spline.addSampleAt(Sample{9, 9}.data(), 0);
    spline.removeSampleAt(1);
    EXPECT_EQ(samplesOf(spline), (std::vector<Sample>{{9, 9}, {2, 20}, {0, 5}}));
}

TEST(SplineTest, ClosestSample)
{
    QLConstantSpline empty(2);
    // 0 is also the index of a real sample, so a caller has to check the count before using it.
    EXPECT_EQ(empty.closestSampleTo(Sample{5, 5}.data()), 0u);
    auto spline = splineOf<QLConstantSpline>(2, {{0, 0}, {1, 1}, {2, 0}});
    // Squared distances 2.5, 0.5 and 0.5: the first of the two wins.
    EXPECT_EQ(spline.closestSampleTo(Sample{1.5, 0.5}.data()), 1u);
    EXPECT_EQ(spline.closestSampleTo(Sample{1.9, -1}.data()), 2u);
    EXPECT_EQ(spline.closestSampleTo(Sample{-4, 3}.data()), 0u);
}

// With ends at (0, 0) and (1, 1) the curve is x^(1 / gamma), and the samples in between serve to
// fit gamma: ln 0.25 / ln 0.5 = 2, so key 0.5625 gives its square root 0.75.
TEST(GammaApproximationTest, FitsTheExponent)
{
    auto spline = splineOf<QLGammaApproximation>(2, {{0, 0}, {1, 1}});
    // Two samples leave nothing to fit, and gamma is 1, the straight line.
    EXPECT_EQ(spline.gamma(), 1.0);
    EXPECT_NEAR(byKey(spline, 0.3), 0.3, 1e-12);
    // Adding a sample refits: 0.25^(1/2) = 0.5.
    spline.addSample(Sample{0.25, 0.5}.data());
    EXPECT_NEAR(spline.gamma(), 2.0, 1e-12);
    EXPECT_NEAR(byKey(spline, 0.5625), 0.75, 1e-12);
    double below[2] = {-1, -1};
    spline.getVector(below);
    EXPECT_EQ(below[0], 0.0) << "sample 0 itself";
    EXPECT_EQ(below[1], 0.0);
    EXPECT_EQ(byKey(spline, 2.0), 1.0);
    // By parameter: the nearest sample.
    EXPECT_EQ(byParameter(spline, 0.6), 0.5);
}

TEST(GammaApproximationTest, DegenerateFits)
{
    // The interior sample at the top contributes nothing (ln 1 = 0).
    auto top = splineOf<QLGammaApproximation>(2, {{0, 0}, {0.5, 1}, {1, 1}});
    EXPECT_EQ(top.gamma(), 1.0);

    // Coordinate 2 is flat (5 at both ends) and stays out of the fit.
    auto flat = splineOf<QLGammaApproximation>(3, {{0, 0, 5}, {0.25, 0.5, 9}, {1, 1, 5}});
    // The range of coordinate 2 is 0, so the 9 cannot be scaled by it; coordinate 1 alone gives ln
    // 0.25 / ln 0.5 = 2.
    EXPECT_NEAR(flat.gamma(), 2.0, 1e-12);
    double v[3] = {0.5625, -1, -1};
    flat.getVector(v);
    EXPECT_NEAR(v[1], 0.75, 1e-12);
    EXPECT_EQ(v[2], 5.0);

    // All keys equal: no fit, the ends hold.
    auto narrow = splineOf<QLGammaApproximation>(2, {{1, 0}, {1, 0.5}, {1, 1}});
    EXPECT_EQ(narrow.gamma(), 1.0);
    EXPECT_EQ(byKey(narrow, 1.0), 0.0);
    EXPECT_EQ(byKey(narrow, 2.0), 1.0);
    EXPECT_FALSE(std::isnan(byKey(narrow, NAN)));
}

TEST(SplineTest, ParameterDictionaryRoundTrip)
{
    // The second sample has the lowest key and becomes Coordinate1: the entries are numbered from
    // 1 in key order. The text has six decimals, which 0.25 and 0.875 fit exactly; values with
    // more digits would not come back equal.
    auto spline = splineOf<QLCatmullRomSpline>(2, {{0.25, 0.25}, {0, 0}, {1, 0.875}});
    const PropertyList dictionary = spline.parameterDictionary();
    EXPECT_EQ(dictionary.value("SplineClass"), PropertyList("QLCatmullRomSpline"));
    EXPECT_EQ(dictionary.value("Dimension").doubleValue(), 2.0);
    EXPECT_EQ(dictionary.value("Coordinate1"), PropertyList("0.000000 0.000000"));
    EXPECT_EQ(dictionary.value("Coordinate2"), PropertyList("0.250000 0.250000"));
    EXPECT_EQ(dictionary.value("Coordinate3"), PropertyList("1.000000 0.875000"));
    EXPECT_FALSE(dictionary.contains("Coordinate4"));

    std::unique_ptr<QLConstantSpline> back = QLConstantSpline::splineFromParameterDictionary(dictionary);
    ASSERT_TRUE(back);
    EXPECT_TRUE(dynamic_cast<QLCatmullRomSpline *>(back.get()));
    EXPECT_EQ(samplesOf(*back), samplesOf(spline));

    for (const char *name : {"QLConstantSpline", "QLLinearSpline", "QLTrigonometricSpline", "QLGammaApproximation"}) {
        PropertyList renamed = dictionary;
        renamed.insert("SplineClass", name);
        auto made = QLConstantSpline::splineFromParameterDictionary(renamed);
        ASSERT_TRUE(made) << name;
        EXPECT_EQ(made->className(), QString::fromLatin1(name));
    }
}

TEST(SplineTest, ReadingParameterDictionaries)
{
    // Coordinate2 is missing, and reading stops at that gap, so Coordinate3 is not taken.
    PropertyList gap = PropertyList::dictionary();
    gap.insert("SplineClass", "QLLinearSpline");
    gap.insert("Dimension", 2);
    gap.insert("Coordinate1", "0.5 1.5");
    gap.insert("Coordinate3", "2 3");
    auto spline = QLConstantSpline::splineFromParameterDictionary(gap);
    ASSERT_TRUE(spline);
    EXPECT_EQ(samplesOf(*spline), (std::vector<Sample>{{0.5, 1.5}}));

    // Samples come back in key order; what is not a number reads as 0.
    PropertyList mixed = gap;
    mixed.insert("Coordinate2", "0.25 junk");
    // The nan yields 0 and the 4 behind it is not used either: the sample is (0, 0) and sorts
    // first.
    mixed.insert("Coordinate3", "nan 4");
    spline = QLConstantSpline::splineFromParameterDictionary(mixed);
    ASSERT_TRUE(spline);
    EXPECT_EQ(samplesOf(*spline), (std::vector<Sample>{{0, 0}, {0.25, 0}, {0.5, 1.5}}));

    for (const char *name : {"", "NSObject", "QLRadialBasis"}) {
        PropertyList unknown = gap;
        unknown.insert("SplineClass", name);
        EXPECT_FALSE(QLConstantSpline::splineFromParameterDictionary(unknown)) << name;
    }
    PropertyList nameless = gap;
    nameless.remove("SplineClass");
    EXPECT_FALSE(QLConstantSpline::splineFromParameterDictionary(nameless));
    // Neither 0 nor -2 is positive, x is no number and 1e12 exceeds 32 bits. Bad input gives a
    // null pointer here, where the constructor fails for dimension 0.
    for (const PropertyList &dimension : {PropertyList(0), PropertyList(-2), PropertyList("x"), PropertyList(1e12)}) {
        PropertyList bad = gap;
        bad.insert("Dimension", dimension);
        EXPECT_FALSE(QLConstantSpline::splineFromParameterDictionary(bad)) << dimension.stringValue().toStdString();
    }
}

TEST(SplineTest, ArchiveRoundTrip)
{
    auto spline = splineOf<QLGammaApproximation>(2, {{0, 0}, {0.25, 0.5}, {1, 1}});
    EXPECT_NEAR(spline.gamma(), 2.0, 1e-12);
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        spline.encodeWithCoder(out);
    }
    // Two 32-bit counts and six doubles, big-endian.
    ASSERT_EQ(bytes.size(), 8 + 6 * 8);
    // Dimension 2, then count 3. The class name and gamma are not in the stream: the caller picks
    // the class to read with, and gamma has to come from the samples again.
    EXPECT_EQ(bytes.left(8), QByteArray::fromHex("0000000200000003"));
    EXPECT_EQ(bytes.mid(8 + 2 * 8, 8), QByteArray::fromHex("3fd0000000000000")) << "0.25";

    QDataStream in(bytes);
    auto back = QLGammaApproximation::initWithCoder(in);
    ASSERT_TRUE(back);
    // The spline does not count as initialized after decoding, yet gamma below is right, so the
    // fit happens on request.
    EXPECT_FALSE(back->isInitialized());
    EXPECT_EQ(samplesOf(*back), samplesOf(spline));
    EXPECT_NEAR(back->gamma(), 2.0, 1e-12);

    // One byte short leaves the last double incomplete, and a partly read spline must not be
    // returned.
    QByteArray cut = bytes.left(bytes.size() - 1);
    QDataStream truncated(cut);
    EXPECT_FALSE(QLGammaApproximation::initWithCoder(truncated));
    // A count far beyond the data fails at the data's end.
    QByteArray huge = QByteArray::fromHex("00000002ffffffff") + bytes.mid(8);
    // Reserving space by the stated count would ask for 16 bytes for each of 4294967295 samples,
    // about 64 GiB.
    QDataStream lying(huge);
    EXPECT_FALSE(QLCatmullRomSpline::initWithCoder(lying));
}

} // namespace
