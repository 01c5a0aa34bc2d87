// Inputs the decoding fuzz targets found faults with (tests/image/fuzz/found/):
// each decodes the same from memory (the clipboard, standard input) as from
// its file, to the last pixel, and a refusal is one line.

#include "CompactBitmap.h"
#include "ImageImport.h"
#include "ImageRep.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Takes the result by value because its rep is moved into the conversion. A failed decode and a
// failed conversion both end in null with a message in *error, so the caller handles one kind of
// refusal.
std::unique_ptr<CompactBitmap> compactFrom(DecodeResult decoded, QString *error)
{
    if (!decoded) {
        *error = decoded.error;
        return nullptr;
    }
    return compactBitmapForRepresentation(std::move(decoded.rep), error);
}

} // namespace

TEST(FuzzFindings, DecodeTheSameFromMemoryAsFromTheirFile)
{
    const QDir folder(sourceFile(QStringLiteral("tests/image/fuzz/found")));
    const QStringList names = folder.entryList(QDir::Files);
    // With no names the loop below would pass without testing anything.
    ASSERT_FALSE(names.isEmpty());
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = folder.filePath(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QString memoryError;
        QString fileError;
        const auto fromMemory = compactFrom(imageRepWithData(ImageBytes::fromByteArray(bytes)), &memoryError);
        const auto fromFile = compactFrom(imageRepWithContentsOfFile(path), &fileError);
        // A refusal is a valid outcome, but both routes have to agree on it. Both messages are
        // printed because just one of them may be filled.
        ASSERT_EQ(bool(fromMemory), bool(fromFile)) << memoryError.toStdString() << " / " << fileError.toStdString();
        if (!fromMemory) {
            EXPECT_EQ(memoryError, fileError);
            EXPECT_FALSE(memoryError.isEmpty());
            EXPECT_FALSE(memoryError.contains(QLatin1Char('\n')));
            // There are no pixels to compare after a refusal, and the pointers used below are
            // null.
            continue;
        }
        ASSERT_EQ(fromMemory->pixelsWide(), fromFile->pixelsWide());
        ASSERT_EQ(fromMemory->pixelsHigh(), fromFile->pixelsHigh());
        // Compares 3 bytes a pixel row by row, so bytes beyond the last pixel of a row play no
        // part.
        for (int y = 0; y < fromMemory->pixelsHigh(); ++y)
            ASSERT_EQ(
                std::memcmp(fromMemory->bytesAt(0, y), fromFile->bytesAt(0, y), size_t(3 * fromMemory->pixelsWide())),
                0)
                << "row " << y;
    }
}
