#pragma once
// What assistive technology (a screen reader) is told about the custom
// controls: the 2-D slider and the range slider are sliders, the ring is a
// dial, the colour well a colour chooser, each with its value as text; the
// shadow and halo text views are static text that reads as its title.
//
// The name of a control says what it sets and is the owner's to give
// (QWidget::setAccessibleName, in words of the pane): a control knows only
// what kind of thing it is. The ring's field is a control of its own and
// takes a name too (QLCircularSlider::field()).

// Registers the controls' accessible interfaces with Qt; every custom
// control calls it when it is made, and calls after the first do nothing.
void installControlAccessibility();
