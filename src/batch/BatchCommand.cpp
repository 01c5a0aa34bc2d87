/*
 * Takes the memory option out of the arguments, then runs the command named by the first one left.
 * Help and version are answered here; the other commands get the remaining arguments, and their
 * exit status is returned as it is.
 */
#include "BatchCommand.h"

#include "BatchInfo.h"
#include "BatchOptions.h"
#include "BatchRun.h"
#include "BatchTools.h"

using namespace batch;

int runBatchCommand(const QStringList &givenArguments)
{
    QStringList arguments = givenArguments;
    qint64 memoryMB = 0;
    // Done first, so that --memory may stand before or after the command's name; a non-zero status
    // is a usage error already printed.
    if (const int status = takeMemoryOption(arguments, &memoryMB))
        return status;
    if (arguments.isEmpty())
        return usageError(BatchCommand::tr("no command given"));
    const QString &command = arguments.first();
    const QStringList rest = arguments.mid(1);
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        writeBytes(stdout, usageText().toLocal8Bit());
        return 0;
    }
    if (command == QLatin1String("--version")) {
        printLine(stdout, QStringLiteral("vivenza-batch " VIVENZA_VERSION));
        return 0;
    }
    if (command == QLatin1String("info"))
        return runInfo(rest);
    if (command == QLatin1String("convert"))
        return runConvert(rest, memoryMB);
    if (command == QLatin1String("apply"))
        return runApply(rest, memoryMB);
    if (command == QLatin1String("record"))
        return runRecord(rest);
    if (command.startsWith(QLatin1Char('-')))
        return usageError(BatchCommand::tr("unknown option '%1'").arg(command));
    return usageError(BatchCommand::tr("unknown command '%1'").arg(command));
}
