// The desktop finds the program for the files it opens: the desktop entry's
// MIME types, as the shared MIME database knows them, are ones the program
// reads, every format it documents is among them, and the software-centre
// metainfo declares the same types.

#include "ImageRep.h"
#include "TestSupport.h"

#include <QFile>
#include <QMimeDatabase>
#include <QSet>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

QSet<QString> desktopEntryTypes()
{
    QFile file(sourceFile(QStringLiteral("resources/vivenza.desktop")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("MimeType="))) {
            const QStringList types = line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts);
            return QSet<QString>(types.begin(), types.end());
        }
    ADD_FAILURE() << "the desktop entry declares no MIME types";
    return {};
}

QSet<QString> metainfoTypes()
{
    QFile file(sourceFile(QStringLiteral("resources/vivenza.metainfo.xml")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QSet<QString> types;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("mediatype"))
            types << xml.readElementText();
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return types;
}

TEST(DesktopEntry, EveryDeclaredTypeIsOneTheProgramOpens)
{
    const QMimeDatabase database;
    const QStringList readable = imageFileTypes();
    for (const QString &name : desktopEntryTypes()) {
        const QMimeType type = database.mimeTypeForName(name);
        ASSERT_TRUE(type.isValid()) << name.toStdString() << " is no MIME type the desktop knows";
        bool opens = false;
        for (const QString &suffix : type.suffixes())
            opens = opens || readable.contains(suffix);
        EXPECT_TRUE(opens) << name.toStdString() << ": the program reads none of "
                           << type.suffixes().join(QLatin1Char(' ')).toStdString();
    }
}

TEST(DesktopEntry, EveryDocumentedFormatIsDeclared)
{
    // The formats the program is documented to open, by the file names they
    // come under; the MIME database says which type each name is.
    const char *const names[] = {"photo.tiff",  "photo.tif",    "photo.jpg",    "photo.jpeg", "photo.png", "photo.bmp",
                                 "photo.gif",   "photo.webp",   "photo.pnm",    "photo.pbm",  "photo.pgm", "photo.ppm",
                                 "drawing.eps", "drawing.epsi", "drawing.epsf", "drawing.ps",  "raw.dng",    "raw.cr2",
                                 "raw.cr3",     "raw.nef",      "raw.arw",      "raw.raf",    "raw.orf",   "raw.rw2"};
    const QMimeDatabase database;
    const QSet<QString> declared = desktopEntryTypes();
    for (const char *name : names) {
        const QMimeType type = database.mimeTypeForFile(QString::fromLatin1(name), QMimeDatabase::MatchExtension);
        EXPECT_TRUE(declared.contains(type.name())) << name << " is " << type.name().toStdString();
    }
}

TEST(DesktopEntry, TheMetainfoDeclaresTheSameTypes) { EXPECT_EQ(metainfoTypes(), desktopEntryTypes()); }

} // namespace
