// What vivenza-batch prints when a file, its name or its tags hold bytes a
// terminal would act on, and what it answers when standard output cannot
// be written. The program runs as a separate process whose descriptors are
// set up by hand (standard output on /dev/full or closed; arguments as raw
// bytes).

#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

enum class StandardOutput { Captured, Full, Closed };

struct Printed {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs vivenza-batch with arguments given as bytes, standard input on
// /dev/null and standard error captured.
Printed runBatch(const QList<QByteArray> &arguments, StandardOutput output = StandardOutput::Captured)
{
    Printed printed;
    QTemporaryDir dir;
    const QByteArray outPath = QFile::encodeName(dir.filePath(QStringLiteral("out")));
    const QByteArray errPath = QFile::encodeName(dir.filePath(QStringLiteral("err")));
    const QByteArray program = QFile::encodeName(batchExecutable());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    switch (output) {
    case StandardOutput::Captured:
        posix_spawn_file_actions_addopen(&actions, 1, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        break;
    case StandardOutput::Full: posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0); break;
    case StandardOutput::Closed: posix_spawn_file_actions_addclose(&actions, 1); break;
    }
    posix_spawn_file_actions_addopen(&actions, 2, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char *> argv{const_cast<char *>(program.constData())};
    for (const QByteArray &argument : arguments)
        argv.push_back(const_cast<char *>(argument.constData()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start vivenza-batch: " << std::strerror(spawned);
        return printed;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
    printed.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    QFile out(QFile::decodeName(outPath)), err(QFile::decodeName(errPath));
    if (out.open(QIODevice::ReadOnly))
        printed.out = out.readAll();
    if (err.open(QIODevice::ReadOnly))
        printed.err = err.readAll();
    return printed;
}

// Lines a terminal shows as they are: valid UTF-8 whose only control
// bytes are the line breaks, and no C1 control, separator or
// bidirectional control among the characters.
bool showsAsItIs(const QByteArray &lines)
{
    for (const char byte : lines)
        if ((uchar(byte) < 0x20 && byte != '\n') || byte == 0x7f)
            return false;
    const QString text = QString::fromUtf8(lines);
    if (text.toUtf8() != lines)
        return false; // not valid UTF-8
    for (const QChar c : text)
        if ((c.unicode() >= 0x80 && c.unicode() <= 0x9f) || c == QChar(0x202e) || c == QChar(0x2028))
            return false;
    return true;
}

QList<QByteArray> linesOf(const QByteArray &printed) { return printed.split('\n').mid(0, printed.count('\n')); }

// The bytes every path is tried with, and how they are shown, worked out
// by hand.
struct Quoted {
    const char *name;
    QByteArray bytes;
    QString shown;
};

const QString kEllipsis(QChar(0x2026));

std::vector<Quoted> quotedCases()
{
    return {
        {"ESC",
         "\x1b[2J\x1b[H\x1b]0;TITLE\x07"
         "all files converted",
         QStringLiteral("\\x1b[2J\\x1b[H\\x1b]0;TITLE\\x07all files converted")},
        {"BEL", "ring\x07ring", QStringLiteral("ring\\x07ring")},
        {"NUL", QByteArray("nul\0byte", 8), QStringLiteral("nul\\x00byte")},
        {"CR", "over\rwritten", QStringLiteral("over\\x0dwritten")},
        {"LF", "two\nlines", QStringLiteral("two\\x0alines")},
        {"invalid UTF-8", "bad\xff\xc3(", QStringLiteral("bad\\xff\\xc3(")},
        {"right-to-left override", "abc\xe2\x80\xaegnp", QStringLiteral("abc\\u202egnp")},
        {"2 KB line", QByteArray(2048, 'x'), QString(299, QLatin1Char('x')) + kEllipsis},
    };
}

// A PostScript string literal holding the bytes, each written in octal.
QByteArray postScriptString(const QByteArray &bytes)
{
    QByteArray literal = "(";
    for (const char byte : bytes)
        literal += '\\' + QByteArray::number(uchar(byte), 8).rightJustified(3, '0');
    return literal + ')';
}

QByteArray smallImage(const char *format)
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

bool ghostscriptInstalled() { return !QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty(); }

// Ghostscript's first line is what the PostScript printed before failing:
// the reason quotes it escaped and cut, on one line.
TEST(BatchOutsideText, WhatGhostscriptPrintsIsEscapedAndCut)
{
    if (!ghostscriptInstalled())
        GTEST_SKIP() << "Ghostscript is not installed";
    QTemporaryDir dir;
    QList<QByteArray> arguments{"info"};
    QStringList paths;
    for (const Quoted &c : quotedCases()) {
        const QString name = QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-'));
        const QString path = writtenFile(dir.path(), name + QStringLiteral(".eps"),
                                         "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n"
                                             + postScriptString(c.bytes) + " print (\\n) print flush nosuchtoken\n");
        arguments << QFile::encodeName(path);
        paths << path;
    }
    const Printed run = runBatch(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(showsAsItIs(run.err)) << run.err.toStdString();
    const QList<QByteArray> lines = linesOf(run.err);
    ASSERT_EQ(lines.size(), qsizetype(quotedCases().size())) << run.err.toStdString();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Quoted c = quotedCases()[size_t(i)];
        SCOPED_TRACE(c.name);
        // Ghostscript's lines end at a line feed: the first is quoted.
        const QString shown = c.bytes.contains('\n') ? QStringLiteral("two") : c.shown;
        EXPECT_EQ(QString::fromUtf8(lines[i]), paths[i] + QStringLiteral(": cannot read: Ghostscript: ") + shown);
    }
}

// A name holding control characters is shown escaped in every line about
// the file, and the file is opened all the same.
TEST(BatchOutsideText, FileNamesAreEscapedAndTheFileIsStillOpened)
{
    QTemporaryDir dir;
    const QByteArray png = smallImage("PNG");
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    for (const Quoted &c : quotedCases()) {
        // A name holds no NUL and no more than 255 bytes; one that is not
        // UTF-8 does not come through Qt's reading of the arguments.
        if (c.bytes.contains('\0') || c.bytes.size() > 200 || QString::fromUtf8(c.bytes).toUtf8() != c.bytes)
            continue;
        SCOPED_TRACE(c.name);
        const QByteArray good = folder + c.bytes + ".png";
        const QByteArray cut = folder + c.bytes + "-cut.png";
        for (const auto &[name, bytes] : {std::pair{good, png}, std::pair{cut, png.left(png.size() / 2)}}) {
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ASSERT_NE(fd, -1) << std::strerror(errno);
            ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
            ::close(fd);
        }
        const Printed run = runBatch({"info", good, cut});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(showsAsItIs(run.out)) << run.out.toStdString();
        EXPECT_TRUE(showsAsItIs(run.err)) << run.err.toStdString();
        const QString shownFolder = QString::fromUtf8(folder);
        EXPECT_TRUE(run.out.startsWith((shownFolder + c.shown + QStringLiteral(".png: 2 x 2 pixels")).toUtf8()))
            << run.out.toStdString();
        EXPECT_EQ(linesOf(run.out).size(), 1);
        EXPECT_EQ(QString::fromUtf8(run.err),
                  shownFolder + c.shown
                      + QStringLiteral("-cut.png: cannot read: truncated PNG data: the file ends before the picture "
                                       "does\n"));
    }
}

// Tag values (the camera's make) are shown escaped and cut.
TEST(BatchOutsideText, TagValuesAreEscapedAndCut)
{
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (exiftool.isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    QTemporaryDir dir;
    const QByteArray jpeg = smallImage("JPEG");
    for (const Quoted &c : quotedCases()) {
        // exiftool's arguments cannot hold a NUL; a line feed ends its
        // argument file's line.
        if (c.bytes.contains('\0') || c.bytes.contains('\n'))
            continue;
        SCOPED_TRACE(c.name);
        const QString path = writtenFile(dir.path(), QStringLiteral("camera.jpg"), jpeg);
        const QString arguments = writtenFile(dir.path(), QStringLiteral("arguments"),
                                              "-overwrite_original\n-n\n-EXIF:Make=" + c.bytes + "\n-EXIF:Model=M\n");
        QProcess tagging;
        tagging.start(exiftool, {QStringLiteral("-@"), arguments, path});
        ASSERT_TRUE(tagging.waitForFinished(60000));
        ASSERT_EQ(tagging.exitCode(), 0) << tagging.readAllStandardError().toStdString();
        const Printed run = runBatch({"info", QFile::encodeName(path)});
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_TRUE(showsAsItIs(run.out)) << run.out.toStdString();
        const QList<QByteArray> lines = linesOf(run.out);
        ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
        // The make and model are one text, cut as one.
        const QString camera = c.bytes.size() > 200 ? c.shown : c.shown + QStringLiteral(" M");
        EXPECT_TRUE(QString::fromUtf8(lines[1]).startsWith(QStringLiteral("    camera ") + camera))
            << lines[1].toStdString();
    }
}

// What a library says (libpng, naming a chunk) reaches the line escaped.
TEST(BatchOutsideText, ALibrarysMessageIsShownAsItIs)
{
    QTemporaryDir dir;
    QByteArray png = smallImage("PNG");
    // The image data chunk renamed with an escape in its type: libpng and
    // the checks before Qt refuse it naming the chunk.
    const qsizetype idat = png.indexOf("IDAT");
    ASSERT_GT(idat, 0);
    png.replace(idat, 4, "\x1b[2J");
    const QString path = writtenFile(dir.path(), QStringLiteral("chunk.png"), png);
    const Printed run = runBatch({"info", QFile::encodeName(path)});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(showsAsItIs(run.err)) << run.err.toStdString();
    EXPECT_EQ(linesOf(run.err).size(), 1) << run.err.toStdString();
}

QString systemText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// Standard output on a full disk or closed: nothing is taken for written.
// Each command ends with status 1 and one line on standard error.
TEST(BatchOutput, AFailedWriteToStandardOutputIsAnError)
{
    const QByteArray sample = QFile::encodeName(sampleImage());
    const QString full = systemText(ENOSPC);
    const QString closed = systemText(EBADF);
    const QString unwritable = QStringLiteral("vivenza-batch: cannot write to standard output: %1\n");
    const struct {
        const char *name;
        QList<QByteArray> arguments;
        StandardOutput output;
        QString line;
    } cases[] = {
        {"info, full", {"info", sample}, StandardOutput::Full, unwritable.arg(full)},
        {"info, closed", {"info", sample}, StandardOutput::Closed, unwritable.arg(closed)},
        {"record, full", {"record", "--tool", "brightness"}, StandardOutput::Full, unwritable.arg(full)},
        {"record, closed", {"record", "--tool", "brightness"}, StandardOutput::Closed, unwritable.arg(closed)},
        {"help, full", {"--help"}, StandardOutput::Full, unwritable.arg(full)},
        {"version, closed", {"--version"}, StandardOutput::Closed, unwritable.arg(closed)},
        {"an image to standard output, full",
         {"convert", sample, "-o", "-"},
         StandardOutput::Full,
         QStringLiteral("-: cannot write: %1\n").arg(full)},
        {"an image to standard output, closed",
         {"convert", sample, "-o", "-"},
         StandardOutput::Closed,
         QStringLiteral("-: cannot write: %1\n").arg(closed)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Printed run = runBatch(c.arguments, c.output);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(QString::fromLocal8Bit(run.err).toStdString(), c.line.toStdString());
    }
    // The same commands with standard output writable succeed.
    EXPECT_EQ(runBatch({"info", sample}).status, 0);
    EXPECT_EQ(runBatch({"record", "--tool", "brightness"}).status, 0);
}

} // namespace
