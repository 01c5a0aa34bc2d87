/*
 * Checks which types typesConvertableTo lists as sources for a wanted type: several for TIFF and
 * PNG, none for the other targets tried. The case of the target does not matter, and the results
 * are in lower case.
 */
#include "PasteboardTypes.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

TEST(PasteboardTypes, APictureComesFromEveryImageTypeTheDecodersRead)
{
    for (const char *target : {"image/tiff", "image/png", "IMAGE/TIFF"}) {
        SCOPED_TRACE(target);
        const QStringList types = typesConvertableTo(QLatin1String(target));
        // TIFF and PNG first, the way the program itself copies a picture.
        ASSERT_GE(types.size(), 2);
        EXPECT_EQ(types[0], QLatin1String("image/tiff"));
        EXPECT_EQ(types[1], QLatin1String("image/png"));
        // Qt's own readers, and PostScript through Ghostscript.
        for (const char *type :
             {"image/jpeg", "image/gif", "image/bmp", "image/x-portable-pixmap", "application/postscript"})
            EXPECT_TRUE(types.contains(QLatin1String(type))) << type;
        // A set drops repeats, so equal sizes mean that no type is listed twice.
        EXPECT_EQ(types.size(), QSet<QString>(types.begin(), types.end()).size());
        for (const QString &type : types)
            EXPECT_EQ(type, type.toLower());
    }
}

TEST(PasteboardTypes, NothingBecomesATypeTheProgramCannotMake)
{
    // JPEG, GIF and PostScript are sources for a picture above, yet nothing converts into them.
    for (const char *target : {"text/plain", "", "image/jpeg", "image/gif", "application/postscript", "ActionType"})
        EXPECT_TRUE(typesConvertableTo(QLatin1String(target)).isEmpty()) << target;
}

} // namespace
