#pragma once
// Action records: a tool's settings as a short property-list text for the
// sibling program Quillary, which names one of its modules (ModuleName) and
// gives that module's values. Here are the pieces every record shares and
// the way back from a record to the tool it names; each tool writes and
// reads its own values (Module::quillaryActionRepresentation and
// Module::takeActionRecord), driven by its description.

#include "PropertyList.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

struct ToolDescription;

// value in fixed point with `decimals` decimals ("%.6f" and the like, with
// a '.' whatever the locale); a value that is not finite is written as 0.
QString actionNumber(double value, int decimals);
// A date and time as UpdateTime carries it: "YYYY-MM-DD HH:MM:SS +HHMM",
// in local time with its offset from UTC.
QString actionUpdateTime(const QDateTime &time = QDateTime::currentDateTime());
// A record's dictionary as text: its keys in insertion order, the values of
// Compositing, ModuleName and SplineClass bare, other strings quoted.
QString actionRecordText(const PropertyList &record);
// A record of the tool: its ActionTitle and ModuleName, Compositing = Copy,
// Intensity = 1 and UpdateTime (now), with the tool's own values. The keys
// come in alphabetical order, or, as the description says, with the tool's
// values together in their own order right after ModuleName.
PropertyList actionRecord(const ToolDescription &tool, const QList<QPair<QString, PropertyList>> &values);

// The pasteboard form of a record: a one-element list holding its text, as
// property-list text.
QString actionPasteboardText(const QString &recordText);

// Reads a record, or the one-element list holding its text or dictionary:
// its dictionary, and the tool its ActionTitle names. On failure returns
// false with *error naming the key and the reason.
bool actionRecordOf(const PropertyList &given, PropertyList *record, const ToolDescription **tool, QString *error);

// A chain of records, one per step, applied in order: a list of several
// records (each as text or dictionary), or a single record as
// actionRecordOf reads it. On failure returns false with *error naming the
// record's place in the list ("record 2: ..."), the key and the reason.
struct ActionStep {
    PropertyList record;
    const ToolDescription *tool = nullptr;
};
bool actionRecordsOf(const PropertyList &given, QList<ActionStep> *steps, QString *error);
// The list form of records: a list holding each record's text, as
// property-list text (actionPasteboardText for one).
QString actionChainText(const QStringList &recordTexts);

// --- for the tools' takeActionRecord -----------------------------------------
// The text of a record's value that must be a number: a string holding one
// number or a bare number, finite. False for anything else.
bool actionNumberText(const PropertyList &value, QString *text);
// The number under `key` of a dictionary, as actionNumberText; false with
// *error ("the record has no 'key'", "'key' is not a number: ...").
bool readActionNumber(const PropertyList &dictionary, const QString &key, QString *text, QString *error);
// A field's text for a record's number: the number x 100, shifted in
// decimal so that "0.1234" gives exactly "12.34".
QString actionFieldText(const QString &number);
// The message for a key the record lacks, and a value as messages show it
// ("0.5x" quoted, "a list", "a dictionary").
QString actionKeyMissing(const QString &key);
QString actionValueText(const PropertyList &value);
