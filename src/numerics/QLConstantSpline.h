#pragma once
// Curves through a list of samples. Every sample is `dimension` doubles;
// coordinate 0 is its key. A curve is evaluated by parameter t (t = j lies
// on sample j, fractions between samples) or by key (the caller gives
// coordinate 0 and receives the others, held at the end samples outside the
// keys' range). This base class is the piecewise constant curve (nearest
// sample); the subclasses share its storage and key search.
//
// Samples added with addSample or moved with setSample stay in key order,
// a sample whose key equals existing keys going after them. Evaluation
// never gives a NaN: a NaN parameter acts as 0 and a coordinate that would
// come out NaN (from NaN or infinite samples) is 0.

#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

class PropertyList;
class QDataStream;

// What a spline raises for a broken call ("Index out of range", "Number of
// dimensions must be positive"); the call changed nothing.
class SplineAssertionFailure : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class QLConstantSpline {
public:
    // Empty, of dimension 0: samples can be added only once a dimension is
    // set, so this is the start of a spline read from elsewhere.
    QLConstantSpline();
    // Throws SplineAssertionFailure for a dimension of 0.
    explicit QLConstantSpline(unsigned dimension);
    virtual ~QLConstantSpline();
    QLConstantSpline(const QLConstantSpline &) = default;
    QLConstantSpline &operator=(const QLConstantSpline &) = default;

    // The class's name as parameter dictionaries carry it.
    virtual QString className() const;

    unsigned dimension() const { return m_dimension; }
    // The number of samples.
    unsigned count() const { return m_numSamples; }

    // Marks the spline ready for evaluation; subclasses fit here.
    virtual void initializeSpline();
    void initializeSplineIfNeeded();
    bool isInitialized() const { return m_splineInitialized; }

    // Stores a copy of `dimension` doubles in key order; returns its index.
    unsigned addSample(const double *sample);
    // Inserts a copy at `index` (0 ... count) without regard to key order.
    void addSampleAt(const double *sample, unsigned index);
    // Replaces sample `index` by a copy of `sample`, moved to its place in
    // key order; returns the new index.
    unsigned setSample(const double *sample, unsigned index);
    // Copies sample `index` into `sample`; returns the index.
    unsigned getSample(double *sample, unsigned index) const;
    // The first sample at the least squared distance over all coordinates;
    // 0 without samples.
    unsigned closestSampleTo(const double *point) const;
    // Later samples move down one.
    void removeSampleAt(unsigned index);

    // Evaluation by parameter into `dimension` doubles.
    virtual void getVectorAt(double *vector, double t);
    // Evaluation by key: vector[0] holds the key on entry.
    virtual void getVector(double *vector);

    // dimension (unsigned 32 bits), count (unsigned 32 bits), then every
    // coordinate of every sample as a double, in stored order.
    void encodeWithCoder(QDataStream &stream) const;
    // Reads the archive form into this spline (unfitted); false when the
    // stream ends early, fails or gives a dimension of 0 with samples, and
    // then the spline is as it was.
    bool decodeWithCoder(QDataStream &stream);

    // Writes "SplineClass", "Dimension" and "Coordinate1", ... into a
    // dictionary.
    void saveParametersToDictionary(PropertyList &dictionary);
    // A fresh dictionary filled by saveParametersToDictionary.
    PropertyList parameterDictionary();
    // Reads "Dimension" and the samples "Coordinate1", ... up to the first
    // missing number into this spline, replacing its samples; false (the
    // spline as it was) when the dimension is not 1 ... kMaximumDimension.
    bool readParameterDictionary(const PropertyList &dictionary);
    // A new spline of the class that "SplineClass" names, read from the
    // dictionary; none when the key is missing, names no spline class or
    // the dictionary cannot be read.
    static std::unique_ptr<QLConstantSpline> splineFromParameterDictionary(const PropertyList &dictionary);

    // The largest dimension a dictionary or an archive may give.
    static constexpr unsigned kMaximumDimension = 65536;

    // A new spline of this class from a dictionary or an archive, or none.
    static std::unique_ptr<QLConstantSpline> initWithParameterDictionary(const PropertyList &dictionary);
    static std::unique_ptr<QLConstantSpline> initWithCoder(QDataStream &stream);

protected:
    // The key of sample j and coordinate c of sample j.
    double key(unsigned j) const { return m_samples[size_t(j) * m_dimension]; }
    double coordinate(unsigned j, unsigned c) const { return m_samples[size_t(j) * m_dimension + c]; }
    const double *sampleData(unsigned j) const { return m_samples.data() + size_t(j) * m_dimension; }
    // The first index whose key is above x, or count.
    unsigned upperBound(double x) const;
    // The base's evaluation by parameter (nearest sample, all coordinates).
    void constantVectorAt(double *vector, double t) const;
    // Sets NaN coordinates from `first` on to 0.
    void replaceNaNs(double *vector, unsigned first) const;
    // For the curves through interior samples: with fewer than two samples
    // there is no segment; coordinates 1 and up are the one sample's (0
    // without one) and the answer is true.
    bool vectorWithoutSegment(double *vector) const;
    void markChanged() { m_splineInitialized = false; }

    template <class Spline>
    static std::unique_ptr<Spline> makeFromDictionary(const PropertyList &dictionary)
    {
        auto spline = std::make_unique<Spline>();
        if (!spline->readParameterDictionary(dictionary))
            return nullptr;
        return spline;
    }
    template <class Spline>
    static std::unique_ptr<Spline> makeFromCoder(QDataStream &stream)
    {
        auto spline = std::make_unique<Spline>();
        if (!spline->decodeWithCoder(stream))
            return nullptr;
        return spline;
    }

private:
    void requireDimension() const;

    unsigned m_dimension = 0;
    unsigned m_numSamples = 0;
    // numSamples x dimension doubles, sample after sample.
    std::vector<double> m_samples;
    bool m_splineInitialized = false;
};
