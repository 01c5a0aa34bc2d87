/*
 * Interpolates scattered samples by a weighted sum of radial functions, one centred on each
 * sample. Inputs and outputs lie in flat arrays, one block of m_inputDimension or
 * m_outputDimension values per sample. Adding, changing or removing samples clears
 * m_matrixIsValid; the next mapInput then solves a linear system for the weights and keeps them in
 * m_matrix for later calls. The subclasses choose the radial function, which is called through the
 * plain function pointer m_f.
 */
#include "QLMinimumCurvatureInterpolation.h"

#include "LinearSolvers.h"

#include <algorithm>
#include <cmath>

namespace {

// Initial room of each sample buffer: 1,024 bytes.
constexpr size_t kInitialDoubles = 1024 / sizeof(double);

// The line is passed in so that the exception names the check that failed, not this helper.
[[noreturn]] void fail(const char *message, int line)
{
    throw QLInterpolationError(message, "QLMinimumCurvatureInterpolation", line);
}

// d^2 * log(d^2), so a squared distance of 4 gives about 5.545. At distance 0 the limit is 0, but
// the product would be 0 times minus infinity, a NaN, hence the separate case.
double thinPlate(const QLMinimumCurvatureInterpolation *self, const double *p, const double *q)
{
    const double d2 = self->distanceSquared(p, q);
    return d2 == 0.0 ? 0.0 : d2 * std::log(d2);
}

double hardy(const QLMinimumCurvatureInterpolation *self, const double *p, const double *q)
{
    // The cast relies on this function being handed out only by
    // QLHardyInterpolation::radialBasisFunction.
    const double rho = static_cast<const QLHardyInterpolation *>(self)->rho();
    return std::sqrt(self->distanceSquared(p, q) + rho);
}

double gauss(const QLMinimumCurvatureInterpolation *self, const double *p, const double *q)
{
    const double rho = static_cast<const QLHardyInterpolation *>(self)->rho();
    const double d2 = self->distanceSquared(p, q);
    // With rho 0 the bell shrinks to a single point: 1 on the sample, 0 elsewhere. The division
    // would give NaN on the sample itself.
    if (rho == 0.0)
        return d2 == 0.0 ? 1.0 : 0.0;
    return std::exp(-d2 / rho);
}

double exponential(const QLMinimumCurvatureInterpolation *self, const double *p, const double *q)
{
    const double rho = static_cast<const QLHardyInterpolation *>(self)->rho();
    const double d = std::sqrt(self->distanceSquared(p, q));
    if (rho == 0.0)
        return d == 0.0 ? 1.0 : 0.0;
    // Falls off with the distance, where gauss uses its square: for d = 2 and rho = 2 this is
    // exp(-1), about 0.368, and gauss gives exp(-2), about 0.135.
    return std::exp(-d / rho);
}

} // namespace

QLMinimumCurvatureInterpolation::QLMinimumCurvatureInterpolation()
{
    m_inputData.reserve(kInitialDoubles);
    m_outputData.reserve(kInitialDoubles);
    m_matrix.reserve(kInitialDoubles);
    takeBasisFunction();
}

QLMinimumCurvatureInterpolation::QLMinimumCurvatureInterpolation(uint32_t inputDimension, uint32_t outputDimension)
    : QLMinimumCurvatureInterpolation()
{
    if (inputDimension == 0 || outputDimension == 0)
        fail("Number of dimensions must be positive", __LINE__);
    m_inputDimension = inputDimension;
    m_outputDimension = outputDimension;
}

QLMinimumCurvatureInterpolation::BasisFunction QLMinimumCurvatureInterpolation::radialBasisFunction() const
{
    return thinPlate;
}

double QLMinimumCurvatureInterpolation::distanceSquared(const double *p, const double *q) const
{
    double sum = 0.0;
    for (uint32_t k = 0; k < m_inputDimension; ++k) {
        const double d = p[k] - q[k];
        sum += d * d;
    }
    return sum;
}

// With no samples stored, every index is refused.
void QLMinimumCurvatureInterpolation::checkIndex(uint32_t index, int line) const
{
    if (index >= m_numSamples)
        fail("Index out of range", line);
}

void QLMinimumCurvatureInterpolation::addInput(const double *input, const double *output)
{
    m_inputData.insert(m_inputData.end(), input, input + m_inputDimension);
    m_outputData.insert(m_outputData.end(), output, output + m_outputDimension);
    ++m_numSamples;
    m_matrixIsValid = false;
}

void QLMinimumCurvatureInterpolation::setInput(const double *input, const double *output, uint32_t index)
{
    checkIndex(index, __LINE__);
    std::copy(input, input + m_inputDimension, m_inputData.begin() + size_t(index) * m_inputDimension);
    std::copy(output, output + m_outputDimension, m_outputData.begin() + size_t(index) * m_outputDimension);
    m_matrixIsValid = false;
}

void QLMinimumCurvatureInterpolation::getInput(double *input, double *output, uint32_t index) const
{
    checkIndex(index, __LINE__);
    const auto in = m_inputData.begin() + size_t(index) * m_inputDimension;
    const auto out = m_outputData.begin() + size_t(index) * m_outputDimension;
    std::copy(in, in + m_inputDimension, input);
    std::copy(out, out + m_outputDimension, output);
}

// The start must be an existing sample even when count is 0. Later samples move down, so their
// indices change.
void QLMinimumCurvatureInterpolation::removeSamplesAt(uint32_t start, uint32_t count)
{
    checkIndex(start, __LINE__);
    // Added in 64 bits, because a 32-bit sum of start and count could wrap around and pass the
    // test.
    if (uint64_t(start) + count > m_numSamples)
        fail("Count out of range", __LINE__);
    m_inputData.erase(m_inputData.begin() + size_t(start) * m_inputDimension,
                      m_inputData.begin() + (size_t(start) + count) * m_inputDimension);
    m_outputData.erase(m_outputData.begin() + size_t(start) * m_outputDimension,
                       m_outputData.begin() + (size_t(start) + count) * m_outputDimension);
    m_numSamples -= count;
    m_matrixIsValid = false;
}

bool QLMinimumCurvatureInterpolation::buildMatrixIfNeeded() { return m_matrixIsValid || buildMatrix(); }

// Solves for the weights that make the sum reproduce each sample's output. Row i of the table
// holds the radial function between sample i and every sample, followed by the outputs of sample
// i; three samples with two outputs make 3 rows of 5 columns. Two samples at the same input give
// equal rows, and then the weights are not determined.
bool QLMinimumCurvatureInterpolation::buildMatrix()
{
    const size_t n = m_numSamples;
    const size_t m = m_outputDimension;
    const size_t stride = n + m;
    m_matrix.assign(n * m, 0.0);
    std::vector<double> t(n * stride);
    for (size_t i = 0; i < n; ++i) {
        const double *p = m_inputData.data() + i * m_inputDimension;
        for (size_t j = 0; j < n; ++j)
            t[i * stride + j] = m_f(this, p, m_inputData.data() + j * m_inputDimension);
        for (size_t k = 0; k < m; ++k)
            t[i * stride + n + k] = m_outputData[i * m + k];
    }
    // The solver works in place and leaves the weights in the columns that held the outputs, from
    // where they are copied to m_matrix, one row per sample.
    m_matrixIsValid = QLGaussJordan(t.data(), int(n), int(m));
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < m; ++k)
            m_matrix[i * m + k] = t[i * stride + n + k];
    return m_matrixIsValid;
}

void QLMinimumCurvatureInterpolation::mapInput(const double *input, double *output)
{
    // When the system cannot be solved, output is left as the caller passed it, and the next call
    // tries again.
    if (!m_matrixIsValid && !buildMatrix())
        return;
    const size_t m = m_outputDimension;
    std::fill(output, output + m, 0.0);
    for (size_t i = 0; i < m_numSamples; ++i) {
        // The sample's influence at this input, shared by all outputs; only the weights differ
        // between them.
        const double w = m_f(this, m_inputData.data() + i * m_inputDimension, input);
        for (size_t k = 0; k < m; ++k)
            output[k] += w * m_matrix[i * m + k];
    }
}

// Called again in each subclass constructor, because a virtual call made while the base is being
// constructed reaches the base's radialBasisFunction and not the override.
QLHardyInterpolation::QLHardyInterpolation() { takeBasisFunction(); }

QLHardyInterpolation::QLHardyInterpolation(uint32_t inputDimension, uint32_t outputDimension)
    : QLMinimumCurvatureInterpolation(inputDimension, outputDimension)
{
    takeBasisFunction();
}

QLMinimumCurvatureInterpolation::BasisFunction QLHardyInterpolation::radialBasisFunction() const { return hardy; }

// Returns the value it replaces, so a caller can put it back later.
double QLHardyInterpolation::setRho(double rho)
{
    const double previous = m_rho;
    m_rho = rho;
    return previous;
}

QLGaussInterpolation::QLGaussInterpolation() { takeBasisFunction(); }

QLGaussInterpolation::QLGaussInterpolation(uint32_t inputDimension, uint32_t outputDimension)
    : QLHardyInterpolation(inputDimension, outputDimension)
{
    takeBasisFunction();
}

QLMinimumCurvatureInterpolation::BasisFunction QLGaussInterpolation::radialBasisFunction() const { return gauss; }

QLExponentialInterpolation::QLExponentialInterpolation() { takeBasisFunction(); }

QLExponentialInterpolation::QLExponentialInterpolation(uint32_t inputDimension, uint32_t outputDimension)
    : QLHardyInterpolation(inputDimension, outputDimension)
{
    takeBasisFunction();
}

QLMinimumCurvatureInterpolation::BasisFunction QLExponentialInterpolation::radialBasisFunction() const
{
    return exponential;
}
