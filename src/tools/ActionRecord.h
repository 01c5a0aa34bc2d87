#pragma once
// Action records: a tool's settings as a short property-list text for the
// sibling program Quillary, which names one of its modules (ModuleName) and
// gives that module's values. Here are the seven tools' titles and module
// words, the shared pieces of every record, and the way back from a record
// to a tool's settings (for vivenza-batch).

#include "PropertyList.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

class Module;

struct ActionTool {
    QString toolName;   // the tool catalog's name ("brightness", ...)
    QString title;      // ActionTitle ("Brightness", ..., "Sharp", "Noise Reduction")
    QString moduleName; // ModuleName: a bare word, fixed per tool
    // The record keys of the field rows, row by row, whose values are the
    // fields' numbers / 100; empty for Levels and Balance, whose records
    // carry other values.
    QStringList valueKeys;
};

// The seven tools in the tool panel's order.
const std::vector<ActionTool> &actionTools();
// The entry with that catalog name or that ActionTitle, or none.
const ActionTool *actionToolNamed(const QString &toolName);
const ActionTool *actionToolTitled(const QString &title);

// value in fixed point with `decimals` decimals ("%.6f" and the like, with
// a '.' whatever the locale); a value that is not finite is written as 0.
QString actionNumber(double value, int decimals);
// A date and time as UpdateTime carries it: "YYYY-MM-DD HH:MM:SS +HHMM",
// in local time with its offset from UTC.
QString actionUpdateTime(const QDateTime &time = QDateTime::currentDateTime());
// A record's dictionary as text: its keys in insertion order, the values of
// Compositing, ModuleName and SplineClass bare, other strings quoted.
QString actionRecordText(const PropertyList &record);
// A record (its ActionTitle line) for the tool with that catalog name.
PropertyList actionRecordStart(const QString &toolName);
// Append the constant lines Compositing = Copy, Intensity = 1, the tool's
// ModuleName and UpdateTime (now), each where a tool's key order puts it.
void insertCompositing(PropertyList &record);
void insertIntensity(PropertyList &record);
void insertModuleName(PropertyList &record, const QString &toolName);
void insertUpdateTime(PropertyList &record);

// The pasteboard form of a record: a one-element list holding its text, as
// property-list text.
QString actionPasteboardText(const QString &recordText);

// What a record asks of its tool: field texts by row (the record's values x
// 100, shifted in decimal so that "0.1234" gives exactly "12.34") and, for
// Balance, the cast.
struct ActionSettings {
    const ActionTool *tool = nullptr;
    QList<QPair<int, QString>> fields;
    std::optional<std::array<double, 3>> cast; // Cyan, Magenta, Yellow
};

// Reads a record, or the one-element list holding its text or dictionary.
// On failure returns false with *error naming the key and the reason.
bool actionSettingsFromRecord(const PropertyList &record, ActionSettings *settings, QString *error);
// Gives a tool of the record's kind its settings: the field texts, then the
// cast, then parametersChanged.
void applyActionSettings(Module &tool, const ActionSettings &settings);
