// vivenza-batch speaks the user's language when there is a translation for
// it: a translation compiled with lrelease, in the folder the program reads
// ($VIVENZA_TRANSLATIONS here), is chosen by the language the user asks for.

#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A German translation of three of the command's messages.
const char kGerman[] = R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>BatchCommand</name>
    <message>
        <source>no command given</source>
        <translation>kein Befehl angegeben</translation>
    </message>
    <message>
        <source>unknown command '%1'</source>
        <translation>unbekannter Befehl »%1«</translation>
    </message>
    <message>
        <source>Try 'vivenza-batch --help'.</source>
        <translation>Hilfe gibt 'vivenza-batch --help'.</translation>
    </message>
</context>
</TS>
)";

QString errorsIn(const QString &folder, const QString &language, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VIVENZA_TRANSLATIONS"), folder);
    environment.insert(QStringLiteral("LANGUAGE"), language);
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.remove(QStringLiteral("LC_ALL"));
    environment.remove(QStringLiteral("LC_MESSAGES"));
    process.setProcessEnvironment(environment);
    process.start(batchExecutable(), arguments);
    if (!process.waitForFinished(60000)) {
        ADD_FAILURE() << "vivenza-batch did not finish";
        return QString();
    }
    EXPECT_EQ(process.exitCode(), 2);
    return QString::fromUtf8(process.readAllStandardError());
}

TEST(BatchTranslation, MessagesComeInTheUsersLanguageWhereThereIsATranslation)
{
    QTemporaryDir folder;
    const QString ts = folder.filePath(QStringLiteral("german.ts"));
    QFile file(ts);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kGerman);
    file.close();
    QProcess lrelease;
    lrelease.start(
        lreleaseExecutable(),
        {QStringLiteral("-silent"), ts, QStringLiteral("-qm"), folder.filePath(QStringLiteral("vivenza_de.qm"))});
    ASSERT_TRUE(lrelease.waitForFinished(60000));
    ASSERT_EQ(lrelease.exitCode(), 0) << lrelease.readAllStandardError().toStdString();

    EXPECT_EQ(errorsIn(folder.path(), QStringLiteral("de"), {}),
              QStringLiteral("vivenza-batch: kein Befehl angegeben\nHilfe gibt 'vivenza-batch --help'.\n"));
    // The command's own words stay what was typed.
    EXPECT_EQ(errorsIn(folder.path(), QStringLiteral("de_AT:en"), {QStringLiteral("frob")}),
              QStringLiteral("vivenza-batch: unbekannter Befehl »frob«\nHilfe gibt 'vivenza-batch --help'.\n"));
    // No translation for French: the program's own English.
    EXPECT_EQ(errorsIn(folder.path(), QStringLiteral("fr"), {}),
              QStringLiteral("vivenza-batch: no command given\nTry 'vivenza-batch --help'.\n"));
}

} // namespace
