// The tools' side of vivenza-batch: --tool, --set and --action, the
// editing each worker does, and the records.

#include "BatchTools.h"

#include "ActionRecord.h"
#include "BatchHost.h"
#include "BatchOptions.h"
#include "BatchRun.h"
#include "CompactBitmap.h"
#include "FieldValue.h"
#include "HeadlessEdit.h"
#include "Module.h"
#include "PropertyList.h"
#include "PropertyListText.h"
#include "ToolCatalog.h"
#include "ToolDescription.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <memory>

namespace batch {

namespace {

QString toolNames()
{
    QStringList names;
    for (const ToolDescription *tool : toolCatalog())
        names << tool->name;
    return names.join(QStringLiteral(", "));
}

// The --tool and --set options apply and record share.
struct ToolOptions {
    QString toolName;
    QList<QPair<QString, QString>> settings;
    QString actionFile;
    bool haveAction = false;
};

// Takes --tool, --set and (with allowAction) --action at arguments[i], as
// takeOutputOption does.
int takeToolOption(const QStringList &arguments, int &i, bool allowAction, ToolOptions &options)
{
    const QString &argument = arguments[i];
    if (argument == QLatin1String("--tool")) {
        if (++i >= arguments.size())
            return usageError(BatchCommand::tr("--tool needs a name (%1)").arg(toolNames()));
        options.toolName = arguments[i];
        return 0;
    }
    if (argument == QLatin1String("--set")) {
        if (++i >= arguments.size())
            return usageError(BatchCommand::tr("--set needs KEY=VALUE"));
        const qsizetype equals = arguments[i].indexOf(QLatin1Char('='));
        if (equals <= 0)
            return usageError(BatchCommand::tr("--set needs KEY=VALUE, not '%1'").arg(arguments[i]));
        options.settings.append({arguments[i].left(equals), arguments[i].mid(equals + 1)});
        return 0;
    }
    if (allowAction && argument == QLatin1String("--action")) {
        if (++i >= arguments.size())
            return usageError(BatchCommand::tr("--action needs a record file"));
        options.actionFile = arguments[i];
        options.haveAction = true;
        return 0;
    }
    return -1;
}

// The tool of --tool with the field texts of --set, checked.
int checkTool(const QString &command, const ToolOptions &options, const ToolDescription **tool, ToolFieldTexts *fields)
{
    if (options.toolName.isEmpty())
        return usageError(BatchCommand::tr("%1 needs a tool: --tool NAME (%2)").arg(command, toolNames()));
    const ToolDescription *description = findTool(options.toolName);
    if (!description)
        return usageError(BatchCommand::tr("unknown tool '%1' (tools: %2)").arg(options.toolName, toolNames()));
    *tool = description;
    const QStringList keys = description->keys();
    for (const auto &[key, value] : options.settings) {
        const int row = int(keys.indexOf(key));
        if (row < 0)
            return usageError(BatchCommand::tr("unknown key '%1' for %2 (keys: %3)")
                                  .arg(key, options.toolName, keys.join(QStringLiteral(", "))));
        if (!isWholeNumber(value))
            return usageError(BatchCommand::tr("%1=%2: the value is not a number").arg(key, value));
        // "nan", "inf" and numbers beyond the double range read as values no
        // tool can take; a record holding them is refused the same way.
        if (!std::isfinite(fieldNumericValue(value.trimmed())))
            return usageError(BatchCommand::tr("%1=%2: the value is not a finite number").arg(key, value));
        fields->append({row, value});
    }
    return 0;
}

// Reads an action record file, a single record or a list of them applied in
// order, each checked by an engine of the tool it names taking its values. A
// file that cannot be read or is no record is reported with its name (and
// the record's place, the key, or the line and column) and counts as a usage
// error: nothing has been processed yet.
int readActionFile(const QString &path, QList<ActionStep> *steps)
{
    // Opening a named pipe or a device could wait for ever; a record is a
    // regular file (or a link to one).
    const QFileInfo info(path);
    if (info.exists() && !info.isFile() && !info.isDir()) {
        printLine(stderr,
                  BatchCommand::tr("vivenza-batch: %1: cannot read the record: %2")
                      .arg(path, QStringLiteral("is not a regular file")));
        return kExitUsage;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        printLine(stderr,
                  BatchCommand::tr("vivenza-batch: %1: cannot read the record: %2").arg(path, file.errorString()));
        return kExitUsage;
    }
    const QString text = QString::fromUtf8(file.readAll());
    PropertyListTextError parseError;
    const PropertyList given = propertyListFromText(text, &parseError);
    if (given.isNone()) {
        printLine(stderr, QStringLiteral("vivenza-batch: %1: %2").arg(path, parseError.toString()));
        return kExitUsage;
    }
    QString error;
    if (actionRecordsOf(given, steps, &error)) {
        for (int i = 0; i < steps->size(); ++i) {
            // The engine checks the values as it takes them.
            BatchHost host;
            const std::unique_ptr<Module> engine = (*steps)[i].tool->make(host);
            if (!engine->takeActionRecord((*steps)[i].record, &error)) {
                if (steps->size() > 1)
                    error = QStringLiteral("record %1: %2").arg(i + 1).arg(error);
                printLine(stderr, QStringLiteral("vivenza-batch: %1: %2").arg(path, error));
                return kExitUsage;
            }
        }
        return 0;
    }
    printLine(stderr, QStringLiteral("vivenza-batch: %1: %2").arg(path, error));
    return kExitUsage;
}

// One worker's edit: the tool of --tool with the texts of --set, or each
// record in turn, each on the result of the one before, run as the window's
// commit runs it. The records were read once already: they cannot fail now.
bool edit(const ToolDescription *tool, const ToolFieldTexts &fields, const QList<ActionStep> &actions,
          const std::shared_ptr<CompactBitmap> &bitmap)
{
    if (tool)
        return runTool(*tool, nullptr, fields, bitmap);
    for (const ActionStep &action : actions)
        runTool(*action.tool, &action.record, {}, bitmap);
    return true;
}

} // namespace

int runApply(const QStringList &arguments, qint64 memoryMB)
{
    OutputOptions options;
    options.memoryMB = memoryMB;
    ToolOptions toolOptions;
    for (int i = 0; i < arguments.size(); ++i) {
        if (const int status = takeToolOption(arguments, i, true, toolOptions); status >= 0) {
            if (status > 0)
                return status;
        } else if (const int status = takeOutputOption(arguments, i, QStringLiteral("apply"), options); status > 0) {
            return status;
        }
    }

    // The arguments are checked here once; each file gets fresh engines
    // from what they say, on its worker's thread.
    const ToolDescription *description = nullptr;
    ToolFieldTexts fields;
    QList<ActionStep> actions;
    if (toolOptions.haveAction) {
        if (!toolOptions.toolName.isEmpty() || !toolOptions.settings.isEmpty())
            return usageError(BatchCommand::tr("--action takes the tool and its values from the record: "
                                               "leave out --tool and --set"));
        if (const int status = checkOutputOptions(QStringLiteral("apply"), options))
            return status;
        if (const int status = readActionFile(toolOptions.actionFile, &actions))
            return status;
    } else {
        if (const int status = checkTool(QStringLiteral("apply"), toolOptions, &description, &fields))
            return status;
        if (const int status = checkOutputOptions(QStringLiteral("apply"), options))
            return status;
    }
    return writeEach(options, [&]() -> Edit {
        return [description, &fields, &actions](std::shared_ptr<CompactBitmap> &bitmap, QString *) {
            return edit(description, fields, actions, bitmap);
        };
    });
}

int runRecord(const QStringList &arguments)
{
    ToolOptions options;
    for (int i = 0; i < arguments.size(); ++i)
        if (const int status = takeToolOption(arguments, i, false, options); status != 0)
            return status > 0 ? status
                              : usageError(BatchCommand::tr("unknown argument '%1' for record").arg(arguments[i]));
    const ToolDescription *tool = nullptr;
    ToolFieldTexts fields;
    if (const int status = checkTool(QStringLiteral("record"), options, &tool, &fields))
        return status;
    const QByteArray text = toolRecordText(*tool, fields).toUtf8();
    writeBytes(stdout, text);
    return 0;
}

} // namespace batch
