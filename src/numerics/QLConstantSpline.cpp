/*
 * Keeps samples in one flat array, evaluates them as a nearest-sample curve, and reads and writes
 * them as a stream or a dictionary. addSample and setSample place a sample through upperBound, and
 * getVector uses the same search to turn a key into a parameter for the virtual getVectorAt, so
 * lookup by key also works with a subclass's curve. Changing the samples clears the initialized
 * flag, and the next evaluation or dictionary save runs initializeSpline again. The key search
 * relies on ascending keys, which addSampleAt and decodeWithCoder leave to their callers.
 */
#include "QLConstantSpline.h"

#include "PropertyList.h"
#include "QLCatmullRomSpline.h"
#include "QLGammaApproximation.h"
#include "QLLinearSpline.h"
#include "QLTrigonometricSpline.h"

#include <QDataStream>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

namespace {

const char kIndexOutOfRange[] = "Index out of range";
const char kDimensionNotPositive[] = "Number of dimensions must be positive";

// Room for 1,024 bytes of samples before the first reallocation.
constexpr size_t kInitialCapacity = 1024 / sizeof(double);

} // namespace

QLConstantSpline::QLConstantSpline() { m_samples.reserve(kInitialCapacity); }

QLConstantSpline::QLConstantSpline(unsigned dimension) : QLConstantSpline()
{
    if (dimension == 0)
        throw SplineAssertionFailure(kDimensionNotPositive);
    m_dimension = dimension;
}

QLConstantSpline::~QLConstantSpline() = default;

QString QLConstantSpline::className() const { return QStringLiteral("QLConstantSpline"); }

// An override has to set the flag as well, or initializeSplineIfNeeded would repeat the fit at
// every evaluation.
void QLConstantSpline::initializeSpline() { m_splineInitialized = true; }

void QLConstantSpline::initializeSplineIfNeeded()
{
    if (!m_splineInitialized)
        initializeSpline();
}

// With a dimension of 0 the count would grow while m_samples stayed empty, and key() would then
// read past its end.
void QLConstantSpline::requireDimension() const
{
    if (m_dimension == 0)
        throw SplineAssertionFailure(kDimensionNotPositive);
}

// Bisection while more than six keys remain (at most 20 rounds; a key equal
// to x moves neither end), then a linear scan.
unsigned QLConstantSpline::upperBound(double x) const
{
    if (m_numSamples == 0)
        return 0;
    long lo = 0;
    long hi = long(m_numSamples) - 1;
    // Everything before lo has a key of at most x, and a lowered hi has a key above x, so the
    // answer stays within reach of the scan. With keys 0 to 9 and x = 7.5, mid = 4 raises lo to 4,
    // the loop ends as 4 + 5 < 9 fails, and the scan stops at 8. The round limit is what ends the
    // loop when key(mid) equals x.
    for (int round = 0; round < 20 && lo + 5 < hi; ++round) {
        const long mid = (lo + hi) / 2;
        const double k = key(unsigned(mid));
        if (k > x)
            hi = mid;
        if (k < x)
            lo = mid;
    }
    // If hi was never lowered, lo can run to m_numSamples, meaning that no key is above x. A NaN x
    // fails the comparison at once and gives 0.
    while (lo <= hi && key(unsigned(lo)) <= x)
        ++lo;
    return unsigned(lo);
}

unsigned QLConstantSpline::addSample(const double *sample)
{
    requireDimension();
    const size_t d = m_dimension;
    m_samples.insert(m_samples.end(), sample, sample + d);
    ++m_numSamples;
    markChanged();
    // A first sample is already in its final place.
    if (m_numSamples < 2)
        return 0;
    // The new last slot is given a key above the previous last one, so the
    // stored list stays ordered while setSample places the sample.
    m_samples[(m_numSamples - 1) * d] = key(m_numSamples - 2) + 1.0;
    // Adding key 2 to keys 1, 3 makes the list 1, 3, 4 for a moment; setSample then finds place 1,
    // shifts 3 up over the provisional slot and returns 1.
    return setSample(sample, m_numSamples - 1);
}

// An index equal to the count appends. The caller must pick an index that keeps the keys ascending
// if the spline is later searched by key.
void QLConstantSpline::addSampleAt(const double *sample, unsigned index)
{
    requireDimension();
    if (index > m_numSamples)
        throw SplineAssertionFailure(kIndexOutOfRange);
    const size_t d = m_dimension;
    m_samples.insert(m_samples.begin() + ptrdiff_t(index * d), sample, sample + d);
    ++m_numSamples;
    markChanged();
}

unsigned QLConstantSpline::setSample(const double *sample, unsigned index)
{
    if (index >= m_numSamples)
        throw SplineAssertionFailure(kIndexOutOfRange);
    const size_t d = m_dimension;
    // The search sees the old sample too; when it lies before the found
    // place, that place is one lower once it is taken out.
    const unsigned pos = upperBound(sample[0]);
    // Replacing index 0 of keys 1, 2, 3, 4 by key 3.5 gives pos = 3 and target = 2: samples 1 and
    // 2 move down one, and the result is 2, 3, 3.5, 4. Only the samples between the old and new
    // places move.
    const unsigned target = index < pos ? pos - 1 : pos;
    double *data = m_samples.data();
    if (target < index)
        std::memmove(data + (target + 1) * d, data + target * d, (index - target) * d * sizeof(double));
    else if (target > index)
        std::memmove(data + index * d, data + (index + 1) * d, (target - index) * d * sizeof(double));
    std::memmove(data + target * d, sample, d * sizeof(double));
    markChanged();
    return target;
}

unsigned QLConstantSpline::getSample(double *sample, unsigned index) const
{
    if (index >= m_numSamples)
        throw SplineAssertionFailure(kIndexOutOfRange);
    std::memcpy(sample, sampleData(index), m_dimension * sizeof(double));
    return index;
}

unsigned QLConstantSpline::closestSampleTo(const double *point) const
{
    unsigned best = 0;
    double bestDistance = 0.0;
    for (unsigned j = 0; j < m_numSamples; ++j) {
        double distance = 0.0;
        for (unsigned c = 0; c < m_dimension; ++c) {
            const double delta = coordinate(j, c) - point[c];
            distance += delta * delta;
        }
        // Sample 0 sets the first distance to beat; the strict comparison then keeps the lower
        // index on a tie.
        if (j == 0 || distance < bestDistance) {
            best = j;
            bestDistance = distance;
        }
    }
    return best;
}

void QLConstantSpline::removeSampleAt(unsigned index)
{
    if (index >= m_numSamples)
        throw SplineAssertionFailure(kIndexOutOfRange);
    const size_t d = m_dimension;
    m_samples.erase(m_samples.begin() + ptrdiff_t(index * d), m_samples.begin() + ptrdiff_t((index + 1) * d));
    --m_numSamples;
    markChanged();
}

void QLConstantSpline::replaceNaNs(double *vector, unsigned first) const
{
    // Only a NaN differs from itself, so infinities pass through unchanged.
    for (unsigned c = first; c < m_dimension; ++c)
        if (vector[c] != vector[c])
            vector[c] = 0.0;
}

bool QLConstantSpline::vectorWithoutSegment(double *vector) const
{
    const unsigned n = count();
    if (n >= 2)
        return false;
    // Coordinate 0 is left alone, so a key placed there by the caller survives.
    for (unsigned c = 1; c < m_dimension; ++c)
        vector[c] = n == 0 ? 0.0 : coordinate(0, c);
    replaceNaNs(vector, 1);
    return true;
}

// The nearest sample: j = t + 0.5 truncated, limited to 0 ... count - 1.
void QLConstantSpline::constantVectorAt(double *vector, double t) const
{
    if (m_numSamples == 0) {
        for (unsigned c = 1; c < m_dimension; ++c)
            vector[c] = 0.0;
        return;
    }
    const double u = t == t ? t + 0.5 : 0.5;
    const double last = double(m_numSamples - 1);
    // The limits are applied while u is still a double, because converting a negative or too large
    // value to unsigned is undefined. With 4 samples, t = 1.5 gives u = 2 and sample 2, while t =
    // 9 gives u = 9.5 and sample 3.
    const unsigned j = u <= 0.0 ? 0 : u >= last ? m_numSamples - 1 : unsigned(u);
    // This copies coordinate 0 too, replacing whatever key the caller had in vector[0].
    std::memcpy(vector, sampleData(j), m_dimension * sizeof(double));
    replaceNaNs(vector, 0);
}

void QLConstantSpline::getVectorAt(double *vector, double t)
{
    initializeSplineIfNeeded();
    constantVectorAt(vector, t);
}

void QLConstantSpline::getVector(double *vector)
{
    initializeSplineIfNeeded();
    const unsigned n = m_numSamples;
    if (n == 0) {
        for (unsigned c = 1; c < m_dimension; ++c)
            vector[c] = 0.0;
        return;
    }
    // Saved first, since getVectorAt may overwrite vector[0].
    const double x = vector[0];
    const unsigned pos = upperBound(x);
    if (pos == 0) {
        getVectorAt(vector, 0.0);
    } else if (pos == n) {
        getVectorAt(vector, double(n - 1));
    } else {
        const unsigned i = pos - 1;
        // Here key(i) <= x < key(i + 1), so the divisor is positive even among repeated keys. Keys
        // 0, 2, 6 with x = 3 give pos = 2, i = 1 and t = 1 + 1 / 4 = 1.25.
        const double t = double(i) + (x - key(i)) / (key(i + 1) - key(i));
        getVectorAt(vector, t);
        vector[0] = x;
    }
}

void QLConstantSpline::encodeWithCoder(QDataStream &stream) const
{
    stream << quint32(m_dimension) << quint32(m_numSamples);
    const QDataStream::FloatingPointPrecision precision = stream.floatingPointPrecision();
    // The stream's precision setting decides whether a double is written in 4 or 8 bytes. It is
    // forced to 8 here and in decodeWithCoder so that both agree whatever the caller had set, and
    // then put back.
    stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
    for (double value : m_samples)
        stream << value;
    stream.setFloatingPointPrecision(precision);
}

bool QLConstantSpline::decodeWithCoder(QDataStream &stream)
{
    quint32 dimension = 0;
    quint32 count = 0;
    stream >> dimension >> count;
    if (stream.status() != QDataStream::Ok || dimension > kMaximumDimension || (dimension == 0 && count > 0))
        return false;
    // Read as the data arrives: a count the stream does not hold fails
    // at its end rather than asking for the memory first.
    const QDataStream::FloatingPointPrecision precision = stream.floatingPointPrecision();
    stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
    // The product needs 64 bits: 65536 * 65536 would wrap to 0 in 32 bits and the samples would be
    // skipped.
    const uint64_t total = uint64_t(dimension) * count;
    std::vector<double> samples;
    samples.reserve(size_t(std::min<uint64_t>(total, 1 << 16)));
    for (uint64_t i = 0; i < total && stream.status() == QDataStream::Ok; ++i) {
        double value = 0.0;
        stream >> value;
        samples.push_back(value);
    }
    stream.setFloatingPointPrecision(precision);
    if (stream.status() != QDataStream::Ok)
        return false;
    // Members change only from here on, after the whole read has succeeded, which leaves the
    // spline intact on failure. The samples keep their stored order and are not sorted.
    m_dimension = dimension;
    m_numSamples = count;
    m_samples = std::move(samples);
    markChanged();
    return true;
}

void QLConstantSpline::saveParametersToDictionary(PropertyList &dictionary)
{
    initializeSplineIfNeeded();
    dictionary.insert(QStringLiteral("SplineClass"), className());
    dictionary.insert(QStringLiteral("Dimension"), double(m_dimension));
    for (unsigned j = 0; j < m_numSamples; ++j) {
        QString text;
        // "%f" keeps six decimals, so 0.12345678 is saved as 0.123457; encodeWithCoder keeps the
        // full double.
        for (unsigned c = 0; c < m_dimension; ++c)
            text += QString::asprintf(c == 0 ? "%f" : " %f", coordinate(j, c));
        dictionary.insert(QString::asprintf("Coordinate%u", j + 1), text);
    }
}

PropertyList QLConstantSpline::parameterDictionary()
{
    PropertyList dictionary = PropertyList::dictionary();
    saveParametersToDictionary(dictionary);
    return dictionary;
}

bool QLConstantSpline::readParameterDictionary(const PropertyList &dictionary)
{
    const int dimension = dictionary.value(QStringLiteral("Dimension")).intValue();
    if (dimension <= 0 || unsigned(dimension) > kMaximumDimension)
        return false;
    m_dimension = unsigned(dimension);
    m_numSamples = 0;
    m_samples.clear();
    markChanged();
    std::vector<double> sample(m_dimension);
    // Numbering starts at 1 and must have no gaps: with Coordinate1 and Coordinate3 only the first
    // is read.
    for (unsigned k = 1;; ++k) {
        const PropertyList &entry = dictionary.value(QString::asprintf("Coordinate%u", k));
        if (entry.isNone())
            break;
        const QString text = entry.stringValue();
        qsizetype position = 0;
        for (double &value : sample)
            if (!PropertyList::scanDouble(text, &position, &value))
                value = 0.0;
        // addSample sorts by key, so the entries may be listed in any key order.
        addSample(sample.data());
    }
    return true;
}

// "SplineClass" is not checked here; splineFromParameterDictionary is the call that chooses the
// class by it.
std::unique_ptr<QLConstantSpline> QLConstantSpline::initWithParameterDictionary(const PropertyList &dictionary)
{
    return makeFromDictionary<QLConstantSpline>(dictionary);
}

std::unique_ptr<QLConstantSpline> QLConstantSpline::initWithCoder(QDataStream &stream)
{
    return makeFromCoder<QLConstantSpline>(stream);
}

std::unique_ptr<QLConstantSpline> QLConstantSpline::splineFromParameterDictionary(const PropertyList &dictionary)
{
    using Factory = std::function<std::unique_ptr<QLConstantSpline>(const PropertyList &)>;
    // Each name must match what that class's className() returns, since saveParametersToDictionary
    // writes that string. A new subclass needs a row here, or its saved dictionaries give a null
    // pointer.
    static const std::pair<const char *, Factory> kClasses[] = {
        {"QLConstantSpline", &QLConstantSpline::initWithParameterDictionary},
        {"QLLinearSpline", &QLLinearSpline::initWithParameterDictionary},
        {"QLCatmullRomSpline", &QLCatmullRomSpline::initWithParameterDictionary},
        {"QLTrigonometricSpline", &QLTrigonometricSpline::initWithParameterDictionary},
        {"QLGammaApproximation", &QLGammaApproximation::initWithParameterDictionary},
    };
    const PropertyList &name = dictionary.value(QStringLiteral("SplineClass"));
    if (!name.isString())
        return nullptr;
    for (const auto &[className, make] : kClasses)
        if (name.stringValue() == QLatin1String(className))
            return make(dictionary);
    return nullptr;
}
