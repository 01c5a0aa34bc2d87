#pragma once
// Text from outside the program (a library's message, what Ghostscript
// printed, a tag value, a file name) made fit to show in a reason, on a
// terminal or in an alert: every control character, line or paragraph
// separator and bidirectional control shows as an escape ("\x1b",
// "\u202e"), every byte that is not valid UTF-8 as "\xNN", and a long text
// is cut with an ellipsis. A backslash stays as it is, so escaping twice
// changes nothing.

#include <QByteArrayView>
#include <QString>

// The most characters a quoted text keeps, the ellipsis included.
constexpr qsizetype kOutsideTextLimit = 300;

// Bytes read as UTF-8, escaped and cut.
QString outsideText(QByteArrayView bytes);
inline QString outsideText(const QByteArray &bytes) { return outsideText(QByteArrayView(bytes)); }
inline QString outsideText(const char *bytes) { return outsideText(QByteArrayView(bytes)); }
// The same with each run of white space made one space and the ends
// trimmed (as QString::simplified does) before escaping.
QString outsideLine(QByteArrayView bytes);
// A text already decoded, escaped and cut.
QString outsideText(const QString &text);
// Only the escapes, at any length: a line that holds outside text, or a
// file name.
QString withControlsEscaped(const QString &text);
