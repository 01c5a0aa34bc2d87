/*
 * Always builds its base over a BackgroundSliderCell, which is what makes the static_cast in
 * backgroundCell() valid.
 */
#include "BackgroundSlider.h"

#include "BackgroundSliderCell.h"

BackgroundSlider::BackgroundSlider(QWidget *parent) : QL2DSlider(std::make_unique<BackgroundSliderCell>(), parent) {}

BackgroundSliderCell *BackgroundSlider::backgroundCell() const { return static_cast<BackgroundSliderCell *>(cell()); }
