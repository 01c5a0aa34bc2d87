#pragma once
// A panel that takes the keyboard at a click anywhere in it, as desktop
// tool windows do: a left press on its background, a button, a label or a
// control makes it the active window and leaves the focus on a sensible
// child, so that the panel's own keys (Escape) and the menus' work at once.
// The child is the control pressed when it takes focus by clicking (Qt
// gives it the focus itself), a label's buddy, the child that had the
// focus last, or else the first control the Tab key reaches.

class Panel;
class QWidget;

// Follows the presses in the panel for as long as it lives.
void takeKeyboardOnClick(Panel *panel);

// The child that a press on `pressed` in the panel leaves the focus on;
// none when the pressed control takes it itself or the panel has none.
QWidget *focusAfterPress(Panel *panel, QWidget *pressed);
