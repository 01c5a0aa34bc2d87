/*
 * Turns a decoded picture or an image file into an editable CompactBitmap, with null as the
 * failure result. The file route decodes and passes ownership to the consuming overload, which
 * takes over a bitmap's pixels where possible and leaves CMYK and non-bitmap pictures to the
 * copying overload.
 */
#include "ImageImport.h"

#include "BitmapImageRep.h"
#include "DecodeError.h"

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

std::unique_ptr<CompactBitmap> compactBitmapForRepresentation(const ImageRep &rep, QString *error)
{
    if (const BitmapImageRep *bitmap = rep.asBitmap()) {
        if (bitmap->colorSpaceName() == ColorSpace::DeviceCMYK) {
            setError(error, QStringLiteral("CMYK images cannot be edited"));
            return nullptr;
        }
        auto result = CompactBitmap::initWithBitmap(bitmap);
        // Null and CMYK input are ruled out by now, so an empty result means memory ran out.
        if (!result)
            setError(error, outOfMemoryMessage(bitmap->pixelsWide(), bitmap->pixelsHigh()));
        return result;
    }
    const Size size = rep.size();
    // The negated comparisons also refuse NaN, which `<= 0` would let through.
    if (!(size.width > 0) || !(size.height > 0)) {
        setError(error, QStringLiteral("the picture has no size"));
        return nullptr;
    }
    const QByteArray tiff = rep.TIFFRepresentation(error);
    if (tiff.isEmpty())
        return nullptr;
    auto result = CompactBitmap::initWithData(tiff, error);
    // Back to a new bitmap's defaults, LZW and factor 0, whatever the intermediate TIFF used.
    if (result)
        result->setCompression(5, 0.0f);
    return result;
}

std::unique_ptr<CompactBitmap> compactBitmapForRepresentation(std::unique_ptr<ImageRep> rep, QString *error)
{
    if (!rep) {
        setError(error, QStringLiteral("no picture"));
        return nullptr;
    }
    BitmapImageRep *bitmap = rep->asBitmap();
    if (!bitmap || bitmap->colorSpaceName() == ColorSpace::DeviceCMYK)
        return compactBitmapForRepresentation(*rep, error);
    // Read before the take, which can leave the rep empty; the failure message needs the size.
    const int width = bitmap->pixelsWide();
    const int height = bitmap->pixelsHigh();
    auto result = CompactBitmap::initTakingBitmap(*bitmap);
    if (!result)
        setError(error, outOfMemoryMessage(width, height));
    return result;
}

std::unique_ptr<CompactBitmap> compactBitmapForFile(const QString &path, QString *error)
{
    DecodeResult decoded = imageRepWithContentsOfFile(path);
    if (!decoded) {
        setError(error, decoded.error);
        return nullptr;
    }
    return compactBitmapForRepresentation(std::move(decoded.rep), error);
}
