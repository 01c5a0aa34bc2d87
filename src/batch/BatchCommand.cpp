#include "BatchCommand.h"

#include "BitmapImageRep.h"
#include "CompactBitmap.h"
#include "EPSImageRep.h"
#include "FileWriting.h"
#include "ImageImport.h"
#include "ImageRep.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cstdio>

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "Usage: vivenza-batch COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  info FILE...                 describe each image: pixel size, size in points,\n"
    "                               samples, colour space, compression and factor\n"
    "  convert IN... -o OUT [--format tiff|tiff-lzw|tiff-jpeg]\n"
    "                               write each input as TIFF, by default with the\n"
    "                               compression it came with; with several inputs\n"
    "                               OUT is a folder\n"
    "  help                         show this text\n"
    "\n"
    "Exit status: 0 when every file was handled, 1 when one failed, 2 on a usage error.\n";

void printLine(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fputc('\n', stream);
}

int usageError(const QString &message)
{
    printLine(stderr, QStringLiteral("vivenza-batch: ") + message);
    std::fputs("Try 'vivenza-batch --help'.\n", stderr);
    return kExitUsage;
}

QString compressionName(int code)
{
    switch (code) {
    case TIFFCompression::None: return QStringLiteral("none");
    case TIFFCompression::LZW: return QStringLiteral("LZW");
    case TIFFCompression::JPEG: return QStringLiteral("JPEG");
    case TIFFCompression::Deflate:
    case TIFFCompression::DeflateOld: return QStringLiteral("Deflate");
    case TIFFCompression::PackBits: return QStringLiteral("PackBits");
    case 2: return QStringLiteral("CCITT RLE");
    case 3: return QStringLiteral("CCITT Group 3");
    case 4: return QStringLiteral("CCITT Group 4");
    default: return QStringLiteral("code %1").arg(code);
    }
}

QString number(double value) { return QString::number(value, 'g', 6); }

QString describe(const BitmapImageRep &rep)
{
    int compression = 0;
    float factor = 0;
    rep.getCompression(&compression, &factor);
    return QStringLiteral("%1 x %2 pixels, %3 x %4 points, %5 bits per sample, %6 samples per "
                          "pixel, %7, %8, %9, compression %10 (%11), factor %12")
        .arg(rep.pixelsWide())
        .arg(rep.pixelsHigh())
        .arg(number(rep.size().width), number(rep.size().height))
        .arg(rep.bitsPerSample())
        .arg(rep.samplesPerPixel())
        .arg(rep.hasAlpha() ? QStringLiteral("alpha") : QStringLiteral("no alpha"),
             rep.isPlanar() ? QStringLiteral("planar") : QStringLiteral("meshed"),
             QString::fromLatin1(colorSpaceName(rep.colorSpaceName())))
        .arg(compression)
        .arg(compressionName(compression), number(factor));
}

int runInfo(const QStringList &files)
{
    if (files.isEmpty())
        return usageError(QStringLiteral("info needs at least one file"));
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
            printLine(stderr, file + QStringLiteral(": cannot read: ") + reason);
            status = kExitFailed;
            continue;
        }
        printLine(stdout, file + QStringLiteral(": ") + describe(*bitmap));
    }
    return status;
}

struct ConvertOptions {
    QStringList inputs;
    QString output;
    int compression = 0; // 0: the input's own
    float factor = 0.0f;
};

int runConvert(const QStringList &arguments)
{
    ConvertOptions options;
    bool haveOutput = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("-o") || argument == QLatin1String("--output")) {
            if (++i >= arguments.size())
                return usageError(argument + QStringLiteral(" needs a path"));
            options.output = arguments[i];
            haveOutput = true;
        } else if (argument == QLatin1String("--format")) {
            if (++i >= arguments.size())
                return usageError(QStringLiteral("--format needs a value"));
            const QString &format = arguments[i];
            if (format == QLatin1String("tiff")) {
                options.compression = TIFFCompression::None;
            } else if (format == QLatin1String("tiff-lzw")) {
                options.compression = TIFFCompression::LZW;
            } else if (format == QLatin1String("tiff-jpeg")) {
                options.compression = TIFFCompression::JPEG;
                options.factor = 10.0f;
            } else {
                return usageError(QStringLiteral("unknown format '%1' (use tiff, tiff-lzw or tiff-jpeg)")
                                      .arg(format));
            }
        } else if (argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-")) {
            return usageError(QStringLiteral("unknown option '%1' for convert").arg(argument));
        } else {
            options.inputs << argument;
        }
    }
    if (options.inputs.isEmpty())
        return usageError(QStringLiteral("convert needs at least one input file"));
    if (!haveOutput || options.output.isEmpty())
        return usageError(QStringLiteral("convert needs an output: -o OUT"));

    const QFileInfo outputInfo(options.output);
    const bool intoFolder = options.inputs.size() > 1 || outputInfo.isDir();
    bool createdFolder = false;
    if (intoFolder && !outputInfo.isDir()) {
        if (outputInfo.exists()) {
            printLine(stderr, options.output + QStringLiteral(": is not a folder (several inputs need an output folder)"));
            return kExitFailed;
        }
        if (!QDir().mkpath(options.output)) {
            printLine(stderr, options.output + QStringLiteral(": cannot create the output folder"));
            return kExitFailed;
        }
        createdFolder = true;
    }

    int status = 0;
    QSet<QString> written;
    for (const QString &input : options.inputs) {
        const QString target = intoFolder
            ? QDir(options.output).filePath(QFileInfo(input).completeBaseName() + QStringLiteral(".tiff"))
            : options.output;
        const QString key = QFileInfo(target).absoluteFilePath();
        if (written.contains(key)) {
            printLine(stderr, input + QStringLiteral(": not converted: another input was already written to ") + target);
            status = kExitFailed;
            continue;
        }
        QString error;
        auto bitmap = compactBitmapForFile(input, &error);
        if (!bitmap) {
            printLine(stderr, input + QStringLiteral(": cannot read: ") + error);
            status = kExitFailed;
            continue;
        }
        const int compression = options.compression ? options.compression : bitmap->compression();
        const float factor = options.compression ? options.factor : bitmap->factor();
        const QByteArray tiff = bitmap->TIFFRepresentationUsingCompression(compression, factor, &error);
        bitmap.reset();
        if (tiff.isEmpty()) {
            printLine(stderr, input + QStringLiteral(": cannot encode: ") + error);
            status = kExitFailed;
            continue;
        }
        if (!writeToFile(tiff, target, &error)) {
            printLine(stderr, target + QStringLiteral(": cannot write: ") + error);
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

} // namespace

int runBatchCommand(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return usageError(QStringLiteral("no command given"));
    const QString &command = arguments.first();
    const QStringList rest = arguments.mid(1);
    if (command == QLatin1String("--help") || command == QLatin1String("-h")
        || command == QLatin1String("help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == QLatin1String("info"))
        return runInfo(rest);
    if (command == QLatin1String("convert"))
        return runConvert(rest);
    if (command.startsWith(QLatin1Char('-')))
        return usageError(QStringLiteral("unknown option '%1'").arg(command));
    return usageError(QStringLiteral("unknown command '%1'").arg(command));
}
