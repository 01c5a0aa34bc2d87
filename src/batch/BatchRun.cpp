// The per-file run: reading, editing and writing each input.

#include "BatchRun.h"

#include "BitmapImageRep.h"
#include "BitmapWriting.h"
#include "CompactBitmap.h"
#include "DecoderCatalog.h"
#include "ExportType.h"
#include "FileQueue.h"
#include "FileWriting.h"
#include "HeadlessEdit.h"
#include "ImageImport.h"
#include "ImageMetadata.h"
#include "JPEGCodec.h"
#include "OutputStream.h"
#include "PNGChunks.h"
#include "Parallel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include <unistd.h>

namespace batch {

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

namespace {

// What processing one input printed and did.
struct FileReport {
    QStringList errors; // lines for standard error, in order
    bool written = false;
    bool targetTaken = false; // an earlier input was written to the same target
};

// saveAtomically's answer for standard output: what the encoder writes
// goes out as it is made.
SaveFailure writeToStandardOutput(const std::function<bool(OutputStream &, QString *)> &encode, QString *error)
{
    std::fflush(stdout);
    DescriptorOutputStream out(STDOUT_FILENO);
    if (encode(out, error) && out.flush())
        return SaveFailure::None;
    if (!out.failed())
        return SaveFailure::Encoding;
    *error = out.error();
    return SaveFailure::Writing;
}

// Reads `input`, lets `edit` change it, and writes it to `target` in the
// chosen format. Nothing is written when a step fails; the report says why.
void processFile(const OutputOptions &options, const QString &input, const QString &target, bool intoFolder,
                 const Edit &edit, FileReport &report)
{
    QString error;
    OpenedImage opened = openForEditing(decodeInput(input));
    if (!opened) {
        report.errors << BatchCommand::tr("%1: cannot read: %2").arg(input, opened.error);
        return;
    }
    std::shared_ptr<CompactBitmap> bitmap = std::move(opened.bitmap);
    report.errors << noteLines(input, opened.metadata);
    const ImageMetadata metadata = options.strip ? opened.metadata.stripped() : opened.metadata;
    if (edit && !edit(bitmap, &error)) {
        report.errors << BatchCommand::tr("%1: %2").arg(input, error);
        return;
    }
    const bool toStandardOutput = target == kStandardStream;
    std::optional<ExportType> type = options.exportType;
    if (!type && !intoFolder && !toStandardOutput)
        exportTypeForExtension(target, bitmap->compression(), &type);
    // Encoded straight into the target: a temporary file renamed over it
    // once whole, or standard output.
    QString note;
    const auto encode = [&](OutputStream &out, QString *reason) {
        const bool encoded = type
            ? writeBitmap(*bitmap, *type, metadata, out, reason, options.quality, &note)
            : writeBitmapAsTIFF(*bitmap, bitmap->compression(), bitmap->factor(), metadata, out, reason, &note);
        bitmap.reset();
        return encoded;
    };
    const SaveFailure failure =
        toStandardOutput ? writeToStandardOutput(encode, &error) : saveAtomically(target, encode, &error);
    if (failure == SaveFailure::Encoding) {
        report.errors << BatchCommand::tr("%1: cannot encode: %2").arg(input, error);
        return;
    }
    if (failure == SaveFailure::Writing) {
        report.errors << BatchCommand::tr("%1: cannot write: %2").arg(target, error);
        return;
    }
    if (!note.isEmpty())
        report.errors << BatchCommand::tr("%1: note: %2").arg(input, note);
    report.written = true;
}

// Whether a PNG file ends with its IEND chunk (true for any other file):
// libpng opens one cut just after its image data, which was not written
// whole either.
bool endsWithIEND(const QString &target)
{
    QFile file(target);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    if (file.read(8) != QByteArray(kSignature, 8))
        return true;
    const qint64 size = file.size();
    if (size < 8 + qint64(PNGChunk::kOverhead) || !file.seek(size - qint64(PNGChunk::kOverhead)))
        return false;
    const QByteArray tail = file.read(qint64(PNGChunk::kOverhead));
    if (tail.size() != qsizetype(PNGChunk::kOverhead))
        return false;
    const PNGChunk last = pngChunkAt(reinterpret_cast<const uint8_t *>(tail.constData()),
                                     size_t(size) - PNGChunk::kOverhead, size_t(size));
    return last.whole && last.length == 0 && last.is("IEND");
}

// Whether an output from an earlier run is there whole: it is a regular
// file the decoders read to the end. Outputs are renamed into place only
// once written, so a partial one comes from elsewhere (a copy cut short, a
// full disk under another program); the decoders refuse those, as they
// refuse any truncated file, and a PNG must end with its IEND chunk.
bool isCompleteOutput(const QString &target)
{
    const QFileInfo info(target);
    if (!info.isFile() || info.size() == 0 || !endsWithIEND(target))
        return false;
    const DecodeResult decoded = imageRepWithContentsOfFile(target);
    // A JPEG without its end marker opens, but was not written whole.
    if (!decoded || decoded.metadata.notes.contains(jpegEndMarkerMissingNote()))
        return false;
    if (decoded.rep->asBitmap())
        return true;
    QString error;
    return compactBitmapForRepresentation(*decoded.rep, &error) != nullptr;
}

constexpr qint64 kMegabyte = 1024 * 1024;

// The memory processing a file takes at its peak, estimated from its
// header by its reader's probe: the decoder's buffers and the bitmap the
// tools work on (as the memory budget counts them: 3 or 6 bytes a pixel,
// and its alpha), the encoded output (at most about those bytes), and for
// a tool the blurred copy of the colour it may make. A file whose size the
// header does not tell (PostScript, standard input, a damaged header)
// counts as the most one image may take.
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
    const qint64 colour = probe.deep ? 6 : 3;
    return decodingBytes(probe) + probe.width * probe.height * (probe.compactBytesPerPixel() + (editing ? colour : 0));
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

} // namespace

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
    const QString extension = options.exportType ? extensionForExportType(*options.exportType) : QStringLiteral("tiff");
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

} // namespace batch
