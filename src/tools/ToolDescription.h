#pragma once
// What a tool is, told once beside its engine: its names, the words of its
// action records, and its fields, each with the key vivenza-batch takes,
// the label its pane shows, its record key, its default text and its
// slider's range. The engine takes its field texts and keys from here, the
// pane its labels and ranges, the action records their words and keys, and
// vivenza-batch its names, keys and help.
//
// The title and the labels are the program's English; the descriptions
// mark them for the translation template with QT_TRANSLATE_NOOP in the
// contexts "Tool" (titles) and "ToolField" (labels), and what a user reads
// is their translation (shownTitle, shownLabel).

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class Module;
class ModuleHost;

// One field of a tool: a row of its pane.
struct ToolField {
    QString key;   // lower case, as vivenza-batch's --set takes it ("noise-level")
    QString label; // the pane's name for the row ("Noise level")
    // The key of the field's value in the tool's action record, where the
    // value is the field's number / 100; empty for a tool whose record
    // carries other values (Levels, Balance).
    QString recordKey = {};
    QString defaultText;    // the field's text at first and after a reset ("75.0")
    int recordDecimals = 4; // decimals of the record's value
    // The slider's range in the field's own units (percent, degrees); a
    // field takes any number beyond it.
    double minimum = -100.0;
    double maximum = 100.0;

    // The label in the user's language.
    QString shownLabel() const { return QCoreApplication::translate("ToolField", label.toUtf8().constData()); }
};

struct ToolDescription {
    // Where a record puts the values of the fields' record keys: among its
    // other keys in alphabetical order, or together in the rows' order
    // right after ModuleName.
    enum class RecordOrder { Alphabetical, RowsAfterModuleName };

    QString name;        // lower case, as vivenza-batch's --tool takes it ("noise-reduction")
    QString title;       // the tool panel's name for it ("Noise Reduction")
    QString actionTitle; // ActionTitle of its records ("Sharp" for Sharpness)
    QString moduleName;  // ModuleName of its records: one bare word per tool
    std::vector<ToolField> fields;
    RecordOrder recordOrder = RecordOrder::Alphabetical;
    // Makes the engine (makeEngine<TheModule>).
    std::unique_ptr<Module> (*make)(ModuleHost &host) = nullptr;

    // The title in the user's language.
    QString shownTitle() const { return QCoreApplication::translate("Tool", title.toUtf8().constData()); }

    // The fields' keys, row by row.
    QStringList keys() const
    {
        QStringList keys;
        for (const ToolField &field : fields)
            keys << field.key;
        return keys;
    }
};

// The `make` of a description.
template <class Engine>
std::unique_ptr<Module> makeEngine(ModuleHost &host)
{
    return std::make_unique<Engine>(host);
}
