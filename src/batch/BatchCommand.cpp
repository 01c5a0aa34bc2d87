#include "BatchCommand.h"

#include "BitmapImageRep.h"
#include "CompactBitmap.h"
#include "EPSImageRep.h"
#include "ExportType.h"
#include "FileWriting.h"
#include "ImageImport.h"
#include "ImageMetadata.h"
#include "ImageRep.h"
#include "ActionRecord.h"
#include "BatchHost.h"
#include "FieldValue.h"
#include "Module.h"
#include "PropertyList.h"
#include "PropertyListText.h"
#include "ToolCatalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The translation context of the command's texts.
class BatchCommand {
    Q_DECLARE_TR_FUNCTIONS(BatchCommand)
};

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Where %1 stands the list of tools and their keys.
const char kUsage[] =
    QT_TRANSLATE_NOOP("BatchCommand",
                      "Usage: vivenza-batch COMMAND [ARGUMENTS]\n"
                      "\n"
                      "Commands:\n"
                      "  info FILE...                 describe each image: pixel size, size in points,\n"
                      "                               samples, colour space, compression and factor\n"
                      "  convert IN... -o OUT [--format FORMAT] [--quality N] [--strip]\n"
                      "                               write each input in FORMAT: tiff, tiff-lzw,\n"
                      "                               tiff-jpeg, eps (Level 1), eps-jpeg, jpeg.\n"
                      "                               Without it OUT's extension decides (.eps, .jpg,\n"
                      "                               .tiff); TIFF keeps the input's compression.\n"
                      "                               With several inputs OUT is a folder. TIFF and\n"
                      "                               JPEG keep the colour profile, EXIF, XMP and IPTC;\n"
                      "                               --strip leaves them out. --quality N (1 ... 100)\n"
                      "                               is the JPEG quality of jpeg, eps-jpeg and\n"
                      "                               tiff-jpeg output (75 without it)\n"
                      "  apply --tool NAME [--set KEY=VALUE]... IN... -o OUT [--format ...]\n"
                      "                               run a tool over each whole image and write it\n"
                      "                               as convert does; keys name the tool's fields:\n"
                      "%1"
                      "  apply --action FILE IN... -o OUT [--format ...]\n"
                      "                               run the tool an action record names with the\n"
                      "                               record's values (a preset; see 'record'); a\n"
                      "                               list of records runs each in turn\n"
                      "  record --tool NAME [--set KEY=VALUE]...\n"
                      "                               print the action record the tool's pane would\n"
                      "                               export for those values\n"
                      "  help                         show this text\n"
                      "\n"
                      "Options for every command:\n"
                      "  --memory MB                  refuse an image whose pixel buffers need more\n"
                      "                               than MB megabytes (MaxImageMemoryMB; by default\n"
                      "                               a quarter of physical memory)\n"
                      "\n"
                      "Exit status: 0 when every file was handled, 1 when one failed, 2 on a usage error.\n");

// The usage text with every tool and its keys, as the catalog has them.
QString usageText()
{
    QString tools;
    for (const ToolDescription *tool : toolCatalog())
        tools += QStringLiteral("                                 %1: %2\n")
                     .arg(tool->name, tool->keys().join(QStringLiteral(", ")));
    return BatchCommand::tr(kUsage).arg(tools);
}

void printLine(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fputc('\n', stream);
}

int usageError(const QString &message)
{
    printLine(stderr, QStringLiteral("vivenza-batch: ") + message);
    printLine(stderr, BatchCommand::tr("Try 'vivenza-batch --help'."));
    return kExitUsage;
}

QString compressionName(int code)
{
    switch (code) {
    case TIFFCompression::None: return BatchCommand::tr("none", "compression");
    case TIFFCompression::LZW: return QStringLiteral("LZW");
    case TIFFCompression::JPEG: return QStringLiteral("JPEG");
    case TIFFCompression::Deflate:
    case TIFFCompression::DeflateOld: return QStringLiteral("Deflate");
    case TIFFCompression::PackBits: return QStringLiteral("PackBits");
    case 2: return QStringLiteral("CCITT RLE");
    case 3: return QStringLiteral("CCITT Group 3");
    case 4: return QStringLiteral("CCITT Group 4");
    default: return BatchCommand::tr("code %1", "compression").arg(code);
    }
}

QString number(double value) { return QString::number(value, 'g', 6); }

QString describe(const BitmapImageRep &rep)
{
    int compression = 0;
    float factor = 0;
    rep.getCompression(&compression, &factor);
    return BatchCommand::tr("%1 x %2 pixels, %3 x %4 points, %5 bits per sample, %6 samples per "
                            "pixel, %7, %8, %9, compression %10 (%11), factor %12")
        .arg(rep.pixelsWide())
        .arg(rep.pixelsHigh())
        .arg(number(rep.size().width), number(rep.size().height))
        .arg(rep.bitsPerSample())
        .arg(rep.samplesPerPixel())
        .arg(rep.hasAlpha() ? BatchCommand::tr("alpha") : BatchCommand::tr("no alpha"),
             rep.isPlanar() ? BatchCommand::tr("planar") : BatchCommand::tr("meshed"),
             QString::fromLatin1(colorSpaceName(rep.colorSpaceName())))
        .arg(compression)
        .arg(compressionName(compression), number(factor));
}

// The notes on what opening a file changed or dropped, one line each.
void printNotes(const QString &file, const ImageMetadata &metadata)
{
    for (const QString &note : metadata.notes)
        printLine(stderr, BatchCommand::tr("%1: note: %2").arg(file, note));
    if (metadata.reducedToEightBits())
        printLine(stderr,
                  BatchCommand::tr("%1: note: %2 bits per sample, reduced to 8 on opening")
                      .arg(file)
                      .arg(metadata.bitsPerSample));
}

// The profile's name for the info line; empty without a profile.
QString profileText(const ImageMetadata &metadata)
{
    if (metadata.icc.isEmpty())
        return {};
    const QString description = iccProfileDescription(metadata.icc);
    return description.isEmpty() ? BatchCommand::tr(", ICC profile without a description")
                                 : BatchCommand::tr(", ICC profile \"%1\"").arg(description);
}

// The second info line: camera, date taken and orientation, where stated.
QString cameraText(const ImageMetadata &metadata)
{
    const CameraSummary camera = cameraSummary(metadata);
    QStringList parts;
    const QString name = QStringList{camera.make, camera.model}.join(QLatin1Char(' ')).trimmed();
    if (!name.isEmpty())
        parts << BatchCommand::tr("camera %1").arg(name);
    if (!camera.dateTaken.isEmpty())
        parts << BatchCommand::tr("taken %1").arg(camera.dateTaken);
    if (camera.orientation > 0)
        parts << BatchCommand::tr("orientation %1").arg(camera.orientation);
    return parts.join(QStringLiteral(", "));
}

int runInfo(const QStringList &files)
{
    if (files.isEmpty())
        return usageError(BatchCommand::tr("info needs at least one file"));
    int status = 0;
    for (const QString &file : files) {
        DecodeResult decoded = imageRepWithContentsOfFile(file);
        QString reason = decoded.error;
        std::unique_ptr<BitmapImageRep> rendered;
        const BitmapImageRep *bitmap = decoded ? decoded.rep->asBitmap() : nullptr;
        if (decoded && !bitmap) {
            // A vector picture: describe the raster the program edits.
            if (auto *eps = dynamic_cast<const EPSImageRep *>(decoded.rep.get()))
                rendered = eps->render(&reason);
            bitmap = rendered.get();
        }
        if (!bitmap) {
            printLine(stderr, BatchCommand::tr("%1: cannot read: %2").arg(file, reason));
            status = kExitFailed;
            continue;
        }
        printNotes(file, decoded.metadata);
        printLine(stdout, BatchCommand::tr("%1: %2%3").arg(file, describe(*bitmap), profileText(decoded.metadata)));
        if (const QString camera = cameraText(decoded.metadata); !camera.isEmpty())
            printLine(stdout, QStringLiteral("    ") + camera);
    }
    return status;
}

// The options convert and apply share: inputs, output and format.
struct OutputOptions {
    QStringList inputs;
    QString output;
    bool haveOutput = false;
    int exportType = -1; // -1: chosen by the output's extension and the input
    bool strip = false;  // leave the profile and the metadata out
    int quality = 0;     // JPEG quality 1 ... 100; 0: each format's own
};

// --format names, in the order of the export types.
const char *const kFormatNames[] = {"tiff", "tiff-lzw", "tiff-jpeg", "eps", "eps-jpeg", "jpeg"};

// Without --format, the output's name picks the format as the window's
// Save does (exportTypeForFileName): EPS is Level 2 with JPEG data when the
// input was JPEG-compressed, Level 1 otherwise; TIFF keeps the input's own
// compression and factor. -1: TIFF with the input's compression; -2: a name
// no format is written under.
int exportTypeForExtension(const QString &path, int inputCompression)
{
    const int format = exportTypeForFileName(path);
    if (format < 0)
        return -2;
    if (format == ExportType::TIFF)
        return -1;
    return exportTypeKeepingCompression(format, inputCompression, 0.0f);
}

// Takes one argument of the shared options at arguments[i] (advancing i
// past its value). Returns 0 when taken, 2 after a usage error, -1 when the
// argument is not one of them.
int takeOutputOption(const QStringList &arguments, int &i, const QString &command, OutputOptions &options)
{
    const QString &argument = arguments[i];
    if (argument == QLatin1String("-o") || argument == QLatin1String("--output")) {
        if (++i >= arguments.size())
            return usageError(BatchCommand::tr("%1 needs a path").arg(argument));
        options.output = arguments[i];
        options.haveOutput = true;
        return 0;
    }
    if (argument == QLatin1String("--format")) {
        if (++i >= arguments.size())
            return usageError(BatchCommand::tr("--format needs a value"));
        const QString &format = arguments[i];
        for (int type = 0; type < 6; ++type)
            if (format == QLatin1String(kFormatNames[type])) {
                options.exportType = type;
                return 0;
            }
        return usageError(
            BatchCommand::tr("unknown format '%1' (use tiff, tiff-lzw, tiff-jpeg, eps, eps-jpeg or jpeg)").arg(format));
    }
    if (argument == QLatin1String("--strip")) {
        options.strip = true;
        return 0;
    }
    if (argument == QLatin1String("--quality")) {
        if (++i >= arguments.size())
            return usageError(BatchCommand::tr("--quality needs a value"));
        bool ok = false;
        const int quality = arguments[i].toInt(&ok);
        if (!ok || quality < 1 || quality > 100)
            return usageError(BatchCommand::tr("--quality %1: use a whole number from 1 to 100").arg(arguments[i]));
        options.quality = quality;
        return 0;
    }
    if (argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-"))
        return usageError(BatchCommand::tr("unknown option '%1' for %2").arg(argument, command));
    options.inputs << argument;
    return 0;
}

int checkOutputOptions(const QString &command, const OutputOptions &options)
{
    if (options.inputs.isEmpty())
        return usageError(BatchCommand::tr("%1 needs at least one input file").arg(command));
    if (!options.haveOutput || options.output.isEmpty())
        return usageError(BatchCommand::tr("%1 needs an output: -o OUT").arg(command));
    const bool intoFolder = options.inputs.size() > 1 || QFileInfo(options.output).isDir();
    if (options.exportType < 0 && !intoFolder && exportTypeForExtension(options.output, 0) == -2)
        return usageError(
            BatchCommand::tr("cannot tell the format from the name '%1' (use .tiff, .eps, .jpg or --format)")
                .arg(options.output));
    return 0;
}

// Reads every input, lets `edit` change it, and writes it in the chosen
// format. One input: OUT is a file (or a folder to write into); several:
// OUT is a folder and each output keeps its input's base name, with the
// format's extension. Nothing is written for an input that fails.
int writeEach(const OutputOptions &options,
              const std::function<bool(std::shared_ptr<CompactBitmap> &, QString *)> &edit)
{
    const QFileInfo outputInfo(options.output);
    const bool intoFolder = options.inputs.size() > 1 || outputInfo.isDir();
    bool createdFolder = false;
    if (intoFolder && !outputInfo.isDir()) {
        if (outputInfo.exists()) {
            printLine(
                stderr,
                BatchCommand::tr("%1: is not a folder (several inputs need an output folder)").arg(options.output));
            return kExitFailed;
        }
        if (!QDir().mkpath(options.output)) {
            printLine(stderr, BatchCommand::tr("%1: cannot create the output folder").arg(options.output));
            return kExitFailed;
        }
        createdFolder = true;
    }

    int status = 0;
    QSet<QString> written;
    for (const QString &input : options.inputs) {
        const QString extension =
            options.exportType >= 0 ? extensionForExportType(options.exportType) : QStringLiteral("tiff");
        const QString target = intoFolder
            ? QDir(options.output).filePath(QFileInfo(input).completeBaseName() + QLatin1Char('.') + extension)
            : options.output;
        const QString key = QFileInfo(target).absoluteFilePath();
        if (written.contains(key)) {
            printLine(stderr,
                      BatchCommand::tr("%1: not written: another input was already written to %2").arg(input, target));
            status = kExitFailed;
            continue;
        }
        QString error;
        DecodeResult decoded = imageRepWithContentsOfFile(input);
        std::shared_ptr<CompactBitmap> bitmap;
        if (decoded)
            bitmap = compactBitmapForRepresentation(std::move(decoded.rep), &error);
        else
            error = decoded.error;
        if (!bitmap) {
            printLine(stderr, BatchCommand::tr("%1: cannot read: %2").arg(input, error));
            status = kExitFailed;
            continue;
        }
        decoded.rep.reset();
        printNotes(input, decoded.metadata);
        const ImageMetadata metadata = options.strip ? decoded.metadata.stripped() : decoded.metadata;
        if (edit && !edit(bitmap, &error)) {
            printLine(stderr, BatchCommand::tr("%1: %2").arg(input, error));
            status = kExitFailed;
            continue;
        }
        int type = options.exportType;
        if (type < 0 && !intoFolder)
            type = exportTypeForExtension(target, bitmap->compression());
        QByteArray data;
        if (type >= 0) {
            data = dataForBitmap(*bitmap->nsBitmapRepresentation(), type, metadata, &error, options.quality);
        } else {
            data = bitmap->TIFFRepresentation(&error);
            if (!data.isEmpty())
                data = embedImageMetadata(data, metadata, bitmap->pixelsWide(), bitmap->pixelsHigh(), &error);
        }
        bitmap.reset();
        if (data.isEmpty()) {
            printLine(stderr, BatchCommand::tr("%1: cannot encode: %2").arg(input, error));
            status = kExitFailed;
            continue;
        }
        if (!writeToFile(data, target, &error)) {
            printLine(stderr, BatchCommand::tr("%1: cannot write: %2").arg(target, error));
            status = kExitFailed;
            continue;
        }
        written.insert(key);
    }
    // A folder made for outputs that all failed is not left behind.
    if (createdFolder && written.isEmpty())
        QDir().rmdir(options.output);
    return status;
}

int runConvert(const QStringList &arguments)
{
    OutputOptions options;
    for (int i = 0; i < arguments.size(); ++i)
        if (const int status = takeOutputOption(arguments, i, QStringLiteral("convert"), options); status > 0)
            return status;
    if (const int status = checkOutputOptions(QStringLiteral("convert"), options))
        return status;
    return writeEach(options, {});
}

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
int makeTool(const QString &command, const ToolOptions &options, ModuleHost &host, std::unique_ptr<Module> *tool,
             QList<QPair<int, QString>> *fields)
{
    if (options.toolName.isEmpty())
        return usageError(BatchCommand::tr("%1 needs a tool: --tool NAME (%2)").arg(command, toolNames()));
    const ToolDescription *description = findTool(options.toolName);
    if (!description)
        return usageError(BatchCommand::tr("unknown tool '%1' (tools: %2)").arg(options.toolName, toolNames()));
    *tool = description->make(host);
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
// order, and makes the tool each names, which takes that record's values. A
// file that cannot be read or is no record is reported with its name (and
// the record's place, the key, or the line and column) and counts as a usage
// error: nothing has been processed yet.
struct ActionTool {
    std::unique_ptr<Module> tool;
    PropertyList record;
};

int readActionFile(const QString &path, ModuleHost &host, std::vector<ActionTool> *tools)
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
    QList<ActionStep> steps;
    if (actionRecordsOf(given, &steps, &error)) {
        for (int i = 0; i < steps.size(); ++i) {
            ActionTool made{steps[i].tool->make(host), steps[i].record};
            if (!made.tool->takeActionRecord(made.record, &error)) {
                if (steps.size() > 1)
                    error = QStringLiteral("record %1: %2").arg(i + 1).arg(error);
                printLine(stderr, QStringLiteral("vivenza-batch: %1: %2").arg(path, error));
                return kExitUsage;
            }
            tools->push_back(std::move(made));
        }
        return 0;
    }
    printLine(stderr, QStringLiteral("vivenza-batch: %1: %2").arg(path, error));
    return kExitUsage;
}

int runApply(const QStringList &arguments)
{
    OutputOptions options;
    ToolOptions toolOptions;
    for (int i = 0; i < arguments.size(); ++i) {
        if (const int status = takeToolOption(arguments, i, true, toolOptions); status >= 0) {
            if (status > 0)
                return status;
        } else if (const int status = takeOutputOption(arguments, i, QStringLiteral("apply"), options); status > 0) {
            return status;
        }
    }

    BatchHost host;
    std::unique_ptr<Module> tool;
    QList<QPair<int, QString>> fields;
    std::vector<ActionTool> actions;
    if (toolOptions.haveAction) {
        if (!toolOptions.toolName.isEmpty() || !toolOptions.settings.isEmpty())
            return usageError(BatchCommand::tr("--action takes the tool and its values from the record: "
                                               "leave out --tool and --set"));
        if (const int status = checkOutputOptions(QStringLiteral("apply"), options))
            return status;
        if (const int status = readActionFile(toolOptions.actionFile, host, &actions))
            return status;
    } else {
        if (const int status = makeTool(QStringLiteral("apply"), toolOptions, host, &tool, &fields))
            return status;
        if (const int status = checkOutputOptions(QStringLiteral("apply"), options))
            return status;
    }

    return writeEach(options, [&](std::shared_ptr<CompactBitmap> &bitmap, QString *) {
        // As in the window: the tool takes the image, the fields get their
        // texts, and commit runs the tool over the whole image in place.
        host.setBitmap(bitmap);
        if (toolOptions.haveAction) {
            // One commit per record, in order, each on the result of the one
            // before. Read once already: the records cannot fail now.
            for (ActionTool &action : actions) {
                action.tool->inspectorDidChangeTo(nullptr, nullptr);
                QString unused;
                action.tool->takeActionRecord(action.record, &unused);
                action.tool->commit(nullptr);
                action.tool->inspectorWillEnd(nullptr, nullptr);
            }
        } else {
            tool->inspectorDidChangeTo(nullptr, nullptr);
            for (const auto &[row, value] : fields)
                tool->setFieldText(row, value);
            tool->parametersChanged(nullptr);
            tool->commit(nullptr);
            tool->inspectorWillEnd(nullptr, nullptr);
        }
        host.setBitmap(nullptr);
        return true;
    });
}

int runRecord(const QStringList &arguments)
{
    ToolOptions options;
    for (int i = 0; i < arguments.size(); ++i)
        if (const int status = takeToolOption(arguments, i, false, options); status != 0)
            return status > 0 ? status
                              : usageError(BatchCommand::tr("unknown argument '%1' for record").arg(arguments[i]));
    BatchHost host;
    std::unique_ptr<Module> tool;
    QList<QPair<int, QString>> fields;
    if (const int status = makeTool(QStringLiteral("record"), options, host, &tool, &fields))
        return status;
    // As the pane: the tool shows its defaults, then takes the typed values.
    tool->inspectorDidChangeTo(nullptr, nullptr);
    tool->resetInspector();
    for (const auto &[row, value] : fields)
        tool->setFieldText(row, value);
    tool->parametersChanged(nullptr);
    const QByteArray text = tool->quillaryActionRepresentation().toUtf8();
    tool->inspectorWillEnd(nullptr, nullptr);
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return 0;
}

// Takes --memory MB, wherever it stands, out of the arguments and sets the
// memory budget. Returns 0, or 2 after a usage error.
int takeMemoryOption(QStringList &arguments)
{
    for (int i = 0; i < arguments.size();) {
        if (arguments[i] != QLatin1String("--memory")) {
            ++i;
            continue;
        }
        if (i + 1 >= arguments.size())
            return usageError(BatchCommand::tr("--memory needs a number of megabytes"));
        bool ok = false;
        const qint64 megabytes = arguments[i + 1].toLongLong(&ok);
        if (!ok || megabytes < 1)
            return usageError(
                BatchCommand::tr("--memory %1: the value is not a whole number of megabytes").arg(arguments[i + 1]));
        setMaximumImageMemoryMB(megabytes);
        arguments.remove(i, 2);
    }
    return 0;
}

} // namespace

int runBatchCommand(const QStringList &givenArguments)
{
    QStringList arguments = givenArguments;
    if (const int status = takeMemoryOption(arguments))
        return status;
    if (arguments.isEmpty())
        return usageError(BatchCommand::tr("no command given"));
    const QString &command = arguments.first();
    const QStringList rest = arguments.mid(1);
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        std::fputs(usageText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (command == QLatin1String("info"))
        return runInfo(rest);
    if (command == QLatin1String("convert"))
        return runConvert(rest);
    if (command == QLatin1String("apply"))
        return runApply(rest);
    if (command == QLatin1String("record"))
        return runRecord(rest);
    if (command.startsWith(QLatin1Char('-')))
        return usageError(BatchCommand::tr("unknown option '%1'").arg(command));
    return usageError(BatchCommand::tr("unknown command '%1'").arg(command));
}
