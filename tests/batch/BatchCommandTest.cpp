/*
 * Runs the batch program as a separate process and judges it from outside, by its exit status, its
 * two output streams and the files it leaves. Tests take images from the corpus, from
 * sampleImage() or from a QTemporaryDir, pass an argument list to runBatch and check the result
 * with other readers: libtiff, libjpeg, Ghostscript, QImage or ImageMagick. They share one
 * contract: status 0 for success, 1 when a file could not be read or written, 2 when the arguments
 * or a record are wrong. The anonymous namespace is reopened further down, so a helper serves the
 * tests that follow it. Tests that drive QProcess themselves do so to change the environment, to
 * set limits or to act while the program runs.
 */
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

// A status of -1 means the program timed out, could not start or was ended by a signal. It equals
// none of the statuses 0, 1 and 2 the tests expect, so such a run fails their checks.
struct BatchRun {
    int status = -1;
    QString out;
    QString err;
};

// Waiting inside QProcess also drains both output pipes, so a child that prints a lot cannot block
// on a full pipe. When the wait fails the test is marked as failed and the default BatchRun is
// returned; the QProcess destructor then kills a child that is still running.
BatchRun runBatch(const QStringList &arguments, int timeoutMs = 120000)
{
    QProcess process;
    process.start(batchExecutable(), arguments);
    BatchRun run;
    if (!process.waitForFinished(timeoutMs)) {
        ADD_FAILURE() << "vivenza-batch did not finish";
        return run;
    }
    // exitCode() has a meaning only after a normal exit, so a death by signal is mapped to -1
    // before the code is looked at.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Returns 0 when libtiff cannot open the file. No scheme has that number (COMPRESSION_NONE is 1),
// so a missing or damaged output fails the comparison in the caller instead of passing for an
// uncompressed file.
uint16_t tiffCompression(const QString &path)
{
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return 0;
    uint16_t code = 0;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &code);
    TIFFClose(tif);
    return code;
}

TEST(BatchInfo, DescribesEachFileOrSaysWhyNot)
{
    const QString rgb = corpusFile(QStringLiteral("libtiff/rgb-3c-8b.tiff"));
    const QString grey = corpusFile(QStringLiteral("libtiff/minisblack-2c-8b-alpha.tiff"));
    BatchRun run = runBatch({QStringLiteral("info"), rgb, grey});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Has to be an ASSERT: the lines are indexed below, and a shorter list would be read past its
    // end.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(
        lines[0].startsWith(rgb
                            + QStringLiteral(": 157 x 151 pixels, 157 x 151 points, 8 bits per sample, 3 samples per "
                                             "pixel, no alpha, meshed, NSCalibratedRGBColorSpace, compression 1")))
        << lines[0].toStdString();
    // The size in points follows from the resolution: 64 pixels at 300 pixels per inch measure 64
    // x 72 / 300 = 15.36 points.
    EXPECT_TRUE(lines[1].contains(QLatin1String("64 x 64 pixels, 15.36 x 15.36 points")));
    // Grey with alpha is edited as RGB with its alpha plane.
    EXPECT_TRUE(lines[1].contains(
        QLatin1String("4 samples per pixel, alpha, meshed, NSCalibratedRGBColorSpace, compression 32773")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QLatin1String(", edited with alpha"))) << lines[1].toStdString();
    EXPECT_FALSE(lines[0].contains(QLatin1String("edited"))) << lines[0].toStdString();

    const QString logluv = corpusFile(QStringLiteral("libtiff/logluv-3c-16b.tiff"));
    // The readable file stands first and two unreadable ones follow. The third has to be reported
    // although the second has already failed, so one bad file must not stop the run.
    run = runBatch({QStringLiteral("info"), rgb, logluv, QStringLiteral("/nonexistent/file.tiff")});
    EXPECT_EQ(run.status, 1);
    // Only the readable file may appear on standard output; the reasons for the others belong to
    // standard error.
    EXPECT_EQ(run.out.count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(run.err.contains(logluv + QStringLiteral(": cannot read: ")));
    EXPECT_TRUE(run.err.contains(QLatin1String("LogLuv")));
    EXPECT_TRUE(run.err.contains(QLatin1String("/nonexistent/file.tiff: cannot read: No such file")));
}

TEST(BatchInfo, APostScriptPictureTooLargeForTheMemoryIsRefusedInOneLine)
{
    // 20000 x 20000 points render to 1.2 GB of pixels, more than a 1 GB
    // address space allows: a reason like the raster decoders', and nothing
    // left in the temporary folder.
    const QString prlimit = QStandardPaths::findExecutable(QStringLiteral("prlimit"));
    if (prlimit.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty())
        GTEST_SKIP() << "needs prlimit and Ghostscript";
    if (kBuiltWithSanitizerAllocator)
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit in a 1 GB address space";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString eps = dir.filePath(QStringLiteral("poster.eps"));
    QFile file(eps);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 20000 20000\n%%EndComments\n"
               "1 0 0 setrgbcolor 0 0 10 10 rectfill\n");
    file.close();
    const QString temporary = dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temporary));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Temporary files of the program and of the Ghostscript it starts go to a folder of the test's
    // own, so the listing at the end shows whatever they left there.
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    process.setProcessEnvironment(environment);
    // prlimit sets the limit in bytes and then becomes the given program, so the exit status read
    // below is that of the batch program. The limit is inherited by the processes it starts.
    process.start(prlimit, {QStringLiteral("--as=1000000000"), batchExecutable(), QStringLiteral("info"), eps});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1) << err.toStdString();
    // Compared as a whole and not by a part: text from Ghostscript or a second line about the same
    // file would fail the test.
    EXPECT_EQ(err.toStdString(),
              (eps + QStringLiteral(": cannot read: not enough memory for a 20000 x 20000 image\n")).toStdString());
    // Hidden entries are listed too, so a temporary file whose name begins with a dot also counts
    // as left behind.
    EXPECT_EQ(QDir(temporary)
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                  .join(QLatin1Char(' '))
                  .toStdString(),
              "");
}

// The processes whose parent is `parent` and whose name is `name`.
QList<pid_t> childrenNamed(pid_t parent, const QByteArray &name)
{
    QList<pid_t> found;
    // The folder names in /proc that are numbers are process ids. The other entries, such as
    // "self" or "sys", drop out because toInt() reports failure for them.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        // A process may end between the listing and this open. Its file is then gone, and it is
        // skipped like a process that does not match.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ..."; the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        // The first '(' and the last ')' enclose the name even when it holds parentheses itself:
        // in "12 (a) b) S 7" the name is "a) b".
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        // Skips the ')' and the space after it, so the fields count from the state: "41 (gs) S 40
        // ..." gives rest[0] = "S" and rest[1] = "40", the parent. Splitting the whole line would
        // shift the fields for a name with spaces.
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (line.mid(open + 1, close - open - 1) == name && rest.size() > 1 && rest[1].toInt() == parent)
            found << pid;
    }
    return found;
}

// True while `pid` runs (a zombie waiting for its reaper has ended).
bool isRunning(pid_t pid)
{
    // Reads /proc instead of using kill(pid, 0), which also succeeds for a zombie. A process
    // without a stat file has been reaped and counts as ended.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    // The state letter stands two characters after the last ')'. The size is tested first so that
    // a line cut short is not indexed past its end; 'Z' is a zombie and 'X' a dead process.
    return close > 0 && line.size() > close + 2 && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

TEST(BatchInfo, MemoryRefusesLargeImagesFromTheirHeader)
{
    // The first 662 bytes of a JPEG whose frame header claims 30000 x 30000,
    // beside a small image that fits the same budget.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(qRgb(10, 120, 200));
    const QString small = dir.filePath(QStringLiteral("small.jpg"));
    ASSERT_TRUE(picture.save(small, "JPEG", 100));
    QFile smallFile(small);
    ASSERT_TRUE(smallFile.open(QIODevice::ReadOnly));
    QByteArray jpeg = smallFile.readAll();
    smallFile.close();
    // FF C0 starts the baseline frame header. After the marker come two bytes of length, one of
    // precision, two of height and two of width, so height sits at sof + 5 and sof + 6, width at
    // sof + 7 and sof + 8.
    const qsizetype sof = jpeg.indexOf("\xff\xc0");
    ASSERT_GT(sof, 0);
    // Both sizes are stored high byte first: 30000 is 117 x 256 + 48, so 117 goes to offsets 5 and
    // 7 and 48 to offsets 6 and 8.
    jpeg[sof + 5] = jpeg[sof + 7] = char(30000 >> 8);
    jpeg[sof + 6] = jpeg[sof + 8] = char(30000 & 0xff);
    ASSERT_GT(jpeg.size(), 662);
    // What is left has a header and next to no picture data, so the refusal expected below must
    // come from the claimed size. A program that decoded first would complain about truncated data
    // instead.
    jpeg.truncate(662);
    const QString large = dir.filePath(QStringLiteral("large.jpg"));
    QFile largeFile(large);
    ASSERT_TRUE(largeFile.open(QIODevice::WriteOnly));
    largeFile.write(jpeg);
    largeFile.close();

    QElapsedTimer timer;
    timer.start();
    const BatchRun run =
        runBatch({QStringLiteral("info"), QStringLiteral("--memory"), QStringLiteral("64"), large, small});
    // A generous bound that only tells an answer taken from the header from an attempt to allocate
    // or decode the picture.
    EXPECT_LT(timer.elapsed(), 5000);
    // 30000 x 30000 x 3 is 2.7 billion bytes, which is 2.5 when divided by 1024 three times; that
    // is the figure in the message.
    EXPECT_EQ(run.status, 1);
    // Colour JPEG is decoded straight into the bitmap that is kept: 3 bytes a pixel.
    EXPECT_EQ(run.err.toStdString(),
              (large
               + QStringLiteral(": cannot read: needs 2.5 GB of memory for a 30000 x 30000 "
                                "image, more than the 64.0 MB allowed (MaxImageMemoryMB)\n"))
                  .toStdString());
    // The large file comes first on the command line, so the small one is described only if the
    // refusal does not end the run. It needs 64 x 64 x 3 = 12288 bytes, far below the budget.
    EXPECT_TRUE(run.out.contains(QLatin1String("64 x 64"))) << run.out.toStdString();

    // The same budget from the settings.
    const QString config = dir.filePath(QStringLiteral("config"));
    ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/Vivenza")));
    QFile settings(config + QStringLiteral("/Vivenza/Vivenza.conf"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[General]\nMaxImageMemoryMB=64\n");
    settings.close();
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the child at the settings file just written and away from the user's own settings. No
    // --memory is passed this time, so the limit can come only from that file.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    process.setProcessEnvironment(environment);
    process.start(batchExecutable(), {QStringLiteral("info"), large});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 1);
    // The text is the one the option gave, including the name MaxImageMemoryMB, so both ways of
    // setting the budget must end in the same refusal.
    EXPECT_EQ(QString::fromLocal8Bit(process.readAllStandardError()).toStdString(), run.err.toStdString());
}

TEST(BatchInfo, GhostscriptEndsWithTheBatchProcess)
{
    // A PostScript file that never ends, and the batch process ended while
    // Ghostscript runs it: by a signal it handles, and by SIGKILL.
    if (QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty())
        GTEST_SKIP() << "Ghostscript (gs) is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString eps = dir.filePath(QStringLiteral("loop.eps"));
    QFile file(eps);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // "{} loop" runs an empty procedure for ever. Ghostscript therefore cannot finish by itself,
    // and if it ends below, that is because the batch process did.
    file.write("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n{} loop\n");
    file.close();
    const QString temporary = dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temporary));
    // SIGKILL cannot be caught, so for it no handler in the batch process can end Ghostscript or
    // remove files; the same clean result is expected all the same.
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temporary);
        process.setProcessEnvironment(environment);
        process.start(batchExecutable(), {QStringLiteral("info"), eps});
        ASSERT_TRUE(process.waitForStarted());
        const pid_t batch = pid_t(process.processId());
        QList<pid_t> gs;
        QElapsedTimer clock;
        clock.start();
        // Ghostscript starts some time after the batch process does. The loop looks every 10 ms
        // for at most 10 s, because a signal sent earlier would test nothing about the child.
        while (gs.isEmpty() && clock.elapsed() < 10000) {
            usleep(10000);
            gs = childrenNamed(batch, "gs");
        }
        // Stops the test when there is no match, since gs[0] is used from here on. More than one
        // match would leave it open which process to watch.
        ASSERT_EQ(gs.size(), 1) << "Ghostscript did not start";
        ASSERT_EQ(kill(batch, signal), 0);
        ASSERT_TRUE(process.waitForFinished(10000));
        // QProcess reports CrashExit for a process ended by a signal. A handler may tidy up first,
        // but the process must still die by a signal and not return an ordinary exit code.
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        clock.restart();
        // Ghostscript is a child of the batch process and not of this one, so it cannot be waited
        // for; its state is polled for up to 5 s.
        while (isRunning(gs[0]) && clock.elapsed() < 5000)
            usleep(10000);
        EXPECT_FALSE(isRunning(gs[0])) << "Ghostscript outlived the batch process";
        // Keeps a failed check from leaving an endless loop running on the machine after the test.
        if (isRunning(gs[0]))
            kill(gs[0], SIGKILL);
        EXPECT_EQ(QDir(temporary)
                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                      .join(QLatin1Char(' '))
                      .toStdString(),
                  "");
        // Each signal starts with an empty folder, so files left after one signal are not counted
        // again for the next.
        QDir(temporary).removeRecursively();
        QDir().mkpath(temporary);
    }
}

TEST(BatchUsage, HelpAndErrors)
{
    BatchRun help = runBatch({QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains(QLatin1String("info FILE...")));
    EXPECT_TRUE(help.out.contains(QLatin1String("convert IN... -o OUT")));
    EXPECT_TRUE(help.out.contains(QLatin1String("--memory MB")));

    // Each list must be refused for its arguments alone. The image names stand for files that need
    // not exist: a missing input would give status 1, so the expected 2 shows that the arguments
    // are judged before a file is opened. The --memory cases allow only a positive whole number:
    // 0, -64, 64MB and 1.5 are all wrong.
    const QStringList bad[] = {
        {},
        {QStringLiteral("frobnicate")},
        {QStringLiteral("--frobnicate")},
        {QStringLiteral("info")},
        {QStringLiteral("convert"), QStringLiteral("a.tiff")},
        {QStringLiteral("convert"), QStringLiteral("a.tiff"), QStringLiteral("-o")},
        {QStringLiteral("convert"), QStringLiteral("a.tiff"), QStringLiteral("-o"), QStringLiteral("b.tiff"),
         QStringLiteral("--format"), QStringLiteral("gif")},
        {QStringLiteral("convert"), QStringLiteral("a.tiff"), QStringLiteral("--quality"), QStringLiteral("3")},
        {QStringLiteral("--memory")},
        {QStringLiteral("info"), QStringLiteral("a.tiff"), QStringLiteral("--memory")},
        {QStringLiteral("--memory"), QStringLiteral("0"), QStringLiteral("info"), QStringLiteral("a.tiff")},
        {QStringLiteral("--memory"), QStringLiteral("-64"), QStringLiteral("info"), QStringLiteral("a.tiff")},
        {QStringLiteral("info"), QStringLiteral("a.tiff"), QStringLiteral("--memory"), QStringLiteral("64MB")},
        {QStringLiteral("info"), QStringLiteral("a.tiff"), QStringLiteral("--memory"), QStringLiteral("1.5")},
    };
    for (const QStringList &arguments : bad) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        BatchRun run = runBatch(arguments);
        EXPECT_EQ(run.status, 2);
        // Usage errors begin with the program's name, while errors about an image begin with its
        // path, as the other tests expect.
        EXPECT_TRUE(run.err.startsWith(QLatin1String("vivenza-batch: "))) << run.err.toStdString();
    }
}

TEST(BatchConvert, KeepsTheInputCompressionUnlessTold)
{
    QTemporaryDir dir;
    const QString lzw = corpusFile(QStringLiteral("libtiff/quad-lzw-compat.tiff"));
    const QString jpeg = corpusFile(QStringLiteral("libtiff/quad-tile.jpg.tiff"));

    // Without --format the output takes over the compression of its input: LZW here, JPEG in the
    // next run.
    BatchRun run = runBatch({QStringLiteral("convert"), lzw, QStringLiteral("-o"), dir.filePath("a.tiff")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(tiffCompression(dir.filePath("a.tiff")), COMPRESSION_LZW);

    run = runBatch({QStringLiteral("convert"), jpeg, QStringLiteral("-o"), dir.filePath("b.tiff")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(tiffCompression(dir.filePath("b.tiff")), COMPRESSION_JPEG);

    // Writes over the LZW file of the first run, so the check for COMPRESSION_NONE also shows that
    // an existing output is replaced.
    run = runBatch({QStringLiteral("convert"), lzw, QStringLiteral("-o"), dir.filePath("a.tiff"),
                    QStringLiteral("--format"), QStringLiteral("tiff")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(tiffCompression(dir.filePath("a.tiff")), COMPRESSION_NONE);

    // The converted file reads back with the same pixels as the original.
    BatchRun info = runBatch({QStringLiteral("info"), dir.filePath("a.tiff")});
    EXPECT_TRUE(info.out.contains(QLatin1String("512 x 384 pixels")));
    std::vector<uint8_t> original, converted;
    uint32_t w = 0, h = 0;
    // The second call overwrites w and h, which is why the size is checked through `info` above.
    // LZW and no compression are both lossless, so the two pixel arrays must be identical; the
    // JPEG output is not compared this way.
    original = readWithLibtiffRGBA(lzw, &w, &h);
    converted = readWithLibtiffRGBA(dir.filePath("a.tiff"), &w, &h);
    EXPECT_EQ(original, converted);
}

TEST(BatchConvert, SeveralInputsGoIntoAFolder)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out");
    const QString logluv = corpusFile(QStringLiteral("libtiff/logluv-3c-16b.tiff"));
    // The folder does not exist yet and the unreadable file stands between two good ones. The run
    // has to create the folder, go on after the failure and still report it through status 1.
    BatchRun run = runBatch({QStringLiteral("convert"), corpusFile(QStringLiteral("libtiff/rgb-3c-8b.ppm")), logluv,
                             corpusFile(QStringLiteral("libtiff/palette-1c-8b.gif")), QStringLiteral("--format"),
                             QStringLiteral("tiff-lzw"), QStringLiteral("-o"), out});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(logluv + QStringLiteral(": cannot read:")));
    // The listing is sorted by name, so it does not follow the order of the arguments. Being
    // exact, it also shows that nothing was written for the unreadable input.
    EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("palette-1c-8b.tiff"), QStringLiteral("rgb-3c-8b.tiff")}));
    EXPECT_EQ(tiffCompression(QDir(out).filePath("rgb-3c-8b.tiff")), COMPRESSION_LZW);
}

// A named pipe among the inputs, or as the record, is refused at once
// instead of waiting for a writer that never comes.
TEST(BatchInfo, RefusesANamedPipeWithoutWaiting)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath("pipe.tiff");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString rgb = corpusFile(QStringLiteral("libtiff/rgb-3c-8b.tiff"));

    // Opening a pipe for reading waits until someone opens it for writing. Here nobody does, so a
    // program that simply opened it would run into the shorter time limit of 10 s and come back
    // with status -1.
    BatchRun run = runBatch({QStringLiteral("info"), pipe, rgb}, 10000);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.toStdString(), (pipe + QStringLiteral(": cannot read: is not a regular file\n")).toStdString());
    EXPECT_EQ(run.out.count(QLatin1Char('\n')), 1) << "the other file is still described";

    run = runBatch({QStringLiteral("apply"), QStringLiteral("--action"), pipe, rgb, QStringLiteral("-o"),
                    dir.filePath("out.tiff")},
                   10000);
    // A pipe given as the record is a wrong argument and stops the whole run with 2, while a pipe
    // among the images above costs only that image and gives 1.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(
        run.err.toStdString(),
        QStringLiteral("vivenza-batch: %1: cannot read the record: is not a regular file\n").arg(pipe).toStdString());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("out.tiff")));
}

TEST(BatchConvert, AnInputShortenedWhileReadIsAnErrorNotASignal)
{
    // A 36 MB uncompressed TIFF, cut to 64 KiB at different moments of the
    // conversion: each run ends normally, with success or a one-line reason.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TIFFFixture fixture;
    fixture.width = 4000;
    fixture.height = 3000;
    fixture.samplesPerPixel = 3;
    fixture.photometric = PHOTOMETRIC_RGB;
    fixture.planes.assign(1, std::vector<uint8_t>(size_t(4000) * 3000 * 3));
    // A changing pattern fills the 4000 x 3000 x 3 = 36,000,000 bytes, so the picture is not one
    // flat colour.
    for (size_t i = 0; i < fixture.planes[0].size(); ++i)
        fixture.planes[0][i] = uint8_t(i * 13 / 7);
    const QString original = dir.filePath(QStringLiteral("original.tiff"));
    ASSERT_TRUE(writeTIFFFixture(original, fixture));
    const QString input = dir.filePath(QStringLiteral("input.tiff"));
    const QString output = dir.filePath(QStringLiteral("output.tiff"));
    // The delays are in milliseconds and spread the cut over the start, the reading and the
    // writing. Which phase a given delay hits depends on the machine, so the test fixes no outcome
    // for a single delay.
    for (int delay : {0, 5, 10, 15, 20, 30, 50}) {
        SCOPED_TRACE(delay);
        // QFile::copy does not overwrite, and the copy of the last round has been cut, so it is
        // removed before a whole one is made.
        QFile::remove(input);
        ASSERT_TRUE(QFile::copy(original, input));
        QProcess process;
        process.start(batchExecutable(),
                      {QStringLiteral("convert"), input, QStringLiteral("-o"), output, QStringLiteral("--format"),
                       QStringLiteral("tiff")});
        ASSERT_TRUE(process.waitForStarted());
        usleep(useconds_t(delay) * 1000);
        // If a process has a file mapped into memory, touching a page beyond the file's new end
        // raises SIGBUS. That is the signal a shortened input can cause, and the exit status check
        // below would show it.
        ASSERT_EQ(truncate(QFile::encodeName(input).constData(), 65536), 0);
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << "ended by a signal";
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        // Success is allowed because the program may have finished with the input before the cut.
        // It must then have printed nothing.
        if (process.exitCode() == 0) {
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        } else {
            EXPECT_EQ(process.exitCode(), 1);
            EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
            // The reason has to name the input, which was cut, and not the output.
            EXPECT_TRUE(err.startsWith(input + QStringLiteral(": "))) << err.toStdString();
        }
    }
}

TEST(BatchConvert, FailedWritesKeepTheOldFile)
{
    QTemporaryDir dir;
    const QString input = corpusFile(QStringLiteral("libtiff/rgb-3c-8b.tiff"));
    // The output's folder is a plain file: nothing can be created there.
    const QString blocker = dir.filePath("not-a-folder");
    // The temporary QFile creates an empty file and closes it at the end of the statement. A path
    // below a plain file cannot be created even by a user with all rights, unlike one in a
    // write-protected folder.
    QFile(blocker).open(QIODevice::WriteOnly);
    BatchRun run =
        runBatch({QStringLiteral("convert"), input, QStringLiteral("-o"), blocker + QStringLiteral("/x.tiff")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QLatin1String("x.tiff: cannot write: "))) << run.err.toStdString();

    // An existing output survives a failed conversion byte for byte.
    const QString target = dir.filePath("keep.tiff");
    {
        // The inner block closes the file, and so flushes it, before the program runs.
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    run = runBatch({QStringLiteral("convert"), corpusFile(QStringLiteral("libtiff/logluv-3c-16b.tiff")),
                    QStringLiteral("-o"), target});
    EXPECT_EQ(run.status, 1);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("precious"));
    // The two files are "not-a-folder" and "keep.tiff". A third would be a temporary file left by
    // the failed conversion.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);

    // Under a file size limit the write fails with a reason (the limit's
    // signal would end the process) and the old file stays.
    {
        QProcess limited;
        // In `sh -c` the first argument after the script is "$0", the program, and "$@" holds the
        // rest, so paths with spaces stay whole. `exec` replaces the shell, so the exit status is
        // the program's own. Sixteen blocks are 8 or 16 KiB depending on the shell, while the
        // pixels alone need 157 x 151 x 3 = 71121 bytes.
        limited.start(QStringLiteral("sh"),
                      {QStringLiteral("-c"), QStringLiteral("ulimit -f 16; exec \"$0\" \"$@\""), batchExecutable(),
                       QStringLiteral("convert"), input, QStringLiteral("-o"), target});
        ASSERT_TRUE(limited.waitForFinished(120000));
        EXPECT_EQ(limited.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(limited.exitCode(), 1);
        const QString err = QString::fromLocal8Bit(limited.readAllStandardError());
        EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
        EXPECT_TRUE(err.startsWith(target + QStringLiteral(": cannot write: "))) << err.toStdString();
        QFile kept(target);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The limit is hit in the middle of the writing, so the old content can survive only if
        // the new data does not go straight into the target.
        EXPECT_EQ(kept.readAll(), QByteArray("precious"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "no temporary file is left";
    }

    // Inputs that all fail leave no output folder behind.
    const QString folder = dir.filePath("never");
    run = runBatch({QStringLiteral("convert"), corpusFile(QStringLiteral("libtiff/logluv-3c-16b.tiff")),
                    QStringLiteral("/nonexistent.tiff"), QStringLiteral("-o"), folder});
    EXPECT_EQ(run.status, 1);
    // One line for each input, so the first failure does not hide the second.
    EXPECT_EQ(run.err.count(QLatin1Char('\n')), 2);
    // With two inputs the output name stands for a folder. It may be created only once there is
    // something to put into it.
    EXPECT_FALSE(QFileInfo::exists(folder));
}

} // namespace

#include "BatchHost.h"
#include "CompactBitmap.h"
#include "ImageImport.h"
#include "ToolCatalog.h"
#include "Module.h"

namespace {

// The tool run in this process the way the window would: take the image,
// set the fields, commit.
std::shared_ptr<CompactBitmap> commitInProcess(const QString &input, const QString &toolName,
                                               const QList<QPair<int, QString>> &fields)
{
    // The order matters: the host needs its bitmap before a tool is made for it, the fields are
    // set after the inspector call, and parametersChanged comes before commit so that the tool has
    // seen the new values. `tool` is declared after `host` and is therefore destroyed first.
    BatchHost host;
    std::shared_ptr<CompactBitmap> bitmap = compactBitmapForFile(input);
    host.setBitmap(bitmap);
    // The result of findTool is used without a test, so toolName must be one the catalogue knows.
    std::unique_ptr<Module> tool = findTool(toolName)->make(host);
    tool->inspectorDidChangeTo(nullptr, nullptr);
    for (const auto &[row, text] : fields)
        tool->setFieldText(row, text);
    tool->parametersChanged(nullptr);
    tool->commit(nullptr);
    // This is the pointer taken before the commit, so callers see the tool's work only because the
    // commit changes this same bitmap.
    return bitmap;
}

// Compares rows one at a time because the two bitmaps may pad their rows differently; bytes after
// the last pixel are ignored. It looks at 3 bytes a pixel, so it suits meshed RGB with 8 bits per
// sample. Different sizes count as different pictures.
bool samePixels(const CompactBitmap &a, const CompactBitmap &b)
{
    if (a.pixelsWide() != b.pixelsWide() || a.pixelsHigh() != b.pixelsHigh())
        return false;
    for (int y = 0; y < a.pixelsHigh(); ++y)
        if (std::memcmp(a.bitmapData() + y * a.bytesPerRow(), b.bitmapData() + y * b.bytesPerRow(),
                        size_t(3 * a.pixelsWide()))
            != 0)
            return false;
    return true;
}

TEST(BatchApply, EqualsTheToolsOwnCommit)
{
    QTemporaryDir dir;
    const QString input = sampleImage();
    // The same settings in two forms: `sets` for the command line and `fields` as row and text for
    // the tool itself. The rows follow the order of the keys red, yellow, green, cyan, blue,
    // magenta, so cyan is row 3 and magenta row 5. The text 1e1 must be read as 10 on both paths.
    struct Case {
        QString tool;
        QStringList sets;
        QList<QPair<int, QString>> fields;
    } cases[] = {
        {QStringLiteral("saturation"), {QStringLiteral("saturation=45.5")}, {{0, QStringLiteral("45.5")}}},
        {QStringLiteral("tone"),
         {QStringLiteral("red=80"), QStringLiteral("cyan=-60"), QStringLiteral("magenta=1e1")},
         {{0, QStringLiteral("80")}, {3, QStringLiteral("-60")}, {5, QStringLiteral("1e1")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tool.toStdString());
        const QString output = dir.filePath(c.tool + QStringLiteral(".tiff"));
        QStringList arguments{QStringLiteral("apply"), QStringLiteral("--tool"), c.tool};
        for (const QString &set : c.sets)
            arguments << QStringLiteral("--set") << set;
        arguments << input << QStringLiteral("-o") << output;
        BatchRun run = runBatch(arguments);
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(tiffCompression(output), COMPRESSION_LZW); // the sample's own

        auto written = CompactBitmap::initWithContentsOfFile(output);
        ASSERT_TRUE(written);
        // The expected picture comes from the tool's own code and not from a stored file, so this
        // test checks that the two paths agree and not what the picture should look like.
        auto expected = commitInProcess(input, c.tool, c.fields);
        EXPECT_TRUE(samePixels(*written, *expected));
        auto original = CompactBitmap::initWithContentsOfFile(input);
        EXPECT_FALSE(samePixels(*written, *original)); // the tool did something
    }
}

TEST(BatchApply, UsageErrorsNameWhatIsValid)
{
    const QString input = sampleImage();
    // `message` is looked for as a part of standard error. The texts list the valid tools and
    // keys, so adding or renaming one means changing them here. The value 1e999 lies beyond the
    // largest double, about 1.8e308, so strtod turns it into infinity and it is refused like the
    // spelled-out ones.
    struct Case {
        QStringList arguments;
        const char *message;
    } cases[] = {
        {{QStringLiteral("apply"), input, QStringLiteral("-o"), QStringLiteral("/tmp/x.tiff")},
         "brightness, levels, balance, saturation, tone, sharpness, noise-reduction"},
        {{QStringLiteral("apply"), QStringLiteral("--tool"), QStringLiteral("blur"), input, QStringLiteral("-o"),
          QStringLiteral("/tmp/x.tiff")},
         "unknown tool 'blur' (tools: brightness, levels, balance, saturation, tone, sharpness, noise-reduction)"},
        {{QStringLiteral("apply"), QStringLiteral("--tool"), QStringLiteral("tone"), QStringLiteral("--set"),
          QStringLiteral("purple=3"), input, QStringLiteral("-o"), QStringLiteral("/tmp/x.tiff")},
         "unknown key 'purple' for tone (keys: red, yellow, green, cyan, blue, magenta)"},
        {{QStringLiteral("apply"), QStringLiteral("--tool"), QStringLiteral("saturation"), QStringLiteral("--set"),
          QStringLiteral("saturation=lots"), input, QStringLiteral("-o"), QStringLiteral("/tmp/x.tiff")},
         "saturation=lots: the value is not a number"},
        {{QStringLiteral("apply"), QStringLiteral("--tool"), QStringLiteral("saturation"), QStringLiteral("--set"),
          QStringLiteral("saturation"), input, QStringLiteral("-o"), QStringLiteral("/tmp/x.tiff")},
         "--set needs KEY=VALUE"},
        // strtod reads these, but they are no value a tool can take (a
        // record holding them is refused too).
        {{QStringLiteral("apply"), QStringLiteral("--tool"), QStringLiteral("saturation"), QStringLiteral("--set"),
          QStringLiteral("saturation=nan"), input, QStringLiteral("-o"), QStringLiteral("/tmp/x.tiff")},
         "saturation=nan: the value is not a finite number"},
        {{QStringLiteral("apply"), QStringLiteral("--tool"), QStringLiteral("tone"), QStringLiteral("--set"),
          QStringLiteral("red=-INF"), input, QStringLiteral("-o"), QStringLiteral("/tmp/x.tiff")},
         "red=-INF: the value is not a finite number"},
        {{QStringLiteral("apply"), QStringLiteral("--tool"), QStringLiteral("brightness"), QStringLiteral("--set"),
          QStringLiteral("brightness= infinity "), input, QStringLiteral("-o"), QStringLiteral("/tmp/x.tiff")},
         "brightness= infinity : the value is not a finite number"},
        {{QStringLiteral("record"), QStringLiteral("--tool"), QStringLiteral("saturation"), QStringLiteral("--set"),
          QStringLiteral("saturation=1e999")},
         "saturation=1e999: the value is not a finite number"},
        {{QStringLiteral("apply"), QStringLiteral("--tool"), QStringLiteral("saturation"), input}, "needs an output"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        BatchRun run = runBatch(c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.err.contains(QLatin1String(c.message))) << run.err.toStdString();
        EXPECT_EQ(run.err.count(QLatin1Char('\n')), 2); // the message and the hint
    }

    // A missing input: status 1, nothing written.
    QTemporaryDir dir;
    // The arguments are right and only the file is missing, hence 1 here and not the 2 of the
    // cases above.
    BatchRun run = runBatch({QStringLiteral("apply"), QStringLiteral("--tool"), QStringLiteral("tone"),
                             QStringLiteral("/nonexistent.tiff"), QStringLiteral("-o"), dir.filePath("out.tiff")});
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("out.tiff")));
}

} // namespace

#include <jpeglib.h>

#include <QStandardPaths>

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file. A caller comparing
// two results has to make sure that they hold something.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Width and height libjpeg reads from the file's header; 0 x 0 when it
// cannot.
std::pair<int, int> jpegSize(const QByteArray &bytes)
{
    // Data without the JPEG start marker is turned away before libjpeg sees it, because the
    // library's standard error handler ends the whole process on a fatal error, and with it the
    // other tests.
    if (!bytes.startsWith("\xff\xd8"))
        return {0, 0};
    // The error manager has to be set before jpeg_create_decompress, which already reports its own
    // errors through it.
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    // libjpeg reads from this memory without copying it, so `bytes` must stay alive until the
    // object is destroyed.
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size());
    const bool ok = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
    // The size is copied out first, since `info` must not be used once it has been destroyed.
    const std::pair<int, int> size = ok ? std::pair{int(info.image_width), int(info.image_height)} : std::pair{0, 0};
    jpeg_destroy_decompress(&info);
    return size;
}

// Ghostscript renders the EPS at 72 pixels per inch; the PPM's size, or
// 0 x 0.
std::pair<int, int> ghostscriptSize(const QString &eps, const QString &ppm)
{
    QProcess gs;
    // -dEPSCrop makes the page as large as the bounding box, and at 72 pixels per inch one point
    // becomes one pixel. A box of 480 x 360 points therefore gives a picture of 480 x 360 pixels.
    gs.start(QStringLiteral("gs"),
             {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
              QStringLiteral("-dEPSCrop"), QStringLiteral("-r72"), QStringLiteral("-sDEVICE=ppmraw"),
              QStringLiteral("-sOutputFile=") + ppm, QStringLiteral("-f"), eps});
    if (!gs.waitForFinished(60000) || gs.exitCode() != 0)
        return {0, 0};
    // "P6", then width and height, with comment lines in between.
    QList<QByteArray> words;
    // The first 256 bytes are taken to hold the header; "P6", a comment line, "480 360" and "255"
    // give the words P6, 480, 360, 255. Pixel bytes may follow as further words, but only the
    // first three are used.
    for (const QByteArray &line : fileBytes(ppm).left(256).split('\n'))
        if (!line.startsWith('#'))
            words += line.simplified().split(' ');
    if (words.size() < 3 || words[0] != "P6")
        return {0, 0};
    return {words[1].toInt(), words[2].toInt()};
}

TEST(BatchFormats, EveryExportTypeIsWrittenAndReadByItsPeer)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty())
        GTEST_SKIP() << "Ghostscript (gs) is not installed";
    QTemporaryDir dir;
    const QString input = sampleImage(); // 480 x 360 at 72 ppi, LZW
    // Each row turns on the checks that suit its file type: a compression number of 0, a false
    // flag or a null pointer leaves that check out.
    struct Case {
        const char *format;
        const char *file;
        uint16_t tiffCompression; // 0: not TIFF
        bool jpeg;
        const char *epsLanguage; // nullptr: not EPS
        bool png = false;
    } cases[] = {
        {"tiff", "a.tiff", COMPRESSION_NONE, false, nullptr},
        {"tiff-lzw", "b.tiff", COMPRESSION_LZW, false, nullptr},
        {"tiff-jpeg", "c.tiff", COMPRESSION_JPEG, false, nullptr},
        {"eps", "d.eps", 0, false, "%!PS-Adobe-3.0 EPSF-3.0"},
        {"eps-jpeg", "e.eps", 0, false, "%!PS-Adobe-3.0 EPSF-3.0"},
        {"jpeg", "f.jpg", 0, true, nullptr},
        {"png", "g.png", 0, false, nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        const QString output = dir.filePath(QLatin1String(c.file));
        BatchRun run = runBatch({QStringLiteral("convert"), input, QStringLiteral("-o"), output,
                                 QStringLiteral("--format"), QLatin1String(c.format)});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        const QByteArray bytes = fileBytes(output);
        if (c.tiffCompression) {
            EXPECT_EQ(tiffCompression(output), c.tiffCompression);
        }
        if (c.jpeg) {
            EXPECT_EQ(jpegSize(bytes), (std::pair{480, 360}));
        }
        if (c.epsLanguage) {
            EXPECT_TRUE(bytes.startsWith(c.epsLanguage)) << bytes.left(40).toStdString();
            // Every EPS case renders into the same file name. ghostscriptSize returns 0 x 0 when
            // Ghostscript fails, so a picture left by an earlier case is not taken for the new
            // one.
            EXPECT_EQ(ghostscriptSize(output, dir.filePath("render.ppm")), (std::pair{480, 360}));
        }
        if (c.png) {
            const QImage read(output, "PNG");
            EXPECT_EQ(read.size(), QSize(480, 360));
            // PNG is lossless, so the pixels must equal the input's. Both sides are converted to
            // RGB888 because the two readers may choose different formats for the same picture.
            EXPECT_EQ(read.convertToFormat(QImage::Format_RGB888),
                      QImage(input).convertToFormat(QImage::Format_RGB888));
        }
        // And the program reads its own file back at the same size.
        BatchRun info = runBatch({QStringLiteral("info"), output});
        EXPECT_TRUE(info.out.contains(QLatin1String("480 x 360 pixels"))) << info.err.toStdString();
    }
}

TEST(BatchFormats, TheOutputNameChoosesWithoutFormat)
{
    QTemporaryDir dir;
    const QString lzw = sampleImage();
    const QString jpegTiff = corpusFile(QStringLiteral("libtiff/quad-tile.jpg.tiff"));
    // The content is judged by its first bytes, so a file with the right name and the wrong format
    // fails. "II*" opens a little-endian TIFF, FF D8 FF E0 a JPEG file with a JFIF header.
    // Upper-case extensions count like lower-case ones, and a name without an extension gives
    // TIFF.
    struct Case {
        QString input;
        const char *name;
        const char *starts; // the file's first bytes
    } cases[] = {
        {lzw, "plain.eps", "%!PS-Adobe-3.0 EPSF-3.0"},
        {lzw, "photo.jpg", "\xff\xd8\xff\xe0"},
        {lzw, "photo.JPEG", "\xff\xd8\xff\xe0"},
        {lzw, "copy.tif", "II*"},
        {lzw, "upper.TIFF", "II*"},
        {lzw, "plain.EPSF", "%!PS-Adobe-3.0 EPSF-3.0"},
        {lzw, "untyped", "II*"},
        {lzw, "photo.png", "\x89PNG\r\n\x1a\n"},
        {lzw, "upper.PNG", "\x89PNG\r\n\x1a\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString output = dir.filePath(QLatin1String(c.name));
        BatchRun run = runBatch({QStringLiteral("convert"), c.input, QStringLiteral("-o"), output});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_TRUE(fileBytes(output).startsWith(c.starts));
    }
    // The extension settles only the file type; the LZW compression still comes from the input.
    EXPECT_EQ(tiffCompression(dir.filePath("copy.tif")), COMPRESSION_LZW);

    // EPS from a JPEG-compressed input carries JPEG data; from LZW it is Level 1.
    ASSERT_EQ(runBatch({QStringLiteral("convert"), jpegTiff, QStringLiteral("-o"), dir.filePath("dct.eps")}).status, 0);
    // The input's compression also decides what an EPS carries when no --format is given:
    // /DCTDecode appears for the JPEG input and must be absent for the LZW one written in the loop
    // above.
    EXPECT_TRUE(fileBytes(dir.filePath("dct.eps")).contains("/DCTDecode"));
    EXPECT_FALSE(fileBytes(dir.filePath("plain.eps")).contains("/DCTDecode"));

    // A name no format is written under is a usage error; nothing is written.
    BatchRun run = runBatch({QStringLiteral("convert"), lzw, QStringLiteral("-o"), dir.filePath("x.gif")});
    // Unlike a name without an extension, an extension the program does not know is refused, and
    // the message has to list those it does know.
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.contains(QLatin1String("cannot tell the format")));
    EXPECT_TRUE(run.err.contains(QLatin1String(".png"))) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x.gif")));

    // Into a folder, each output takes the format's extension.
    run = runBatch({QStringLiteral("convert"), lzw, jpegTiff, QStringLiteral("-o"), dir.filePath("jpgs"),
                    QStringLiteral("--format"), QStringLiteral("jpeg")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // Only the last extension is replaced: "quad-tile.jpg.tiff" becomes "quad-tile.jpg.jpg",
    // keeping the ".jpg" that belongs to the name.
    EXPECT_EQ(QDir(dir.filePath("jpgs")).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("quad-tile.jpg.jpg"), QStringLiteral("vivenza-sample.jpg")}));
}

} // namespace

namespace {

// True only when the whole text was accepted. The file is closed on return, so a program started
// afterwards finds all of it.
bool writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// `apply` with the arguments, into `output`; the written bytes.
QByteArray applyWith(QStringList arguments, const QString &output)
{
    // The list is taken by value, so the caller's arguments stay as they were and can be used for
    // another run. The input and output are added after the options.
    arguments.prepend(QStringLiteral("apply"));
    arguments << sampleImage() << QStringLiteral("-o") << output;
    const BatchRun run = runBatch(arguments);
    // A function that returns a value cannot use ASSERT, so after a failed run the test goes on
    // with whatever bytes are there, possibly none.
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    return fileBytes(output);
}

TEST(BatchAction, RecordThenApplyEqualsTheSameSettings)
{
    QTemporaryDir dir;
    // Each tool is covered with values that have fractions, such as 12.34 or 60.25. The record
    // carries numbers as decimal text, and rounding them too far would show up as different
    // pixels.
    const struct {
        const char *tool;
        QStringList sets;
    } cases[] = {
        {"brightness", {"brightness=12.5", "contrast=-30", "midtone=7.25"}},
        {"levels", {"mark1=30", "mark3=80.5"}},
        {"balance", {"amount=100", "hue=30"}},
        {"saturation", {"saturation=45.5"}},
        {"tone", {"red=80", "cyan=-60", "magenta=12.34"}},
        {"sharpness", {"strength=150", "noise-level=5", "max-change=33.3"}},
        {"noise-reduction", {"noise-level=12", "reduction=60.25"}},
    };
    auto original = CompactBitmap::initWithContentsOfFile(sampleImage());
    ASSERT_TRUE(original);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tool);
        QStringList tool{QStringLiteral("--tool"), QLatin1String(c.tool)};
        for (const QString &set : c.sets)
            tool << QStringLiteral("--set") << set;
        // The same `tool` arguments feed both paths: once through `record`, whose output is saved
        // and given to --action, and once directly to `apply`.
        const BatchRun recorded = runBatch(QStringList{QStringLiteral("record")} + tool);
        ASSERT_EQ(recorded.status, 0) << recorded.err.toStdString();
        const QString record = dir.filePath(QLatin1String(c.tool) + QStringLiteral(".record"));
        ASSERT_TRUE(writeText(record, recorded.out.toUtf8()));

        const QByteArray viaRecord = applyWith({QStringLiteral("--action"), record}, dir.filePath("action.tiff"));
        const QByteArray viaSet = applyWith(tool, dir.filePath("set.tiff"));
        // fileBytes gives an empty array for a missing file, and two of those would count as
        // equal, so the content is checked before the comparison.
        ASSERT_FALSE(viaSet.isEmpty());
        // The whole files are compared, headers included. Comparing inside EXPECT_TRUE keeps a
        // failure from printing two complete images.
        EXPECT_TRUE(viaRecord == viaSet);
        auto written = CompactBitmap::initWithContentsOfFile(dir.filePath("action.tiff"));
        ASSERT_TRUE(written);
        EXPECT_FALSE(samePixels(*written, *original)); // the record did something
    }
}

TEST(BatchAction, HandWrittenRecords)
{
    QTemporaryDir dir;
    // The pasteboard form, with a comment: a list holding the record's text.
    const QString brightness = dir.filePath("brightness.plist");
    // There are two layers of quoting. The file holds a list with one quoted string, and once its
    // \n and \" are resolved, that string is itself a record in braces, which has to be parsed in
    // turn.
    ASSERT_TRUE(writeText(brightness,
                          "// from the tool panel\n"
                          "(\"{\\n    ActionTitle = \\\"Brightness\\\";\\n"
                          "    Brightness = \\\"0.125000\\\";\\n    Contrast = \\\"-0.300000\\\";\\n"
                          "    Midtone = \\\"0.000000\\\";\\n}\\n\")\n"));
    // Records hold fractions where the command line takes percentages: 0.125 matches 12.5 and -0.3
    // matches -30. The midtone of 0 is left out on the right, so it must also be the default.
    EXPECT_TRUE(
        applyWith({QStringLiteral("--action"), brightness}, dir.filePath("a.tiff"))
        == applyWith({QStringLiteral("--tool"), QStringLiteral("brightness"), QStringLiteral("--set"),
                      QStringLiteral("brightness=12.5"), QStringLiteral("--set"), QStringLiteral("contrast=-30")},
                     dir.filePath("b.tiff")));

    // Amount 50 at hue 0 as its record carries it: the cast gives the same
    // offsets (+89, -38, -38) as the amount and hue.
    const QString balance = dir.filePath("balance.plist");
    ASSERT_TRUE(writeText(balance,
                          "{\n    ActionTitle = \"Balance\";\n    Cyan = \"-0.349609\";\n"
                          "    Magenta = \"0.150391\";\n    Yellow = \"0.150391\";\n}\n"));
    // The hue is not given on this side, so the comparison also relies on its default being 0. The
    // record names the complements of red, green and blue, which is why Cyan is negative where the
    // offset for red is +89.
    EXPECT_TRUE(applyWith({QStringLiteral("--action"), balance}, dir.filePath("c.tiff"))
                == applyWith({QStringLiteral("--tool"), QStringLiteral("balance"), QStringLiteral("--set"),
                              QStringLiteral("amount=50")},
                             dir.filePath("d.tiff")));
}

TEST(BatchAction, BadRecordsNameTheFileAndTheKey)
{
    QTemporaryDir dir;
    const struct {
        const char *name;
        const char *text;
        const char *message;
    } cases[] = {
        {"broken", "{\n    ActionTitle = \"Tone\"\n}\n",
         ": line 3, column 1: expected ';' after the value of 'ActionTitle'"},
        {"untitled", "{ Saturation = \"0.5\"; }", ": the record has no 'ActionTitle'"},
        {"blur", "{ ActionTitle = Blur; }", ": 'ActionTitle' names no tool: \"Blur\""},
        {"short", "{ ActionTitle = \"Noise Reduction\"; NoiseLevel = \"0.1\"; }", ": the record has no 'Reduction'"},
        {"word", "{ ActionTitle = Saturation; Saturation = much; }", ": 'Saturation' is not a number: \"much\""},
        {"chain", "({ ActionTitle = Saturation; Saturation = \"0.5\"; }, { ActionTitle = Blur; })",
         ": record 2: 'ActionTitle' names no tool: \"Blur\""},
        {"chain-key", "({ ActionTitle = Saturation; Saturation = \"0.5\"; }, { ActionTitle = Saturation; })",
         ": record 2: the record has no 'Saturation'"},
        {"empty", "()", ": the list holds no record"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString record = dir.filePath(QLatin1String(c.name));
        ASSERT_TRUE(writeText(record, c.text));
        const QString output = dir.filePath("out.tiff");
        const BatchRun run = runBatch(
            {QStringLiteral("apply"), QStringLiteral("--action"), record, sampleImage(), QStringLiteral("-o"), output});
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.err.contains(record + QLatin1String(c.message))) << run.err.toStdString();
        // In both "chain" cases the first record is valid. That no output exists shows that a
        // later record's error keeps the earlier ones from producing a file.
        EXPECT_FALSE(QFileInfo::exists(output));
    }

    const QString missing = dir.filePath("missing.plist");
    BatchRun run = runBatch({QStringLiteral("apply"), QStringLiteral("--action"), missing, sampleImage(),
                             QStringLiteral("-o"), dir.filePath("out.tiff")});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.contains(missing + QStringLiteral(": cannot read the record"))) << run.err.toStdString();

    // The record names the tool and its values.
    run = runBatch({QStringLiteral("apply"), QStringLiteral("--action"), missing, QStringLiteral("--tool"),
                    QStringLiteral("tone"), sampleImage(), QStringLiteral("-o"), dir.filePath("out.tiff")});
    // The record does not exist here either, yet the clash between the options has to be reported,
    // so it must not be hidden by the failure to read the file.
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.contains(QLatin1String("leave out --tool and --set"))) << run.err.toStdString();
}

TEST(BatchRecord, PrintsThePanesRecord)
{
    BatchRun run = runBatch({QStringLiteral("record"), QStringLiteral("--tool"), QStringLiteral("sharpness"),
                             QStringLiteral("--set"), QStringLiteral("strength=-250")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // The title in the record is "Sharp" while the command line calls the tool "sharpness"; the
    // two names are separate and both have to stay as they are for saved records to be found.
    EXPECT_TRUE(run.out.startsWith(QLatin1String("{\n    ActionTitle = \"Sharp\";\n")));
    // A strength of -250 is recorded as -2.5000, a hundredth of it. The noise level and the
    // maximum change were not given, so 0.0200 and 0.2000 are the tool's own starting values and
    // the record is complete without them.
    EXPECT_TRUE(run.out.contains(QLatin1String("\n    MaxChange = \"0.2000\";\n    ModuleName = UnsharpMask;\n"
                                               "    NoiseLevel = \"0.0200\";\n    Strength = \"-2.5000\";\n")));
    EXPECT_TRUE(run.out.endsWith(QLatin1String("\";\n}\n")));

    const QStringList bad[] = {
        {QStringLiteral("record")},
        {QStringLiteral("record"), QStringLiteral("--tool"), QStringLiteral("blur")},
        {QStringLiteral("record"), QStringLiteral("--tool"), QStringLiteral("tone"), QStringLiteral("--set"),
         QStringLiteral("red=hot")},
        {QStringLiteral("record"), QStringLiteral("--tool"), QStringLiteral("tone"), QStringLiteral("extra")},
    };
    for (const QStringList &arguments : bad) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        run = runBatch(arguments);
        EXPECT_EQ(run.status, 2);
        // Nothing may reach standard output on an error, since that output is meant to be saved as
        // a record.
        EXPECT_TRUE(run.out.isEmpty());
    }
}

} // namespace

#include <QBuffer>
#include <QImage>
#include <QtEndian>

namespace {

// The CRC-32 of PNG chunks (polynomial 0xEDB88320), bit by bit.
uint32_t pngCRC(const QByteArray &bytes)
{
    uint32_t crc = 0xffffffffu;
    for (const char byte : bytes) {
        // The cast keeps a byte of 0x80 or more from being sign-extended, which would flip the
        // upper 24 bits of the sum as well.
        crc ^= uint8_t(byte);
        // 0u - (crc & 1u) is a mask: all ones when the lowest bit is set, zero when it is not. The
        // polynomial is therefore mixed in exactly when a 1 is shifted out, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The picture is the same in every run because the generator starts from a fixed state. Noise
// compresses badly, so the encoded data is long enough to be cut in the middle.
QByteArray encodedNoise(const char *format)
{
    QImage noise(64, 48, QImage::Format_RGB32);
    uint32_t state = 7;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            // The unsigned product wraps modulo 2^32, which is the generator's modulus.
            state = state * 1664525u + 1013904223u;
            // Drops the 8 lowest bits, which repeat quickly in a generator of this kind, and
            // leaves 24 bits for red, green and blue.
            noise.setPixel(x, y, state >> 8);
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    noise.save(&buffer, format);
    return bytes;
}

// The PNG with a chunk of the given type and data (its CRC made right, or
// wrong when asked) put in after the header.
QByteArray withChunk(const QByteArray &png, const QByteArray &type, const QByteArray &data, bool badCRC)
{
    QByteArray chunk(4, '\0');
    // PNG stores the length high byte first, and it counts the data alone, without the type and
    // the CRC.
    qToBigEndian(uint32_t(data.size()), chunk.data());
    chunk += type + data;
    // The CRC covers the type and the data but not the length, hence mid(4). Flipping one bit of
    // it is enough to make it wrong.
    uint32_t crc = pngCRC(chunk.mid(4));
    if (badCRC)
        crc ^= 1;
    QByteArray tail(4, '\0');
    qToBigEndian(crc, tail.data());
    // The first 33 bytes are the 8-byte signature and the IHDR chunk: 4 for the length, 4 for the
    // type, 13 of data and 4 for the CRC. IHDR has to stay first, so this is the earliest place
    // for another chunk.
    return png.left(33) + chunk + tail + png.mid(33);
}

// Standard error holds one line for each file that cannot be read, with the
// libraries' own words in it, and nothing for a file that can, whatever
// warnings the libraries give while reading it.
TEST(BatchInfo, OneLinePerFailedFileAndNothingForAGoodOne)
{
    QTemporaryDir dir;
    const QByteArray png = encodedNoise("PNG");
    const QByteArray jpeg = encodedNoise("JPEG");
    const qsizetype idat = png.indexOf("IDAT");
    // Guards the index arithmetic below, which reads the four bytes before the type.
    ASSERT_GT(idat, 0);
    QByteArray badIdatCRC = png;
    const uint32_t idatLength = qFromBigEndian<uint32_t>(png.constData() + idat - 4);
    // The data begins 4 bytes after the type's start, so idat + 4 + length is the first byte of
    // the CRC. The data itself stays intact, and only the check value is wrong.
    badIdatCRC[idat + 4 + qsizetype(idatLength)] = char(badIdatCRC[idat + 4 + qsizetype(idatLength)] ^ 0xff);
    const qsizetype sos = jpeg.indexOf("\xff\xda");
    ASSERT_GT(sos, 0);

    // A wrong CRC in the tEXt chunk concerns no pixels and must pass in silence. "not deflate
    // data" has a correct CRC, so the failure comes from zlib: its first two bytes, read as 28271,
    // leave 30 when divided by 31, where a zlib header leaves 0. The cut JPEG gets an end marker
    // again and so looks complete until its scan is decoded. The tEXt length of 13 is given
    // because the text holds a zero byte.
    const struct {
        const char *name;
        QByteArray bytes;
        const char *reason; // empty for a file that reads
    } cases[] = {
        {"good.png", png, ""},
        {"good.jpg", jpeg, ""},
        {"bad-text-crc.png", withChunk(png, "tEXt", QByteArray("Comment\0hello", 13), true), ""},
        {"cut.png", png.left(png.size() * 2 / 3), "truncated PNG data: the file ends before the picture does"},
        {"bad-idat-crc.png", badIdatCRC, "damaged PNG data: CRC error in the IDAT chunk"},
        {"bad-chunk.png", withChunk(png, "IDAT", "not deflate data", false),
         "damaged PNG data: incorrect header check"},
        {"cut-but-ends.jpg", jpeg.left(sos + (jpeg.size() - sos) / 2) + "\xff\xd9",
         "truncated JPEG data: the file ends before the picture does"},
    };
    QStringList arguments{QStringLiteral("info")};
    int bad = 0;
    for (const auto &c : cases) {
        const QString path = dir.filePath(QLatin1String(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        arguments << path;
        // Counts the files with a reason, the ones that must fail. The expected numbers of lines
        // follow from it, so a new case needs no other change.
        bad += *c.reason ? 1 : 0;
    }
    const BatchRun run = runBatch(arguments);
    EXPECT_EQ(run.status, 1);
    const QStringList lines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Exactly one line for each bad file, 4 of the 7 here. A library warning about one of the good
    // files would raise the count.
    EXPECT_EQ(lines.size(), bad) << run.err.toStdString();
    EXPECT_EQ(run.out.count(QLatin1Char('\n')), int(std::size(cases)) - bad) << run.out.toStdString();
    for (const auto &c : cases) {
        if (!*c.reason)
            continue;
        SCOPED_TRACE(c.name);
        const QString start = dir.filePath(QLatin1String(c.name)) + QStringLiteral(": cannot read: ");
        // Lines are found by the path they start with and not by position, so the order in which
        // the failures are printed does not matter.
        const auto line =
            std::find_if(lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(start); });
        ASSERT_NE(line, lines.end()) << run.err.toStdString();
        EXPECT_TRUE(line->contains(QLatin1String(c.reason))) << line->toStdString();
    }
}

} // namespace

#include "JPEGQuality.h"

namespace {

int qualityOfStream(const QByteArray &jpeg)
{
    return estimateJPEGQuality(reinterpret_cast<const uint8_t *>(jpeg.constData()), size_t(jpeg.size()));
}

// The quality of the JPEG data in a TIFF, from its JPEGTables field.
int qualityOfTIFF(const QString &path)
{
    // In a JPEG-compressed TIFF the quantization tables can stand apart from the strips, in this
    // field. The result is -1 when the file cannot be opened and 0 when it has no such field,
    // neither of which is a quality the test asks for.
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return -1;
    uint32_t count = 0;
    void *tables = nullptr;
    int quality = 0;
    if (TIFFGetField(tif, TIFFTAG_JPEGTABLES, &count, &tables) && tables)
        quality = estimateJPEGQuality(static_cast<const uint8_t *>(tables), count);
    // `tables` points into libtiff's own memory, so the estimate has to be made before the file is
    // closed.
    TIFFClose(tif);
    return quality;
}

// The JPEG stream of an EPS file with DCT data: the ASCII85 text after the
// colorimage line, decoded.
QByteArray jpegInEPS(const QByteArray &eps)
{
    const qsizetype start = eps.indexOf("colorimage\n");
    const qsizetype end = eps.indexOf("~>", start);
    if (start < 0 || end < 0)
        return {};
    QByteArray out;
    uint32_t group = 0;
    int n = 0;
    // The data starts after "colorimage\n", which is 11 characters long.
    for (qsizetype i = start + 11; i < end; ++i) {
        const char c = eps[i];
        // Between groups, 'z' is short for four zero bytes. It lies outside the range from '!' to
        // 'u', so it cannot be mistaken for a digit.
        if (c == 'z' && n == 0) {
            out.append(4, '\0');
        } else if (c >= '!' && c <= 'u') {
            // Each character is a base 85 digit, and five of them make four bytes, high byte
            // first. Characters outside the range, such as line ends, are passed over without
            // disturbing the group.
            group = group * 85 + uint32_t(c - '!');
            if (++n == 5) {
                for (int k = 3; k >= 0; --k)
                    out.append(char(group >> (8 * k)));
                group = 0;
                n = 0;
            }
        }
    }
    // A last group of n digits carries n - 1 bytes. It is filled up with 84, the highest digit, so
    // that the cut-off part cannot pull the bytes kept down by one. With n = 3 two digits are
    // added and k runs over 3 and 2, giving two bytes; a single digit would carry none.
    if (n > 1) {
        for (int k = n; k < 5; ++k)
            group = group * 85 + 84;
        for (int k = 3; k > 4 - n; --k)
            out.append(char(group >> (8 * k)));
    }
    return out;
}

// ImageMagick's estimate of a JPEG file's quality, or 0 without identify.
int identifyQuality(const QString &path)
{
    // A missing program, a failed run and an answer that is no number all give 0, which the caller
    // takes as no estimate and skips.
    if (QStandardPaths::findExecutable(QStringLiteral("identify")).isEmpty())
        return 0;
    QProcess identify;
    identify.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%Q"), path});
    if (!identify.waitForFinished(60000) || identify.exitCode() != 0)
        return 0;
    return identify.readAllStandardOutput().trimmed().toInt();
}

TEST(BatchQuality, TheJPEGTypesAreWrittenAtTheAskedQuality)
{
    QTemporaryDir dir;
    const QString input = sampleImage();
    for (const int quality : {1, 30, 75, 92, 100}) {
        for (const char *format : {"jpeg", "eps-jpeg", "tiff-jpeg"}) {
            SCOPED_TRACE(std::string(format) + " at quality " + std::to_string(quality));
            // The names carry no extension, so --format alone decides the type. The q75 files are
            // read again at the end of the test, so 75 has to stay in the list of qualities.
            const QString output = dir.filePath(QStringLiteral("q%1-%2").arg(quality).arg(QLatin1String(format)));
            BatchRun run =
                runBatch({QStringLiteral("convert"), input, QStringLiteral("-o"), output, QStringLiteral("--format"),
                          QLatin1String(format), QStringLiteral("--quality"), QString::number(quality)});
            ASSERT_EQ(run.status, 0) << run.err.toStdString();
            const QByteArray bytes = fileBytes(output);
            if (QLatin1String(format) == QLatin1String("jpeg")) {
                EXPECT_EQ(qualityOfStream(bytes), quality);
                // ImageMagick misjudges tables clipped at 255 (quality 1).
                const int judged = quality >= 10 ? identifyQuality(output) : 0;
                // One step of difference is allowed because this estimate comes from another
                // program with its own method; the project's estimate above has to match exactly.
                if (judged) {
                    EXPECT_NEAR(judged, quality, 1) << "identify -format %Q";
                }
            } else if (QLatin1String(format) == QLatin1String("eps-jpeg")) {
                EXPECT_EQ(qualityOfStream(jpegInEPS(bytes)), quality);
            } else {
                // Checked first because the tables exist only for JPEG compression; with another
                // compression the quality check would fail without showing why.
                EXPECT_EQ(tiffCompression(output), COMPRESSION_JPEG);
                EXPECT_EQ(qualityOfTIFF(output), quality);
            }
        }
    }
    // Without --quality each type is written as before: quality 75, factor 10.
    for (const char *format : {"jpeg", "eps-jpeg", "tiff-jpeg"}) {
        SCOPED_TRACE(format);
        const QString output = dir.filePath(QStringLiteral("default-%1").arg(QLatin1String(format)));
        BatchRun run = runBatch({QStringLiteral("convert"), input, QStringLiteral("-o"), output,
                                 QStringLiteral("--format"), QLatin1String(format)});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        // Equal bytes, and not just an equal estimate, show that leaving out --quality is the same
        // as asking for 75 in all three types.
        EXPECT_EQ(fileBytes(output), fileBytes(dir.filePath(QStringLiteral("q75-%1").arg(QLatin1String(format)))));
    }
}

TEST(BatchQuality, QualitiesOutsideOneToHundredAreRefused)
{
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("out.jpg"));
    // Just outside both ends, negative, not a number and not whole. 7.5 has to be refused and not
    // cut to 7, and 101 must not be lowered to 100.
    for (const char *value : {"0", "101", "-5", "abc", "7.5", ""}) {
        SCOPED_TRACE(std::string("--quality '") + value + "'");
        BatchRun run = runBatch({QStringLiteral("convert"), sampleImage(), QStringLiteral("-o"), output,
                                 QStringLiteral("--quality"), QLatin1String(value)});
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.err.contains(QLatin1String("--quality"))) << run.err.toStdString();
        // The output name is shared by all the values, so a file written for one of them would
        // also fail the checks that follow.
        EXPECT_FALSE(QFile::exists(output));
    }
    // Here --quality is the last argument and has no value at all, which must be a usage error as
    // well and must not fall back to the default of 75.
    BatchRun missing =
        runBatch({QStringLiteral("convert"), sampleImage(), QStringLiteral("-o"), output, QStringLiteral("--quality")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_FALSE(QFile::exists(output));
}

} // namespace
