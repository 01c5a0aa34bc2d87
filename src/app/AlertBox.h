#pragma once
// The window's alert: a warning sign, the title in bold and the whole
// reason below it, wrapped between words (and inside a word longer than a
// line, such as a path), selectable with the mouse and the keyboard for
// copying, and an OK button. It is between kMinimumWidth and a width of
// about kLineLength characters wide and as tall as the reason needs, up to
// kMostOfScreen of the screen's height, past which the reason scrolls.

#include <QDialog>
#include <QString>

class QLabel;
class QTextEdit;

class AlertBox : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 320; // pixels
    static constexpr int kLineLength = 72;    // average characters
    static constexpr double kMostOfScreen = 0.6;

    AlertBox(const QString &title, const QString &reason, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QTextEdit *reasonView() const { return m_reason; }

private:
    // The reason's view as wide as its longest line needs within the
    // limits and as tall as the reason wrapped to that width.
    void fitReason();

    QLabel *m_title = nullptr;
    QTextEdit *m_reason = nullptr;
};
