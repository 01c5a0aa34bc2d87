#include "NoiseReductionPane.h"

#include "NoiseReductionModule.h"

#include <QSignalBlocker>
#include <QSlider>

// Noise reduction repaints once after a typed value moved its slider. Both
// sliders go over 0 ... 100; fields take any number.
NoiseReductionPane::NoiseReductionPane(NoiseReductionModule &engine, QWidget *parent)
    : SliderFieldPane(engine, {tr("Noise level"), tr("Reduction")}, true, parent)
{
    setWindowTitle(tr("Noise Reduction"));
    for (int row : {NoiseReductionModule::NoiseLevel, NoiseReductionModule::Reduction}) {
        // Narrowing the range may move the slider; that is no user change.
        const QSignalBlocker blocker(slider(row));
        slider(row)->setMinimum(0);
    }
}
