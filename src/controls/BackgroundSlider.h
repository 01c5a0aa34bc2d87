#pragma once
// A 2-D slider whose cell is a BackgroundSliderCell: a delegate draws a
// picture behind the handle.

#include "QL2DSlider.h"

class BackgroundSliderCell;

class BackgroundSlider : public QL2DSlider {
    Q_OBJECT
public:
    explicit BackgroundSlider(QWidget *parent = nullptr);

    BackgroundSliderCell *backgroundCell() const;
};
