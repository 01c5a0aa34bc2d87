// The README's tables of tools say what the catalogue says.

#include "ToolCatalog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <string>

namespace {

// The README of the source tree this test was built from.
QString readmeText()
{
    // The path starts from this source file's own directory, two levels below the root. A relative
    // __FILE__ is resolved against the current directory, so the test then depends on where it is
    // run.
    QFile file(QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath(QStringLiteral("../../README.md")));
    // A file that can't be opened gives an empty string, which the tests report as a missing
    // README.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The rows of the Markdown table whose header row is `header`, each split
// into its cells (trimmed).
QList<QStringList> tableRows(const QString &text, const QString &header)
{
    QList<QStringList> rows;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The whole line has to match, so even a changed space in the header finds no table.
    qsizetype i = lines.indexOf(header);
    // The empty list then fails the caller's check of the row count.
    if (i < 0)
        return rows;
    // Skips the header and the separator line below it, then reads up to the first line that
    // doesn't start with a pipe.
    for (i += 2; i < lines.size() && lines[i].startsWith(QLatin1Char('|')); ++i) {
        QStringList cells = lines[i].split(QLatin1Char('|'));
        // Drops the pieces outside the outer pipes. A row with two cells splits into four pieces,
        // and the middle two remain.
        cells = cells.mid(1, cells.size() - 2);
        for (QString &cell : cells)
            cell = cell.trimmed();
        rows << cells;
    }
    return rows;
}

// The `quoted` words of a cell, in order, joined by ", ".
std::string quotedWords(const QString &cell)
{
    QStringList words;
    // Text outside the backquotes is dropped, so a cell reading `red`, `yellow` gives "red,
    // yellow", the form in which the keys are joined below.
    static const QRegularExpression quoted(QStringLiteral("`([^`]*)`"));
    for (const QRegularExpressionMatch &match : quoted.globalMatch(cell))
        words << match.captured(1);
    return words.join(QStringLiteral(", ")).toStdString();
}

TEST(ToolCatalogReadme, KeysTableFollowsTheCatalogue)
{
    const QString readme = readmeText();
    ASSERT_FALSE(readme.isEmpty()) << "README.md not found";
    const QList<QStringList> rows = tableRows(readme, QStringLiteral("| Tool | Keys |"));
    // Has to be fatal, because the loop uses the README's row number as an index into the
    // catalogue.
    ASSERT_EQ(rows.size(), qsizetype(toolCatalog().size())) << "one row per tool";
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ToolDescription &tool = *toolCatalog()[size_t(i)];
        SCOPED_TRACE(tool.name.toStdString());
        ASSERT_EQ(rows[i].size(), 2);
        // Row i is compared with entry i, so the right tools in another order fail too.
        EXPECT_EQ(quotedWords(rows[i][0]), tool.name.toStdString()) << "the tool panel's order";
        EXPECT_EQ(quotedWords(rows[i][1]), tool.keys().join(QStringLiteral(", ")).toStdString());
    }
}

TEST(ToolCatalogReadme, RecordWordsTableFollowsTheCatalogue)
{
    const QString readme = readmeText();
    ASSERT_FALSE(readme.isEmpty()) << "README.md not found";
    // The header is matched as raw Markdown, backquotes included.
    const QList<QStringList> rows = tableRows(readme, QStringLiteral("| Tool | `ActionTitle` | `ModuleName` |"));
    ASSERT_EQ(rows.size(), qsizetype(toolCatalog().size())) << "one row per tool";
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ToolDescription &tool = *toolCatalog()[size_t(i)];
        SCOPED_TRACE(tool.name.toStdString());
        ASSERT_EQ(rows[i].size(), 3);
        EXPECT_EQ(quotedWords(rows[i][0]), tool.name.toStdString()) << "the tool panel's order";
        // The action title stands in the README without backquotes, so the whole cell is compared,
        // unlike the two cells around it.
        EXPECT_EQ(rows[i][1].toStdString(), tool.actionTitle.toStdString());
        EXPECT_EQ(quotedWords(rows[i][2]), tool.moduleName.toStdString());
    }
}

} // namespace
