#pragma once
// What the window asks before a save would lose part of the picture, and
// what it says after a save: the question is made here and asked through
// a function given by the caller (the application's question box, or a
// test's answer), so that deciding whether to ask needs no window.

#include "ExportType.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class CompactBitmap;

struct SaveQuestion {
    QString title;       // the box's window title
    QString text;        // the question
    QString informative; // what answering yes does
    QStringList buttons; // the answers, the one that goes on first
    int cancelButton;    // the index that takes Escape and is the default
};

// The question a save of `bitmap` as `type` asks first, or none: there is
// one exactly when the type has no place for alpha and some pixel is not
// opaque ("Flatten onto white?", Flatten / Cancel, Cancel the default).
std::optional<SaveQuestion> flattenQuestion(const CompactBitmap &bitmap, ExportType type);

// The index of the button chosen, -1 when the box was closed without one.
using SaveQuestionAsker = std::function<int(const SaveQuestion &question)>;

// Whether the save may go on: nothing to ask, or the first answer (Flatten)
// chosen. Cancel, Escape and closing the box stop it.
bool mayGoOnSaving(const CompactBitmap &bitmap, ExportType type, const SaveQuestionAsker &ask);

// The line a window shows after writing a type with JPEG data at that
// quality ("Saved at JPEG quality 85"); empty for a type without it.
QString savedQualityNote(ExportType type, int quality);
