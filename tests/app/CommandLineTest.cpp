// What the program answers on the command line before it opens a window.

#include "TestSupport.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Runs the program with --version and returns what it wrote to standard output. The status is its
// exit code, or -1 after a crash, a timeout or a failed start, so a caller's check for 0 covers
// them all.
QString versionOf(const QString &program, int *status)
{
    QProcess process;
    // No display of any kind: --version must not need one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An inherited platform such as offscreen would let a program that needs a display pass.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    process.setProcessEnvironment(environment);
    process.start(program, {QStringLiteral("--version")});
    if (!process.waitForFinished(30000)) {
        process.kill();
        // Reaps the killed process before its QProcess is destroyed.
        process.waitForFinished();
        *status = -1;
        return {};
    }
    *status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

TEST(CommandLine, BothProgramsPrintTheSameVersionWithoutADisplay)
{
    int status = -1;
    const QString window = versionOf(QStringLiteral(VIVENZA_APP_PATH), &status);
    EXPECT_EQ(status, 0);
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^vivenza (\\d+\\.\\d+\\.\\d+)\n$")).match(window);
    // Fatal, since the comparison below needs the captured number.
    ASSERT_TRUE(match.hasMatch()) << window.toStdString();
    const QString batch = versionOf(batchExecutable(), &status);
    EXPECT_EQ(status, 0);
    // Taking the number from the first program's output keeps this test valid when the version
    // changes.
    EXPECT_EQ(batch.toStdString(), ("vivenza-batch " + match.captured(1) + "\n").toStdString());
}

} // namespace
