#include "EPSImageRep.h"

#include "BitmapImageRep.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace {

constexpr int kDefaultTimeoutSeconds = 60;
constexpr uint8_t kDosEpsMagic[4] = {0xc5, 0xd0, 0xd3, 0xc6};
// Ghostscript's bbox device widens the box by a few thousandths of a point
// for anti-aliasing; coordinates this close to a whole point snap to it.
constexpr double kBoxSnap = 0.05;

struct BoundingBox {
    double llx = 0.0, lly = 0.0, urx = 0.0, ury = 0.0;
    double width() const { return urx - llx; }
    double height() const { return ury - lly; }
};

std::atomic<int> &timeoutSetting()
{
    static std::atomic<int> value = [] {
        QSettings settings(QStringLiteral("Vivenza"), QStringLiteral("Vivenza"));
        bool ok = false;
        const int stored = settings.value(QStringLiteral("GhostscriptTimeout")).toInt(&ok);
        return ok && stored > 0 ? stored : kDefaultTimeoutSeconds;
    }();
    return value;
}

uint32_t littleEndian32(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool startsWithPostScript(const uint8_t *data, size_t size)
{
    return size >= 2 && data[0] == '%' && data[1] == '!';
}

// The PostScript section: the whole file, or the part a DOS EPS header
// points at.
std::optional<QByteArray> postScriptSection(const ImageBytes &bytes, QString *error)
{
    if (startsWithPostScript(bytes.data, bytes.size))
        return bytes.toByteArray();
    if (bytes.size < 12) {
        *error = QStringLiteral("the DOS EPS header is truncated");
        return std::nullopt;
    }
    const uint64_t offset = littleEndian32(bytes.data + 4);
    const uint64_t length = littleEndian32(bytes.data + 8);
    if (offset < 12 || length == 0 || offset > bytes.size || length > bytes.size - offset) {
        *error = QStringLiteral("the DOS EPS header points outside the file");
        return std::nullopt;
    }
    if (!startsWithPostScript(bytes.data + offset, size_t(length))) {
        *error = QStringLiteral("the DOS EPS file holds no PostScript");
        return std::nullopt;
    }
    return QByteArray(reinterpret_cast<const char *>(bytes.data + offset), qsizetype(length));
}

// Splits PostScript text into lines ended by CR, LF or CR LF and hands each
// to `visit` until it returns false.
template <typename Visit>
void forEachLine(const QByteArray &text, Visit visit)
{
    const char *data = text.constData();
    const qsizetype size = text.size();
    qsizetype start = 0;
    while (start < size) {
        qsizetype end = start;
        while (end < size && data[end] != '\n' && data[end] != '\r')
            ++end;
        if (!visit(QByteArrayView(data + start, end - start)))
            return;
        if (end < size && data[end] == '\r' && end + 1 < size && data[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
}

// The four numbers after a bounding box comment's colon.
std::optional<BoundingBox> parseBoxValues(QByteArrayView values)
{
    const QList<QByteArray> fields = values.toByteArray().simplified().split(' ');
    if (fields.size() != 4)
        return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = fields[i].toDouble(&ok);
        if (!ok || !std::isfinite(v[i]))
            return std::nullopt;
    }
    return BoundingBox{v[0], v[1], v[2], v[3]};
}

// A bounding box comment line as a box.
std::optional<BoundingBox> boxFromComment(QByteArrayView line, QByteArrayView key)
{
    if (!line.startsWith(key))
        return std::nullopt;
    return parseBoxValues(line.sliced(key.size()));
}

// The first "%%BoundingBox:" of the header comments; for "(atend)", the
// last one in the file (the trailer's). Empty when the text gives no
// readable box.
std::optional<BoundingBox> documentBoundingBox(const QByteArray &text)
{
    static constexpr QByteArrayView key("%%BoundingBox:");
    std::optional<BoundingBox> box;
    bool inHeader = true;
    forEachLine(text, [&](QByteArrayView line) {
        if (inHeader) {
            if (line.startsWith("%%EndComments") || !line.startsWith('%'))
                return false;
            if (!line.startsWith(key))
                return true;
            if (line.sliced(key.size()).trimmed() == "(atend)") {
                inHeader = false; // the trailer's box is the last in the file
                return true;
            }
            box = parseBoxValues(line.sliced(key.size()));
            return false;
        }
        if (const auto trailerBox = boxFromComment(line, key))
            box = trailerBox;
        return true;
    });
    return box;
}

QString tooLargeMessage(double width, double height)
{
    return QStringLiteral("image too large: %1 x %2 pixels (limit %3)")
        .arg(width, 0, 'f', 0)
        .arg(height, 0, 'f', 0)
        .arg(maximumImagePixels());
}

QString firstLine(const QByteArray &output)
{
    for (const QByteArray &line : output.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            return QString::fromLocal8Bit(trimmed);
    }
    return {};
}

// What gs printed: the start (where its error report begins) and the end
// (where the bbox device writes), so that PostScript printing without end
// cannot fill the memory.
struct BoundedOutput {
    static constexpr qsizetype kKeep = 64 * 1024;
    QByteArray head;
    QByteArray tail;

    void append(const QByteArray &chunk)
    {
        const qsizetype toHead = std::min(kKeep - head.size(), chunk.size());
        head += chunk.first(toHead);
        tail += chunk.sliced(toHead);
        if (tail.size() > kKeep)
            tail = tail.last(kKeep);
    }
};

// Runs gs in our private folder with the given arguments (after the common
// safety options) and waits at most the render timeout. Returns its output
// (stdout and stderr merged) or empty with the reason.
std::optional<QByteArray> runGhostscript(const QString &folder, const QStringList &arguments,
                                         QString *error)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gs"));
    if (program.isEmpty()) {
        *error = QStringLiteral("Ghostscript (gs) is not installed");
        return std::nullopt;
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Options from the environment could switch -dSAFER off.
    environment.remove(QStringLiteral("GS_OPTIONS"));
    // -dSAFER still lets PostScript write into gs's temporary folder.
    environment.insert(QStringLiteral("TMPDIR"), folder);
    environment.insert(QStringLiteral("TEMP"), folder);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    QStringList all{QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                    QStringLiteral("-dNOPAUSE"), QStringLiteral("-dLastPage=1"),
                    QStringLiteral("-sstdout=%stderr")};
    all << arguments;
    process.start(program, all);
    if (!process.waitForStarted()) {
        *error = QStringLiteral("Ghostscript cannot be started: %1").arg(process.errorString());
        return std::nullopt;
    }
    const int seconds = EPSImageRep::renderTimeoutSeconds();
    const qint64 milliseconds = qint64(seconds) * 1000;
    QElapsedTimer clock;
    clock.start();
    BoundedOutput output;
    while (process.state() != QProcess::NotRunning) {
        const qint64 left = milliseconds - clock.elapsed();
        if (left <= 0) {
            process.kill();
            process.waitForFinished();
            *error = QStringLiteral("Ghostscript took longer than %1 seconds").arg(seconds);
            return std::nullopt;
        }
        process.waitForReadyRead(int(std::min<qint64>(left, 1000)));
        output.append(process.readAll());
    }
    output.append(process.readAll());
    if (process.exitStatus() != QProcess::NormalExit) {
        *error = QStringLiteral("Ghostscript crashed");
        return std::nullopt;
    }
    if (process.exitCode() != 0) {
        const QString line = firstLine(output.head);
        *error = line.isEmpty()
            ? QStringLiteral("Ghostscript failed with exit code %1").arg(process.exitCode())
            : QStringLiteral("Ghostscript: %1").arg(line);
        return std::nullopt;
    }
    return output.head + '\n' + output.tail;
}

// gs reads its input from a file of ours: a fixed EPS header (with the box
// when known, so that -dEPSCrop crops to it and a missing showpage is
// supplied) followed by the document, whose own comments then no longer
// count.
bool writeInput(const QString &path, const QByteArray &postScript,
                const std::optional<BoundingBox> &box, QString *error)
{
    QByteArray header = "%!PS-Adobe-3.0 EPSF-3.0\n";
    if (box)
        header += "%%BoundingBox: " + QByteArray::number(box->llx, 'g', 12) + ' '
                  + QByteArray::number(box->lly, 'g', 12) + ' '
                  + QByteArray::number(box->urx, 'g', 12) + ' '
                  + QByteArray::number(box->ury, 'g', 12) + '\n';
    header += "%%EndComments\n";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(header) != header.size()
        || file.write(postScript) != postScript.size() || !file.flush()) {
        *error = QStringLiteral("cannot write a temporary file: %1").arg(file.errorString());
        return false;
    }
    return true;
}

bool checkTemporaryDir(const QTemporaryDir &dir, QString *error)
{
    if (!dir.isValid()) {
        *error = QStringLiteral("cannot make a temporary folder: %1").arg(dir.errorString());
        return false;
    }
    return true;
}

QString temporaryDirTemplate() { return QDir::tempPath() + QStringLiteral("/vivenza-eps-XXXXXX"); }

// Ghostscript's bbox device's box for the first page.
std::optional<BoundingBox> measuredBoundingBox(const QByteArray &postScript, QString *error)
{
    QTemporaryDir dir(temporaryDirTemplate());
    if (!checkTemporaryDir(dir, error))
        return std::nullopt;
    const QString input = QFileInfo(dir.filePath(QStringLiteral("picture.eps"))).absoluteFilePath();
    if (!writeInput(input, postScript, std::nullopt, error))
        return std::nullopt;
    const auto output = runGhostscript(
        dir.path(), {QStringLiteral("-sDEVICE=bbox"), QStringLiteral("-f"), input}, error);
    if (!output)
        return std::nullopt;
    std::optional<BoundingBox> hiRes, whole;
    forEachLine(*output, [&](QByteArrayView line) {
        if (!hiRes)
            hiRes = boxFromComment(line, "%%HiResBoundingBox:");
        if (!whole)
            whole = boxFromComment(line, "%%BoundingBox:");
        return !(hiRes && whole);
    });
    std::optional<BoundingBox> box = whole;
    if (hiRes) {
        // Whole points, outward, ignoring the bbox device's slight widening.
        box = BoundingBox{std::floor(hiRes->llx + kBoxSnap), std::floor(hiRes->lly + kBoxSnap),
                          std::ceil(hiRes->urx - kBoxSnap), std::ceil(hiRes->ury - kBoxSnap)};
    }
    if (!box || !(box->width() > 0.0) || !(box->height() > 0.0)) {
        *error = QStringLiteral("the PostScript has no bounding box and draws nothing");
        return std::nullopt;
    }
    return box;
}

bool skipPnmSpace(const QByteArray &data, qsizetype &pos)
{
    while (pos < data.size()) {
        const char c = data[pos];
        if (c == '#') {
            while (pos < data.size() && data[pos] != '\n' && data[pos] != '\r')
                ++pos;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            ++pos;
        } else {
            return true;
        }
    }
    return false;
}

std::optional<qint64> readPnmNumber(const QByteArray &data, qsizetype &pos)
{
    if (!skipPnmSpace(data, pos))
        return std::nullopt;
    qint64 value = 0;
    qsizetype digits = 0;
    while (pos < data.size() && data[pos] >= '0' && data[pos] <= '9') {
        value = value * 10 + (data[pos] - '0');
        if (value > std::numeric_limits<int>::max())
            return std::nullopt;
        ++pos;
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    return value;
}

// The first picture of a binary PPM (P6) as an 8-bit RGB rep.
std::unique_ptr<BitmapImageRep> repFromPPM(const QByteArray &data, QString *error)
{
    const QString damaged = QStringLiteral("Ghostscript produced an unreadable picture");
    if (data.size() < 2 || data[0] != 'P' || data[1] != '6') {
        *error = damaged;
        return nullptr;
    }
    qsizetype pos = 2;
    const auto width = readPnmNumber(data, pos);
    const auto height = readPnmNumber(data, pos);
    const auto maxval = readPnmNumber(data, pos);
    if (!width || !height || !maxval || *width < 1 || *height < 1 || *maxval < 1
        || *maxval > 65535 || pos >= data.size()) {
        *error = damaged;
        return nullptr;
    }
    ++pos; // the one whitespace byte before the samples
    if (*width > maximumImagePixels() / *height) {
        *error = tooLargeMessage(double(*width), double(*height));
        return nullptr;
    }
    const qint64 bytesPerSample = *maxval > 255 ? 2 : 1;
    const qint64 rowBytes = *width * 3 * bytesPerSample;
    if (rowBytes > (data.size() - pos) / *height) {
        *error = damaged;
        return nullptr;
    }
    auto rep = BitmapImageRep::allocate(int(*width), int(*height), 8, 3, false, false,
                                        ColorSpace::CalibratedRGB);
    if (!rep) {
        *error = QStringLiteral("not enough memory for a %1 x %2 image").arg(*width).arg(*height);
        return nullptr;
    }
    const auto *in = reinterpret_cast<const uint8_t *>(data.constData() + pos);
    for (qint64 y = 0; y < *height; ++y) {
        uint8_t *out = rep->bitmapData() + y * rep->bytesPerRow();
        const uint8_t *row = in + y * rowBytes;
        if (bytesPerSample == 1 && *maxval == 255) {
            std::memcpy(out, row, size_t(rowBytes));
            continue;
        }
        for (qint64 i = 0; i < *width * 3; ++i) {
            const qint64 sample = bytesPerSample == 1 ? row[i] : (row[2 * i] << 8) | row[2 * i + 1];
            out[i] = uint8_t((std::min(sample, *maxval) * 255 + *maxval / 2) / *maxval);
        }
    }
    return rep;
}

} // namespace

struct EPSImageRep::Private {
    QByteArray postScript;
    BoundingBox box;
};

bool looksLikePostScript(const ImageBytes &bytes)
{
    if (startsWithPostScript(bytes.data, bytes.size))
        return true;
    return bytes.size >= 4 && std::memcmp(bytes.data, kDosEpsMagic, 4) == 0;
}

DecodeResult EPSImageRep::imageRepWithData(const ImageBytes &bytes)
{
    QString error;
    const std::optional<QByteArray> postScript = postScriptSection(bytes, &error);
    if (!postScript)
        return DecodeResult::failure(error);
    std::optional<BoundingBox> box = documentBoundingBox(*postScript);
    if (!box) {
        box = measuredBoundingBox(*postScript, &error);
        if (!box)
            return DecodeResult::failure(error);
    }
    if (!(box->width() > 0.0) || !(box->height() > 0.0))
        return DecodeResult::failure(QStringLiteral("the PostScript's bounding box is empty"));
    auto d = std::make_shared<Private>();
    d->postScript = *postScript;
    d->box = *box;
    std::unique_ptr<EPSImageRep> rep(new EPSImageRep);
    rep->d = std::move(d);
    return {std::move(rep), {}};
}

Size EPSImageRep::size() const
{
    return {float(d->box.width()), float(d->box.height())};
}

std::unique_ptr<BitmapImageRep> EPSImageRep::render(QString *error) const
{
    QString reason;
    if (!error)
        error = &reason;
    const double width = std::ceil(d->box.width());
    const double height = std::ceil(d->box.height());
    if (width > double(maximumImagePixels()) || height > double(maximumImagePixels())
        || width * height > double(maximumImagePixels())) {
        *error = tooLargeMessage(width, height);
        return nullptr;
    }
    QTemporaryDir dir(temporaryDirTemplate());
    if (!checkTemporaryDir(dir, error))
        return nullptr;
    const QString input = QFileInfo(dir.filePath(QStringLiteral("picture.eps"))).absoluteFilePath();
    const QString output =
        QFileInfo(dir.filePath(QStringLiteral("picture.ppm"))).absoluteFilePath();
    if (!writeInput(input, d->postScript, d->box, error))
        return nullptr;
    // '%' in an output file name is a page number pattern to gs.
    QString outputOption = output;
    outputOption.replace(QLatin1Char('%'), QStringLiteral("%%"));
    const QStringList arguments{
        QStringLiteral("-dEPSCrop"),
        // The page stays at the box whatever page size the document asks for.
        QStringLiteral("-dFIXEDMEDIA"),
        QStringLiteral("-dDEVICEWIDTHPOINTS=%1").arg(d->box.width(), 0, 'g', 12),
        QStringLiteral("-dDEVICEHEIGHTPOINTS=%1").arg(d->box.height(), 0, 'g', 12),
        QStringLiteral("-r72"),
        QStringLiteral("-sDEVICE=ppmraw"),
        QStringLiteral("-dTextAlphaBits=4"),
        QStringLiteral("-dGraphicsAlphaBits=4"),
        QStringLiteral("-sOutputFile=") + outputOption,
        QStringLiteral("-f"),
        input,
    };
    const auto run = runGhostscript(dir.path(), arguments, error);
    if (!run)
        return nullptr;
    QFile file(output);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Ghostscript produced no picture");
        return nullptr;
    }
    // The header, and at most two bytes a sample.
    const qint64 expectedBytes = 4096 + qint64(width + 1) * qint64(height + 1) * 6;
    const QByteArray ppm = file.read(expectedBytes);
    std::unique_ptr<BitmapImageRep> rep = repFromPPM(ppm, error);
    if (!rep)
        return nullptr;
    rep->setSize(size());
    // A rendered picture is saved as LZW unless the user says otherwise.
    rep->setCompression(TIFFCompression::LZW, 0.0f);
    return rep;
}

QByteArray EPSImageRep::TIFFRepresentation(QString *error) const
{
    const std::unique_ptr<BitmapImageRep> rep = render(error);
    if (!rep)
        return {};
    return rep->TIFFRepresentation(error);
}

int EPSImageRep::renderTimeoutSeconds() { return timeoutSetting().load(); }

void EPSImageRep::setRenderTimeoutSeconds(int seconds)
{
    timeoutSetting().store(seconds > 0 ? seconds : kDefaultTimeoutSeconds);
}
