/*
 * Serves the tests with paths, a marked translation, TIFF files, an application and memory limits.
 * Paths to programs and folders come from macros. The translation helpers form a chain: lupdate's
 * template is read once and kept, its source texts are put between marks, lrelease compiles the
 * result, and installMarkedTranslation loads it. The TIFF writer and reader go straight to
 * libtiff, while imageFileBytes goes through ImageSource. Many helpers record a test failure and
 * still return, so callers have to expect empty results.
 */
#include "TestSupport.h"

#include "ImageRep.h"
#include "ImageSource.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

QString corpusFile(const QString &relativePath)
{
    const QString path = QStringLiteral(VIVENZA_CORPUS_DIR "/") + relativePath;
    // The path is returned all the same, so this message comes ahead of whatever the test makes of
    // the missing file.
    if (!QFileInfo::exists(path))
        ADD_FAILURE() << "corpus file missing: " << path.toStdString();
    return path;
}

QString batchExecutable() { return QStringLiteral(VIVENZA_BATCH_PATH); }
QString sampleImage() { return QStringLiteral(VIVENZA_SAMPLE_PATH); }
// The slash is joined on by literal concatenation, so the macro has to be a string literal.
QString sourceFile(const QString &relativePath) { return QStringLiteral(VIVENZA_SOURCE_DIR "/") + relativePath; }
QString lreleaseExecutable() { return QStringLiteral(VIVENZA_LRELEASE_PATH); }

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// The template as lupdate writes it for the program's sources now, run once
// per test program; empty, with a test failure, when lupdate fails.
const QByteArray &translationTemplate()
{
    // The static keeps whatever the first call yields. An empty result after a failure is kept
    // too, so lupdate is not tried again and the failure is recorded once.
    static const QByteArray text = []() -> QByteArray {
        // Removed with its contents when the lambda returns, which is why the template is read
        // into memory and not passed on as a path.
        QTemporaryDir dir;
        const QString ts = dir.filePath(QStringLiteral("vivenza.ts"));
        QProcess lupdate;
        lupdate.start(QStringLiteral(VIVENZA_LUPDATE_PATH),
                      {QStringLiteral("-silent"), QStringLiteral("-extensions"), QStringLiteral("cpp,h"),
                       QStringLiteral(VIVENZA_SOURCE_DIR "/src"), QStringLiteral("-ts"), ts});
        if (!lupdate.waitForFinished(60000) || lupdate.exitStatus() != QProcess::NormalExit
            || lupdate.exitCode() != 0) {
            ADD_FAILURE() << "lupdate failed: " << lupdate.readAllStandardError().toStdString();
            return {};
        }
        QFile file(ts);
        if (!file.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "lupdate wrote no template";
            return {};
        }
        return file.readAll();
    }();
    return text;
}

} // namespace

QSet<QString> translationTemplateSources()
{
    static const QSet<QString> sources = [] {
        QSet<QString> found;
        QXmlStreamReader xml(translationTemplate());
        // atEnd() is also true after a parse error, so broken XML ends the loop and is reported
        // below. A source text that occurs in several contexts is in the set once.
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("source"))
                found << xml.readElementText();
        if (xml.hasError())
            ADD_FAILURE() << "the template is no XML: " << xml.errorString().toStdString();
        return found;
    }();
    return sources;
}

QString markedText(const QString &text) { return QStringLiteral("\u00ab") + text + QStringLiteral("\u00bb"); }

bool isMarkedText(const QString &text)
{
    // Looks at the two ends only: two marked texts joined by a space count as marked as well.
    return text.startsWith(QStringLiteral("\u00ab")) && text.endsWith(QStringLiteral("\u00bb"));
}

namespace {

// The template with every message translated into its marked source, as a
// .qm file in `dir`.
QString compileMarkedTranslation(const QTemporaryDir &dir)
{
    const QByteArray &source = translationTemplate();
    // The failure was recorded when the template was made.
    if (source.isEmpty())
        return {};
    // Contexts, sources and disambiguations as in the template; plural
    // messages get both English forms.
    QByteArray marked;
    {
        QXmlStreamReader in(source);
        QXmlStreamWriter out(&marked);
        out.writeStartDocument();
        out.writeStartElement(QStringLiteral("TS"));
        out.writeAttribute(QStringLiteral("version"), QStringLiteral("2.1"));
        out.writeAttribute(QStringLiteral("language"), QStringLiteral("en"));
        while (!in.atEnd()) {
            in.readNext();
            // The branches below read a name or a message through to its own end tag, so a
            // context's end arrives here and closes the element opened for it. The end of the root
            // is left to writeEndDocument.
            if (in.isEndElement() && in.name() == QLatin1String("context"))
                out.writeEndElement();
            if (!in.isStartElement())
                continue;
            if (in.name() == QLatin1String("context")) {
                out.writeStartElement(QStringLiteral("context"));
                continue;
            }
            if (in.name() == QLatin1String("name")) {
                out.writeTextElement(QStringLiteral("name"), in.readElementText());
                continue;
            }
            if (in.name() != QLatin1String("message"))
                continue;
            const bool numerus = in.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
            QString text;
            QString comment;
            // Stops at the message's end tag. Each branch has to consume its child completely, or
            // the child's end tag would end the loop early.
            while (in.readNextStartElement()) {
                if (in.name() == QLatin1String("source"))
                    text = in.readElementText();
                else if (in.name() == QLatin1String("comment"))
                    comment = in.readElementText();
                else
                    in.skipCurrentElement();
            }
            out.writeStartElement(QStringLiteral("message"));
            if (numerus)
                out.writeAttribute(QStringLiteral("numerus"), QStringLiteral("yes"));
            out.writeTextElement(QStringLiteral("source"), text);
            // The comment is part of the key by which a translation is looked up; if it were lost,
            // the text would not be found.
            if (!comment.isEmpty())
                out.writeTextElement(QStringLiteral("comment"), comment);
            out.writeStartElement(QStringLiteral("translation"));
            if (numerus) {
                // English has two plural forms, and both get the same text, so the marks show
                // whatever the number is.
                out.writeTextElement(QStringLiteral("numerusform"), markedText(text));
                out.writeTextElement(QStringLiteral("numerusform"), markedText(text));
            } else {
                out.writeCharacters(markedText(text));
            }
            out.writeEndElement(); // translation
            out.writeEndElement(); // message
        }
        // Closes the TS element, which is still open.
        out.writeEndDocument();
        if (in.hasError()) {
            ADD_FAILURE() << "the template is no XML: " << in.errorString().toStdString();
            return {};
        }
    }
    const QString ts = dir.filePath(QStringLiteral("marked.ts"));
    const QString qm = dir.filePath(QStringLiteral("marked.qm"));
    QFile file(ts);
    if (!file.open(QIODevice::WriteOnly) || file.write(marked) != marked.size()) {
        ADD_FAILURE() << "cannot write " << ts.toStdString();
        return {};
    }
    // Flushes the text to disk before lrelease reads the file by its path.
    file.close();
    QProcess lrelease;
    lrelease.start(lreleaseExecutable(), {QStringLiteral("-silent"), ts, QStringLiteral("-qm"), qm});
    if (!lrelease.waitForFinished(60000) || lrelease.exitStatus() != QProcess::NormalExit || lrelease.exitCode() != 0) {
        ADD_FAILURE() << "lrelease failed: " << lrelease.readAllStandardError().toStdString();
        return {};
    }
    return qm;
}

// The marked translation compiled with lrelease, once per test program;
// empty, with a test failure, when that fails.
QString markedTranslationFile()
{
    // Static, so that the compiled file stays on disk until the program ends. It stands before
    // `file` because the initialiser below writes into it.
    static QTemporaryDir dir;
    static const QString file = [] { return compileMarkedTranslation(dir); }();
    return file;
}

} // namespace

// The caller owns the translator and has to hold on to it: the application keeps a bare pointer,
// and a QTranslator takes itself out when it is destroyed. Dropping the result therefore ends the
// translation at once.
std::unique_ptr<QTranslator> installMarkedTranslation()
{
    const QString qm = markedTranslationFile();
    if (qm.isEmpty())
        return nullptr;
    auto translator = std::make_unique<QTranslator>();
    // An application must exist by now, since installTranslator needs one.
    if (!translator->load(qm) || !QCoreApplication::installTranslator(translator.get())) {
        ADD_FAILURE() << "the marked translation does not load";
        return nullptr;
    }
    return translator;
}

#include <QFile>

#include <tiffio.h>

#include <algorithm>

bool writeTIFFFixture(const QString &path, const TIFFFixture &f)
{
    // In libtiff's mode "b" and "l" set the byte order, big or little endian; "b" does not mean
    // binary here.
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), f.bigEndian ? "wb" : "wl");
    if (!tif) {
        ADD_FAILURE() << "cannot create " << path.toStdString();
        return false;
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, f.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, f.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, f.bitsPerSample);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, f.samplesPerPixel);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, f.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, f.planarConfig);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, f.compression);
    if (!f.extraSamples.empty())
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(f.extraSamples.size()), f.extraSamples.data());
    // Without a horizontal resolution none of the three tags is written; a missing vertical one
    // takes the horizontal value.
    if (f.xResolution > 0) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, f.xResolution);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, f.yResolution > 0 ? f.yResolution : f.xResolution);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, f.resolutionUnit);
    }
    if (!f.colormap.empty()) {
        // The map is one array with all reds, then all greens, then all blues: 768 entries for 8
        // bits make n = 256.
        const size_t n = f.colormap.size() / 3;
        TIFFSetField(tif, TIFFTAG_COLORMAP, f.colormap.data(), f.colormap.data() + n, f.colormap.data() + 2 * n);
    }
    const int planeCount = f.planarConfig == PLANARCONFIG_SEPARATE ? f.samplesPerPixel : 1;
    // Separate planes need one buffer per sample, contiguous data just one. On a wrong count the
    // loops below are skipped, so no missing plane is indexed, and the failure is reported at the
    // end. The length of a plane is not checked: it must hold height times the scanline size in
    // bytes.
    bool ok = int(f.planes.size()) == planeCount;
    if (f.tileWidth > 0) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, f.tileWidth);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, f.tileHeight);
        // The sizes follow from the tags, so they can be asked for only after the tile width and
        // length are set.
        const tmsize_t tileBytes = TIFFTileSize(tif);
        const tmsize_t tileRow = TIFFTileRowSize(tif);
        const tmsize_t scanline = TIFFScanlineSize(tif);
        // Counts the bits of a pixel within one plane: 8-bit RGB is 24 when contiguous and 8 when
        // separate.
        const uint32_t bitsPerPixel = planeCount > 1 ? f.bitsPerSample : f.bitsPerSample * f.samplesPerPixel;
        std::vector<uint8_t> tile(static_cast<size_t>(tileBytes));
        for (int p = 0; ok && p < planeCount; ++p)
            for (uint32_t ty = 0; ok && ty < f.height; ty += f.tileHeight)
                for (uint32_t tx = 0; ok && tx < f.width; tx += f.tileWidth) {
                    // Tiles at the right and bottom edges are filled in part; clearing keeps the
                    // previous tile's pixels out of the rest.
                    std::fill(tile.begin(), tile.end(), 0);
                    // With tile widths in multiples of 16, as TIFF asks, this is a whole number
                    // even for 1-bit samples: column 16 starts at byte 2.
                    const size_t xByte = size_t(tx) * bitsPerPixel / 8;
                    for (uint32_t r = 0; r < f.tileHeight && ty + r < f.height; ++r) {
                        // Stops at the end of the image row. For 8-bit grey 40 pixels wide in
                        // tiles of 32, the second tile starts at byte 32 and takes min(32, 40 -
                        // 32) = 8 bytes.
                        const size_t n = std::min<size_t>(size_t(tileRow), size_t(scanline) - xByte);
                        std::copy_n(f.planes[size_t(p)].data() + (ty + r) * size_t(scanline) + xByte, n,
                                    tile.data() + r * size_t(tileRow));
                    }
                    ok = TIFFWriteTile(tif, tile.data(), tx, ty, 0, uint16_t(p)) >= 0;
                }
    } else {
        // A rowsPerStrip of 0 leaves the choice to libtiff.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, f.rowsPerStrip ? f.rowsPerStrip : TIFFDefaultStripSize(tif, 0));
        const tmsize_t scanline = TIFFScanlineSize(tif);
        std::vector<uint8_t> row(static_cast<size_t>(scanline));
        for (int p = 0; ok && p < planeCount; ++p)
            for (uint32_t y = 0; ok && y < f.height; ++y) {
                // libtiff takes a writable buffer and may swap the bytes in place, so it gets a
                // copy and the fixture's planes stay as they are.
                std::copy_n(f.planes[size_t(p)].data() + y * size_t(scanline), size_t(scanline), row.data());
                ok = TIFFWriteScanline(tif, row.data(), y, uint16_t(p)) >= 0;
            }
    }
    // Closing writes the directory and comes on both paths; after a failure the file is left where
    // it is.
    TIFFClose(tif);
    if (!ok)
        ADD_FAILURE() << "libtiff could not write " << path.toStdString();
    return ok;
}

std::vector<uint8_t> readWithLibtiffRGBA(const QString &path, uint32_t *width, uint32_t *height)
{
    std::vector<uint8_t> pixels;
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif) {
        ADD_FAILURE() << "libtiff cannot open " << path.toStdString();
        return pixels;
    }
    // Both pointers are written here and read just below, so neither may be null.
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, height);
    std::vector<uint32_t> raster(size_t(*width) * *height);
    // Asks for the top row first, where plain TIFFReadRGBAImage would begin at the bottom. The
    // final 1 stops at the first error, so a damaged file gives no pixels instead of some.
    if (TIFFReadRGBAImageOriented(tif, *width, *height, raster.data(), ORIENTATION_TOPLEFT, 1)) {
        pixels.resize(raster.size() * 4);
        for (size_t i = 0; i < raster.size(); ++i) {
            // The macros take the channels out by shifting, so the bytes come as R, G, B, A on any
            // byte order.
            pixels[4 * i] = uint8_t(TIFFGetR(raster[i]));
            pixels[4 * i + 1] = uint8_t(TIFFGetG(raster[i]));
            pixels[4 * i + 2] = uint8_t(TIFFGetB(raster[i]));
            pixels[4 * i + 3] = uint8_t(TIFFGetA(raster[i]));
        }
    } else {
        ADD_FAILURE() << "libtiff cannot read " << path.toStdString();
    }
    TIFFClose(tif);
    return pixels;
}

namespace {

// One left to the exit handlers crashes in Qt's own teardown.
QApplication *madeApplication = nullptr;

// googletest tears its environments down after the last test, while main is still running, which
// is ahead of the exit handlers. If ensureApplication made nothing, the pointer is null and the
// delete does nothing.
class CloseApplication : public testing::Environment {
public:
    void TearDown() override
    {
        delete madeApplication;
        madeApplication = nullptr;
    }
};
// Registered while statics are initialised, so before the tests run. googletest owns the
// environment and deletes it; this pointer is here just to make the call happen.
[[maybe_unused]] const testing::Environment *const closeApplication =
    testing::AddGlobalTestEnvironment(new CloseApplication);

} // namespace

void ensureApplication()
{
    // Qt allows one application at a time. One made elsewhere is used as it is, and is not deleted
    // here.
    if (QCoreApplication::instance())
        return;
    // QApplication keeps referring to argc and argv for as long as it lives, so they must outlast
    // this call.
    static int argc = 1;
    static char name[] = "vivenza-test";
    static char *argv[] = {name, nullptr};
    madeApplication = new QApplication(argc, argv);
}

// The old limit is read in the initialiser, before the body changes it. Guards may be nested as
// long as they end in reverse order, as locals do.
MemoryBudgetGuard::MemoryBudgetGuard(qint64 megabytes) : m_saved(maximumImageMemoryMB())
{
    setMaximumImageMemoryMB(megabytes);
}

MemoryBudgetGuard::~MemoryBudgetGuard() { setMaximumImageMemoryMB(m_saved); }

long long peakAddressSpace()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The line gives kilobytes: "VmPeak: 2048 kB" becomes 2048 and then 2097152 bytes. The value
    // is a peak that does not fall when memory is freed, so what a step needed shows only if it
    // raised the peak.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmPeak:"))
            return line.mid(7).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

ImageBytes imageFileBytes(const QString &path, QString *error)
{
    DecodeError failure;
    ImageSource source = ImageSource::openFile(path, &failure);
    // Both steps report into the same `failure`, so the caller gets a reason whether opening or
    // reading went wrong. A source that did not open gives empty bytes.
    const ImageBytes bytes = source.isOpen() ? source.bytes(&failure) : ImageBytes{};
    if (error)
        *error = failure.reason;
    return bytes;
}

QString writtenFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    // These checks are not fatal, so the path is returned even if writing failed. On success the
    // file is flushed and closed as it goes out of scope, before the caller can open it.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    EXPECT_EQ(file.write(bytes), bytes.size()) << path.toStdString();
    return path;
}
