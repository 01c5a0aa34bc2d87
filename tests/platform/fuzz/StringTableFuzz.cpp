// libFuzzer target: the strings-table reader. Any bytes, read as UTF-8, are
// parsed as a strings file; then the same text, escaped, is the value of an
// entry between two others, and must read back exactly, with both of its
// neighbours. The seeds are small tables in corpus-strings/.

#include "StringTable.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The text as a quoted strings-file literal.
QString quoted(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c == QLatin1Char('\n') ? QStringLiteral("\\n") : QString(c);
    }
    return out + QLatin1Char('"');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)StringTable::fromStringsText(text);

    const QString entry = QStringLiteral("/* before */ \"first\" = \"1\";\n") + quoted(text) + QStringLiteral(" = ")
        + quoted(text) + QStringLiteral("; // the input\n\"last\" = \"2\";\n");
    const StringTable table = StringTable::fromStringsText(entry);
    // The input may itself be "first" or "last": a key given again takes the later value.
    const QString first = text == QLatin1String("first") ? text : QStringLiteral("1");
    const QString own = text == QLatin1String("last") ? QStringLiteral("2") : text;
    if (table.value(text) != own || table.value(QStringLiteral("first")) != first
        || table.value(QStringLiteral("last")) != QLatin1String("2"))
        std::abort();
    return 0;
}
