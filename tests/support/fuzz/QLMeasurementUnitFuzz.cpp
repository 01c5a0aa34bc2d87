// libFuzzer target: any text read as a measurement gives a known unit and a
// finite value, and its texts can be made in every unit.

#include "QLMeasurementUnit.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QLMeasurementUnit measure(text);
    const int unit = measure.measurementUnit();
    if (unit < 0 || unit >= QLMeasurementUnit::kUnitCount)
        std::abort();
    if (!std::isfinite(measure.value()))
        std::abort();
    for (int other = 0; other < QLMeasurementUnit::kUnitCount; ++other)
        if (measure.stringValueInUnit(other, 300).isEmpty())
            std::abort();
    if (measure.fullStringValue().isEmpty())
        std::abort();
    measure.roundToDigits();
    return 0;
}
