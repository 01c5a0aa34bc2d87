#include "DecoderCatalog.h"

#include "BitmapImageRep.h"
#include "EPSImageRep.h"
#include "JPEGCodec.h"
#include "PNGCodec.h"
#include "PNMCodec.h"
#include "QtImageCodec.h"
#include "RawCodec.h"
#include "TIFFCodec.h"

#include <algorithm>
#include <limits>

const std::vector<const ImageReader *> &imageReaders()
{
    // One line a reader.
    // clang-format off
    static const std::vector<const ImageReader *> readers = {
        &rawReader(), // before TIFF's: it leaves ordinary TIFF files to it
        &tiffReader(),
        &jpegReader(),
        &pngReader(),
        &pnmReader(),
        &postScriptReader(),
        &qtReader(), // last: it takes whatever Qt's plugins recognise
    };
    // clang-format on
    return readers;
}

namespace {

DecodeResult failed(const DecodeError &error) { return {nullptr, error.reason, {}, error.kind}; }

// The first bytes, wherever the source is.
size_t sniffHead(ImageSource &source, uint8_t (&head)[kSniffBytes])
{
    if (!source.seekable())
        return 0;
    const ssize_t got = source.readAt(0, head, sizeof head);
    return got > 0 ? size_t(got) : 0;
}

// What the file carries beside the pixels, read from `bytes` (the file, or
// for a file whose rows were read from it, the file without them).
void addMetadata(DecodeResult &decoded, const ImageBytes &bytes)
{
    const bool stated = decoded.metadata.xDpi > 0;
    readImageMetadata(bytes.data, bytes.size, decoded.metadata);
    BitmapImageRep *bitmap = decoded.rep->asBitmap();
    // CMYK is read as RGB: a CMYK profile no longer describes the numbers,
    // which are then taken as sRGB, as without a profile.
    QByteArray &icc = decoded.metadata.icc;
    if (bitmap && icc.size() >= 20 && icc.mid(16, 4) == "CMYK" && bitmap->colorSpaceName() != ColorSpace::DeviceCMYK) {
        icc.clear();
        decoded.metadata.notes << QStringLiteral("CMYK colour profile dropped: the picture is read as RGB");
    }
    // A resolution stated in EXIF only gives the size in points; one so
    // small that the size would not fit a float is dropped.
    if (!stated && decoded.metadata.xDpi > 0 && bitmap) {
        const double width = bitmap->pixelsWide() * 72.0 / decoded.metadata.xDpi;
        const double height = bitmap->pixelsHigh() * 72.0 / decoded.metadata.yDpi;
        if (width <= std::numeric_limits<float>::max() && height <= std::numeric_limits<float>::max()) {
            bitmap->setSize({float(width), float(height)});
        } else {
            decoded.metadata.xDpi = 0;
            decoded.metadata.yDpi = 0;
        }
    }
}

// The finishing step every reader's picture takes.
DecodeResult finish(Decoded decoded)
{
    if (!decoded.rep)
        return failed(decoded.error ? decoded.error : DecodeError::unreadable());
    if (BitmapImageRep *bitmap = decoded.rep->asBitmap()) {
        if (decoded.mayBeGrey && allPixelsGrey(*bitmap)) {
            std::unique_ptr<BitmapImageRep> owned(static_cast<BitmapImageRep *>(decoded.rep.release()));
            decoded.rep = greyInPlace(std::move(owned));
            bitmap = decoded.rep->asBitmap();
        }
        if (decoded.sizeFromResolution) {
            // 72 dots per inch unless the file says otherwise.
            const StatedResolution resolution = decoded.resolution.value_or(StatedResolution{72.0, 72.0});
            if (decoded.resolution) {
                decoded.metadata.xDpi = resolution.x;
                decoded.metadata.yDpi = resolution.y;
            }
            bitmap->setSize(
                {float(bitmap->pixelsWide() * 72.0 / resolution.x), float(bitmap->pixelsHigh() * 72.0 / resolution.y)});
        }
    }
    DecodeResult result{std::move(decoded.rep), {}, std::move(decoded.metadata)};
    if (decoded.metadataFrom.data)
        addMetadata(result, decoded.metadataFrom);
    return result;
}

} // namespace

namespace {

// The readers from `first` on, as probeSource asks them.
ReaderProbe probeFrom(ImageSource &source, ProbeDepth depth, std::vector<const ImageReader *>::const_iterator first)
{
    uint8_t head[kSniffBytes] = {};
    const size_t size = sniffHead(source, head);
    for (auto reader = first; reader != imageReaders().end(); ++reader) {
        if (!(*reader)->sniff(head, size))
            continue;
        ImageProbe probe = (*reader)->probe(source, depth);
        // A JPEG libjpeg does not read, say: Qt's reader may.
        if (probe.error.kind != DecodeErrorKind::NotThisFormat)
            return {*reader, std::move(probe)};
    }
    return {nullptr, ImageProbe::failure(DecodeError::of(DecodeText::UnknownFormat))};
}

DecodeResult decodeProbed(const ReaderProbe &found, ImageSource &source)
{
    if (found.probe.error)
        return failed(found.probe.error);
    if (const DecodeError refusal = admitImage(found.probe))
        return failed(refusal);
    return finish(found.reader->decode(source, found.probe));
}

} // namespace

ReaderProbe probeSource(ImageSource &source, ProbeDepth depth)
{
    return probeFrom(source, depth, imageReaders().begin());
}

DecodeError admitImage(const ImageProbe &probe)
{
    if (exceedsPixelLimit(probe.width, probe.height))
        return probe.fileFault ? probe.fileFault : DecodeError::tooLarge(probe.width, probe.height);
    if (probe.headerFault)
        return probe.headerFault;
    QString refusal;
    // checkImageMemory counts the 3 bytes of an opaque 8-bit pixel itself;
    // a deep or alpha picture's compact bitmap takes more.
    const qint64 beyondOpaqueEightBit = probe.compactBytesPerPixel() - 3;
    if (!checkImageMemory(probe.width, probe.height, probe.bufferBytesPerPixel + beyondOpaqueEightBit, &refusal))
        return DecodeError::make(DecodeErrorKind::TooLarge, refusal);
    return probe.fileFault;
}

qint64 decodingBytes(const ImageProbe &probe)
{
    if (!probe.sized())
        return 0;
    return probe.width * probe.height * (probe.compactBytesPerPixel() + probe.bufferBytesPerPixel);
}

DecodeResult decodeImageWith(const ImageReader &reader, ImageSource &source)
{
    ReaderProbe found{&reader, reader.probe(source, ProbeDepth::Decoding)};
    if (found.probe.error.kind == DecodeErrorKind::NotThisFormat) {
        // What the reader leaves to others goes to the readers after it.
        const auto &readers = imageReaders();
        const auto at = std::find(readers.begin(), readers.end(), &reader);
        if (at != readers.end())
            found = probeFrom(source, ProbeDepth::Decoding, at + 1);
    }
    return decodeProbed(found, source);
}

DecodeResult decodeImage(ImageSource &source)
{
    return decodeProbed(probeSource(source, ProbeDepth::Decoding), source);
}

ImageProbe probeFile(const QString &path)
{
    DecodeError error;
    ImageSource source = ImageSource::openFile(path, &error);
    if (!source.isOpen())
        return ImageProbe::failure(error);
    return probeSource(source, ProbeDepth::Header).probe;
}
