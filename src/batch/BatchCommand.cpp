#include "BatchCommand.h"

#include "BitmapImageRep.h"
#include "CompactBitmap.h"
#include "EPSImageRep.h"
#include "ExportType.h"
#include "FileWriting.h"
#include "ImageImport.h"
#include "ImageMetadata.h"
#include "ImageRep.h"
#include "OutputStream.h"
#include "Parallel.h"
#include "ActionRecord.h"
#include "BatchHost.h"
#include "BatchInputs.h"
#include "FieldValue.h"
#include "FileQueue.h"
#include "DecoderCatalog.h"
#include "Module.h"
#include "PropertyList.h"
#include "PropertyListText.h"
#include "ToolCatalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include <unistd.h>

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
                      "                               ('-': standard input)\n"
                      "  convert IN... -o OUT [--format FORMAT] [--quality N] [--strip]\n"
                      "          [--jobs N] [--quiet] [--files-from LIST] [--shard K/N]\n"
                      "          [--skip-existing]\n"
                      "                               write each input in FORMAT: tiff, tiff-lzw,\n"
                      "                               tiff-jpeg, eps (Level 1), eps-jpeg, jpeg.\n"
                      "                               Without it OUT's extension decides (.eps, .jpg,\n"
                      "                               .tiff); TIFF keeps the input's compression.\n"
                      "                               With several inputs OUT is a folder. TIFF and\n"
                      "                               JPEG keep the colour profile, EXIF, XMP and IPTC;\n"
                      "                               --strip leaves them out. --quality N (1 ... 100)\n"
                      "                               is the JPEG quality of jpeg, eps-jpeg and\n"
                      "                               tiff-jpeg output (75 without it). IN may be '-',\n"
                      "                               standard input; '-o -' writes the one output\n"
                      "                               to standard output (TIFF without --format)\n"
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
                      "  --version                    print the version\n"
                      "\n"
                      "Options of convert and apply:\n"
                      "  --jobs N                     process N files at once (the number of cores\n"
                      "                               without it); outputs and messages are those\n"
                      "                               of --jobs 1, in input order\n"
                      "  --quiet                      no progress line (shown only on a terminal)\n"
                      "  --files-from LIST            the inputs also from LIST, one path a line\n"
                      "                               ('-': standard input); OUT is then a folder\n"
                      "  --shard K/N                  only the inputs i with i mod N = K (0 <= K < N),\n"
                      "                               counting from 0 in the order given; OUT is then\n"
                      "                               a folder\n"
                      "  --skip-existing              leave an output that is there and reads whole\n"
                      "                               (so that a stopped run can be resumed)\n"
                      "OUT ending in '/' is always a folder, made when missing.\n"
                      "\n"
                      "Options for every command:\n"
                      "  --memory MB                  refuse an image whose pixel buffers need more\n"
                      "                               than MB megabytes (MaxImageMemoryMB; by default\n"
                      "                               a quarter of physical memory); convert and apply\n"
                      "                               also start a file only while the estimates of\n"
                      "                               the files running fit in MB (half of physical\n"
                      "                               memory without it)\n"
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
QStringList noteLines(const QString &file, const ImageMetadata &metadata)
{
    QStringList lines;
    for (const QString &note : metadata.notes)
        lines << BatchCommand::tr("%1: note: %2").arg(file, note);
    if (metadata.reducedToEightBits())
        lines << BatchCommand::tr("%1: note: %2 bits per sample, reduced to 8 on opening")
                     .arg(file)
                     .arg(metadata.bitsPerSample);
    return lines;
}

void printNotes(const QString &file, const ImageMetadata &metadata)
{
    for (const QString &line : noteLines(file, metadata))
        printLine(stderr, line);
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

// The name standard input and output go by.
const QLatin1String kStandardStream("-");

// Reads a file, or standard input for "-".
DecodeResult decodeInput(const QString &input)
{
    if (input != kStandardStream)
        return imageRepWithContentsOfFile(input);
    QFile standardInput;
    if (!standardInput.open(stdin, QIODevice::ReadOnly))
        return DecodeResult::failure(standardInput.errorString());
    return imageRepWithData(ImageBytes::fromByteArray(standardInput.readAll()));
}

int runInfo(const QStringList &files)
{
    if (files.isEmpty())
        return usageError(BatchCommand::tr("info needs at least one file"));
    int status = 0;
    for (const QString &file : files) {
        DecodeResult decoded = decodeInput(file);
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
    int jobs = 0;        // files at once; 0: one a core
    bool quiet = false;  // no progress line
    QStringList lists;   // --files-from
    Shard shard;
    bool sharded = false;
    bool skipExisting = false;
    qint64 memoryMB = 0;     // --memory; 0: not given
    bool intoFolder = false; // set by checkOutputOptions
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
    if (argument == QLatin1String("--quiet")) {
        options.quiet = true;
        return 0;
    }
    if (argument == QLatin1String("--skip-existing")) {
        options.skipExisting = true;
        return 0;
    }
    if (argument == QLatin1String("--jobs")) {
        if (++i >= arguments.size())
            return usageError(BatchCommand::tr("--jobs needs a number"));
        bool ok = false;
        const int jobs = arguments[i].toInt(&ok);
        if (!ok || jobs < 1)
            return usageError(BatchCommand::tr("--jobs %1: use a whole number from 1 up").arg(arguments[i]));
        options.jobs = jobs;
        return 0;
    }
    if (argument == QLatin1String("--files-from")) {
        if (++i >= arguments.size())
            return usageError(BatchCommand::tr("--files-from needs a list file ('-' for standard input)"));
        options.lists << arguments[i];
        return 0;
    }
    if (argument == QLatin1String("--shard")) {
        if (++i >= arguments.size())
            return usageError(BatchCommand::tr("--shard needs K/N"));
        if (!parseShard(arguments[i], &options.shard))
            return usageError(
                BatchCommand::tr("--shard %1: use K/N with whole numbers, N at least 1 and K from 0 to N - 1")
                    .arg(arguments[i]));
        options.sharded = true;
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

// Reads the --files-from lists, checks the inputs and the output, decides
// whether OUT is a folder and keeps this shard's inputs.
int checkOutputOptions(const QString &command, OutputOptions &options)
{
    if (options.lists.count(kStandardStream) > 1)
        return usageError(BatchCommand::tr("standard input can be read as one list only"));
    for (const QString &list : options.lists) {
        QString error;
        QStringList paths;
        if (!readFileList(list, &paths, &error)) {
            printLine(stderr, BatchCommand::tr("vivenza-batch: %1: cannot read the list: %2").arg(list, error));
            return kExitUsage;
        }
        options.inputs << paths;
    }
    if (options.inputs.isEmpty())
        return usageError(BatchCommand::tr("%1 needs at least one input file").arg(command));
    if (!options.haveOutput || options.output.isEmpty())
        return usageError(BatchCommand::tr("%1 needs an output: -o OUT").arg(command));
    const qsizetype fromStandardInput = options.inputs.count(kStandardStream);
    if (fromStandardInput > 1 || (fromStandardInput == 1 && options.lists.contains(kStandardStream)))
        return usageError(BatchCommand::tr("standard input ('-') can be read once only"));
    if (options.output == kStandardStream) {
        if (options.inputs.size() != 1 || !options.lists.isEmpty() || options.sharded)
            return usageError(BatchCommand::tr("-o - writes one image: give exactly one input"));
        options.intoFolder = false;
        return 0;
    }
    // Whether OUT is a folder does not depend on this shard's share of the
    // inputs nor on how long a list is.
    options.intoFolder = options.inputs.size() > 1 || !options.lists.isEmpty() || options.sharded
        || options.output.endsWith(QLatin1Char('/')) || QFileInfo(options.output).isDir();
    if (options.exportType < 0 && !options.intoFolder && exportTypeForExtension(options.output, 0) == -2)
        return usageError(
            BatchCommand::tr("cannot tell the format from the name '%1' (use .tiff, .eps, .jpg or --format)")
                .arg(options.output));
    if (options.sharded)
        options.inputs = shardOf(options.inputs, options.shard);
    return 0;
}

using Edit = std::function<bool(std::shared_ptr<CompactBitmap> &, QString *)>;

// What processing one input printed and did.
struct FileReport {
    QStringList errors; // lines for standard error, in order
    bool written = false;
    bool targetTaken = false; // an earlier input was written to the same target
};

// Reads `input`, lets `edit` change it, and writes it to `target` in the
// chosen format. Nothing is written when a step fails; the report says why.
void processFile(const OutputOptions &options, const QString &input, const QString &target, bool intoFolder,
                 const Edit &edit, FileReport &report)
{
    QString error;
    DecodeResult decoded = decodeInput(input);
    std::shared_ptr<CompactBitmap> bitmap;
    if (decoded)
        bitmap = compactBitmapForRepresentation(std::move(decoded.rep), &error);
    else
        error = decoded.error;
    if (!bitmap) {
        report.errors << BatchCommand::tr("%1: cannot read: %2").arg(input, error);
        return;
    }
    decoded.rep.reset();
    report.errors << noteLines(input, decoded.metadata);
    const ImageMetadata metadata = options.strip ? decoded.metadata.stripped() : decoded.metadata;
    if (edit && !edit(bitmap, &error)) {
        report.errors << BatchCommand::tr("%1: %2").arg(input, error);
        return;
    }
    const bool toStandardOutput = target == kStandardStream;
    int type = options.exportType;
    if (type < 0 && !intoFolder && !toStandardOutput)
        type = exportTypeForExtension(target, bitmap->compression());
    // Encoded straight into the target: a temporary file renamed over it
    // once whole, or standard output.
    std::unique_ptr<OutputStream> out;
    AtomicFileWriter *file = nullptr;
    if (toStandardOutput) {
        std::fflush(stdout);
        out = std::make_unique<DescriptorOutputStream>(STDOUT_FILENO);
    } else {
        auto writer = std::make_unique<AtomicFileWriter>(target);
        file = writer.get();
        out = std::move(writer);
    }
    const bool encoded = type >= 0
        ? writeDataForBitmap(*bitmap->nsBitmapRepresentation(), type, metadata, *out, &error, options.quality)
        : writeTIFFDataForBitmap(*bitmap->nsBitmapRepresentation(), bitmap->compression(), bitmap->factor(), metadata,
                                 *out, &error);
    bitmap.reset();
    if (!encoded && !out->failed()) {
        report.errors << BatchCommand::tr("%1: cannot encode: %2").arg(input, error);
        return;
    }
    const bool delivered = encoded && (file ? file->commit() : out->flush());
    if (!delivered) {
        report.errors << BatchCommand::tr("%1: cannot write: %2").arg(target, out->error());
        return;
    }
    report.written = true;
}

// Whether an output from an earlier run is there whole: it is a regular
// file the decoders read to the end. Outputs are renamed into place only
// once written, so a partial one comes from elsewhere (a copy cut short, a
// full disk under another program); the decoders refuse those, as they
// refuse any truncated file.
bool isCompleteOutput(const QString &target)
{
    const QFileInfo info(target);
    if (!info.isFile() || info.size() == 0)
        return false;
    const DecodeResult decoded = imageRepWithContentsOfFile(target);
    if (!decoded)
        return false;
    if (decoded.rep->asBitmap())
        return true;
    QString error;
    return compactBitmapForRepresentation(*decoded.rep, &error) != nullptr;
}

constexpr qint64 kMegabyte = 1024 * 1024;

// The memory processing a file takes at its peak, estimated from its
// header by its reader's probe: the decoder's buffers and the 3-byte-a-pixel
// bitmap the tools work on (as the memory budget counts them), the encoded
// output (at most about the raw pixels), and for a tool a copy it may make.
// A file whose size the header does not tell (PostScript, standard input, a
// damaged header) counts as the most one image may take.
qint64 estimatedMemory(const QString &path, bool editing)
{
    const qint64 mostForOne = maximumImageMemoryMB() * kMegabyte;
    if (path == kStandardStream)
        return mostForOne;
    if (!QFileInfo(path).isFile())
        return 0; // it fails at once
    const ImageProbe probe = probeFile(path);
    if (!probe.sized())
        return mostForOne;
    // Past the limits the decoder refuses the file from its header.
    if (admitImage(probe))
        return 0;
    return decodingBytes(probe) + probe.width * probe.height * (3 + (editing ? 3 : 0));
}

// A line on standard error, when it is a terminal, saying how far the batch
// is: files done of all, images a second, and the time left.
class Progress {
public:
    Progress(int total, bool quiet) : m_total(total), m_shown(!quiet && total > 1 && isatty(STDERR_FILENO)) {}
    ~Progress() { clear(); }

    void fileDone() { ++m_done; }

    // Takes the line away before other lines are printed.
    void clear()
    {
        if (m_drawn)
            std::fputs("\r\033[K", stderr);
        m_drawn = false;
    }

    void draw()
    {
        if (!m_shown)
            return;
        // Four times a second is enough to read, and the last file is shown.
        const Clock::time_point now = Clock::now();
        if (m_drawn && m_done < m_total && now - m_lastDrawn < std::chrono::milliseconds(250))
            return;
        m_lastDrawn = now;
        const double seconds = std::chrono::duration<double>(now - m_start).count();
        QString text = BatchCommand::tr("%1/%2 files").arg(m_done).arg(m_total);
        if (m_done > 0 && seconds > 0) {
            const double rate = m_done / seconds;
            const int left = int(std::lround((m_total - m_done) / rate));
            text += BatchCommand::tr(", %1 images/s, %2:%3 left")
                        .arg(rate, 0, 'f', 1)
                        .arg(left / 60)
                        .arg(left % 60, 2, 10, QLatin1Char('0'));
        }
        std::fputs(("\r\033[K" + text.toLocal8Bit()).constData(), stderr);
        std::fflush(stderr);
        m_drawn = true;
    }

private:
    using Clock = std::chrono::steady_clock;
    const int m_total;
    const bool m_shown;
    int m_done = 0;
    bool m_drawn = false;
    const Clock::time_point m_start = Clock::now();
    Clock::time_point m_lastDrawn;
};

// Reads every input, lets the edit change it, and writes it in the chosen
// format. One input: OUT is a file (or a folder to write into); several:
// OUT is a folder and each output keeps its input's base name, with the
// format's extension. Nothing is written for an input that fails. Files run
// --jobs at a time, each worker with its own edit (makeEdit is called on
// the worker's thread); their lines are printed in input order, so that
// standard error and the exit status are those of one file at a time.
int writeEach(const OutputOptions &options, const std::function<Edit()> &makeEdit)
{
    const bool intoFolder = options.intoFolder;
    bool createdFolder = false;
    if (intoFolder && !QFileInfo(options.output).isDir()) {
        if (QFileInfo::exists(options.output)) {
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

    const int count = int(options.inputs.size());
    const QString extension =
        options.exportType >= 0 ? extensionForExportType(options.exportType) : QStringLiteral("tiff");
    // Each input's target, and the input before it with the same target: that
    // one is done first, and when it was written this one is not.
    std::vector<QString> targets(static_cast<size_t>(count));
    std::vector<int> sameTarget(size_t(count), -1);
    QHash<QString, int> lastForTarget;
    for (int i = 0; i < count; ++i) {
        const QString &input = options.inputs[i];
        const QString name = input == kStandardStream ? QStringLiteral("stdin") : QFileInfo(input).completeBaseName();
        targets[size_t(i)] =
            intoFolder ? QDir(options.output).filePath(name + QLatin1Char('.') + extension) : options.output;
        const QString key = QFileInfo(targets[size_t(i)]).absoluteFilePath();
        sameTarget[size_t(i)] = lastForTarget.value(key, -1);
        lastForTarget.insert(key, i);
    }

    std::vector<FileReport> reports(static_cast<size_t>(count));
    int status = 0;
    bool anyWritten = false;
    Progress progress(count, options.quiet);
    FileQueueOptions queueOptions;
    queueOptions.jobs = options.jobs > 0 ? options.jobs : usableCores();
    queueOptions.memoryBudget =
        (options.memoryMB > 0 ? options.memoryMB : std::max(2 * defaultImageMemoryMB(), maximumImageMemoryMB()))
        * kMegabyte;
    FileQueueCalls calls;
    const bool editing = bool(makeEdit);
    calls.memory = [&](int i) { return estimatedMemory(options.inputs[i], editing); };
    calls.waitsFor = [&](int i) { return sameTarget[size_t(i)]; };
    calls.makeWorker = [&]() -> FileWork {
        Edit edit = makeEdit ? makeEdit() : Edit();
        return [&, edit](int i) {
            const QString &input = options.inputs[i];
            const QString &target = targets[size_t(i)];
            FileReport &report = reports[size_t(i)];
            if (const int before = sameTarget[size_t(i)]; before >= 0) {
                report.targetTaken = reports[size_t(before)].written || reports[size_t(before)].targetTaken;
                if (report.targetTaken) {
                    report.errors << BatchCommand::tr("%1: not written: another input was already written to %2")
                                         .arg(input, target);
                    return;
                }
            }
            if (options.skipExisting && target != kStandardStream && isCompleteOutput(target)) {
                report.written = true;
                return;
            }
            processFile(options, input, target, intoFolder, edit, report);
        };
    };
    calls.finished = [&](int i) {
        const FileReport &report = reports[size_t(i)];
        if (!report.errors.isEmpty())
            progress.clear();
        for (const QString &line : report.errors)
            printLine(stderr, line);
        if (report.written)
            anyWritten = true;
        else
            status = kExitFailed;
        progress.fileDone();
    };
    calls.tick = [&] { progress.draw(); };
    runFileQueue(count, queueOptions, calls);
    progress.clear();

    // A folder made for outputs that all failed is not left behind.
    if (createdFolder && !anyWritten)
        QDir().rmdir(options.output);
    return status;
}

int runConvert(const QStringList &arguments, qint64 memoryMB)
{
    OutputOptions options;
    options.memoryMB = memoryMB;
    for (int i = 0; i < arguments.size(); ++i)
        if (const int status = takeOutputOption(arguments, i, QStringLiteral("convert"), options); status > 0)
            return status;
    if (const int status = checkOutputOptions(QStringLiteral("convert"), options))
        return status;
    return writeEach(options, nullptr);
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
    const ToolDescription *description = nullptr;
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
            ActionTool made{steps[i].tool->make(host), steps[i].record, steps[i].tool};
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

// One worker's tools: its own host and tool objects, made and ended on its
// thread, that edit one image at a time as the window's commit does.
class Editor {
public:
    Editor(const ToolDescription *tool, const QList<QPair<int, QString>> &fields,
           const std::vector<ActionTool> &actions)
        : m_fields(fields)
    {
        if (tool)
            m_tool = tool->make(m_host);
        for (const ActionTool &action : actions)
            m_actions.push_back({action.description->make(m_host), action.record, action.description});
    }

    void edit(std::shared_ptr<CompactBitmap> &bitmap)
    {
        // As in the window: the tool takes the image, the fields get their
        // texts, and commit runs the tool over the whole image in place.
        m_host.setBitmap(bitmap);
        if (!m_tool) {
            // One commit per record, in order, each on the result of the one
            // before. Read once already: the records cannot fail now.
            for (ActionTool &action : m_actions) {
                action.tool->inspectorDidChangeTo(nullptr, nullptr);
                QString unused;
                action.tool->takeActionRecord(action.record, &unused);
                action.tool->commit(nullptr);
                action.tool->inspectorWillEnd(nullptr, nullptr);
            }
        } else {
            m_tool->inspectorDidChangeTo(nullptr, nullptr);
            for (const auto &[row, value] : m_fields)
                m_tool->setFieldText(row, value);
            m_tool->parametersChanged(nullptr);
            m_tool->commit(nullptr);
            m_tool->inspectorWillEnd(nullptr, nullptr);
        }
        m_host.setBitmap(nullptr);
    }

private:
    BatchHost m_host;
    std::unique_ptr<Module> m_tool;
    QList<QPair<int, QString>> m_fields;
    std::vector<ActionTool> m_actions;
};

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

    // The tools are made here once to check the arguments; each worker
    // makes its own from what they say.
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
    const ToolDescription *description = toolOptions.haveAction ? nullptr : findTool(toolOptions.toolName);

    return writeEach(options, [&]() -> Edit {
        auto editor = std::make_shared<Editor>(description, fields, actions);
        return [editor](std::shared_ptr<CompactBitmap> &bitmap, QString *) {
            editor->edit(bitmap);
            return true;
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
int takeMemoryOption(QStringList &arguments, qint64 *given)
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
        *given = megabytes;
        arguments.remove(i, 2);
    }
    return 0;
}

} // namespace

int runBatchCommand(const QStringList &givenArguments)
{
    QStringList arguments = givenArguments;
    qint64 memoryMB = 0;
    if (const int status = takeMemoryOption(arguments, &memoryMB))
        return status;
    if (arguments.isEmpty())
        return usageError(BatchCommand::tr("no command given"));
    const QString &command = arguments.first();
    const QStringList rest = arguments.mid(1);
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        std::fputs(usageText().toLocal8Bit().constData(), stdout);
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
