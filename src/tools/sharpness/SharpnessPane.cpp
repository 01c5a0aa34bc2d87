#include "SharpnessPane.h"

#include "SharpnessModule.h"

#include <QSignalBlocker>
#include <QSlider>

// Sharpness repaints once after a typed value moved its slider. Strength
// slides over -100 ... 100, the two levels over 0 ... 100; fields take any
// number.
SharpnessPane::SharpnessPane(SharpnessModule &engine, QWidget *parent)
    : SliderFieldPane(engine, {tr("Strength"), tr("Noise level"), tr("Max change")}, true, parent)
{
    for (int row : {SharpnessModule::NoiseLevel, SharpnessModule::MaxChange}) {
        // Narrowing the range may move the slider; that is no user change.
        const QSignalBlocker blocker(slider(row));
        slider(row)->setMinimum(0);
    }
}
