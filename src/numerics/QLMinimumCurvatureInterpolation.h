#pragma once
// Scattered-data interpolation by radial basis functions: given samples (an
// input point of inputDimension coordinates with an output vector of
// outputDimension values), weights are found so that the weighted sum of one
// basis function centred at every sample reproduces every sample exactly;
// any input point then maps to an output vector. No polynomial term is
// added. Four bases, one per class:
//   QLMinimumCurvatureInterpolation  thin plate, d^2 ln(d^2) (0 at d = 0)
//   QLHardyInterpolation             multiquadric, sqrt(d^2 + rho)
//   QLGaussInterpolation             exp(-d^2 / rho)
//   QLExponentialInterpolation       exp(-d / rho)
// For the last two a rho of 0 gives the limit: 1 at distance 0, else 0.

#include <cstdint>
#include <stdexcept>
#include <vector>

// Raised for a bad index, count or dimension; what() is the message.
class QLInterpolationError : public std::logic_error {
public:
    QLInterpolationError(const char *message, const char *file, int line)
        : std::logic_error(message), m_file(file), m_line(line)
    {}
    const char *file() const { return m_file; }
    int line() const { return m_line; }

private:
    const char *m_file;
    int m_line;
};

class QLMinimumCurvatureInterpolation {
public:
    using BasisFunction = double (*)(const QLMinimumCurvatureInterpolation *interpolator, const double *p,
                                     const double *q);

    // No dimensions yet (both 0); samples need initInputDimension's form.
    QLMinimumCurvatureInterpolation();
    // Throws "Number of dimensions must be positive" when either is 0.
    QLMinimumCurvatureInterpolation(uint32_t inputDimension, uint32_t outputDimension);
    virtual ~QLMinimumCurvatureInterpolation() = default;

    // The class's basis function; each subclass gives its own.
    virtual BasisFunction radialBasisFunction() const;

    uint32_t count() const { return m_numSamples; }
    uint32_t inputDimension() const { return m_inputDimension; }
    uint32_t outputDimension() const { return m_outputDimension; }
    bool matrixIsValid() const { return m_matrixIsValid; }

    // Appends a sample (inputDimension and outputDimension doubles).
    void addInput(const double *input, const double *output);
    // Replaces sample `index`; throws "Index out of range".
    void setInput(const double *input, const double *output, uint32_t index);
    // Copies sample `index` out; throws "Index out of range".
    void getInput(double *input, double *output, uint32_t index) const;
    // Removes `count` samples from `start`; throws "Index out of range" for a
    // start past the last sample, "Count out of range" for too many.
    void removeSamplesAt(uint32_t start, uint32_t count);

    // True when the weights are valid, else the result of buildMatrix.
    bool buildMatrixIfNeeded();
    // Solves for the weights; false when the system is singular.
    bool buildMatrix();
    // Fills outputDimension values for the point; leaves them untouched when
    // the weights cannot be computed.
    void mapInput(const double *input, double *output);

    // Weight k of sample i, valid after a successful buildMatrix.
    double weight(uint32_t sample, uint32_t k) const { return m_matrix[sample * m_outputDimension + k]; }

    // Squared distance between two input points.
    double distanceSquared(const double *p, const double *q) const;

protected:
    // Subclass constructors call this so that their basis is the one used.
    void takeBasisFunction() { m_f = radialBasisFunction(); }

private:
    void checkIndex(uint32_t index, int line) const;

    uint32_t m_numSamples = 0;
    uint32_t m_inputDimension = 0;
    uint32_t m_outputDimension = 0;
    std::vector<double> m_inputData;
    std::vector<double> m_outputData;
    bool m_matrixIsValid = false;
    std::vector<double> m_matrix;
    BasisFunction m_f = nullptr;
};

class QLHardyInterpolation : public QLMinimumCurvatureInterpolation {
public:
    QLHardyInterpolation();
    QLHardyInterpolation(uint32_t inputDimension, uint32_t outputDimension);
    BasisFunction radialBasisFunction() const override;

    double rho() const { return m_rho; }
    // Returns the previous value. The weights stay as they are: call
    // buildMatrix again after a change.
    double setRho(double rho);

private:
    double m_rho = 0.0;
};

class QLGaussInterpolation : public QLHardyInterpolation {
public:
    QLGaussInterpolation();
    QLGaussInterpolation(uint32_t inputDimension, uint32_t outputDimension);
    BasisFunction radialBasisFunction() const override;
};

class QLExponentialInterpolation : public QLHardyInterpolation {
public:
    QLExponentialInterpolation();
    QLExponentialInterpolation(uint32_t inputDimension, uint32_t outputDimension);
    BasisFunction radialBasisFunction() const override;
};
