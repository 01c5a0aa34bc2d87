#pragma once
// Telling a click from the start of a drag.

class QMouseEvent;
class QWidget;

// After the mouse-down event in the view: waits (with no time limit) until
// the button goes up, answering false, or the mouse has moved 3 points or
// more horizontally or vertically with the button held, answering true.
// A left-button press watches the left button, any other the right button.
// The events it watches are taken and not delivered to the view. Answers
// false when the view goes away or the program quits while it waits.
bool waitForMouseDrag(QWidget *view, const QMouseEvent &event);
