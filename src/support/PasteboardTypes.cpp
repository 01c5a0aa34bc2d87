#include "PasteboardTypes.h"

#include "ImageRep.h"

QStringList typesConvertableTo(const QString &type)
{
    // A picture is copied as TIFF (the platform's encoder) and PNG (Qt's);
    // whatever the decoders read becomes either one.
    const QString wanted = type.toLower();
    if (wanted != QLatin1String("image/tiff") && wanted != QLatin1String("image/png"))
        return {};
    return imagePasteboardTypes();
}
