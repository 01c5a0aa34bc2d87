/*
 * Builds error values made of a kind, for the program to act on, and a sentence for the user.
 * Failures listed in DecodeText go through DecodeError::of, which takes kind and English source
 * from one table, translates the source and then fills in the arguments. Failures that carry sizes
 * or byte counts have functions of their own, which format the numbers themselves. Translated
 * sentences share one context, and their placeholders are filled only after translation, because
 * the unfilled source is the key by which a translation is found.
 */
#include "DecodeError.h"

#include "ImageRep.h"

#include <QCoreApplication>

#include <cstring>

namespace {

// The context here must equal the one in each QT_TRANSLATE_NOOP below. That macro only marks a
// literal for extraction and yields it unchanged; the lookup happens here at run time, and a
// source without a translation comes back in English.
QString text(const char *source) { return QCoreApplication::translate("DecodeError", source); }

// A table entry before translation. The source points to a string literal, so entries can be
// returned by value without owning any text.
struct Sentence {
    DecodeErrorKind kind;
    const char *source;
};

// Pairs each DecodeText value with its kind and untranslated source. The numbered placeholders set
// how many arguments of() must be given, and in which order. The switch has no default, so a
// compiler that checks enum switches can point out an enumerator added without a sentence.
Sentence sentence(DecodeText which)
{
    switch (which) {
    // The kind NotThisFormat is given only by this entry and the next; the others report a file
    // that was recognised or a step that failed.
    case DecodeText::UnknownFormat:
        return {DecodeErrorKind::NotThisFormat, QT_TRANSLATE_NOOP("DecodeError", "unknown image format")};
    case DecodeText::RawNotThisFormat:
        return {DecodeErrorKind::NotThisFormat, QT_TRANSLATE_NOOP("DecodeError", "not a camera raw")};
    case DecodeText::RawDamaged:
        return {DecodeErrorKind::Damaged, QT_TRANSLATE_NOOP("DecodeError", "damaged camera raw: %1")};
    case DecodeText::RawDamagedData:
        // The byte position arrives as text, like every argument of of(), so the caller turns the
        // number into a string first.
        return {DecodeErrorKind::Damaged, QT_TRANSLATE_NOOP("DecodeError", "damaged camera raw: corrupt data near byte %1")};
    case DecodeText::RawTruncated:
        // Spelled out here because truncated() puts its format name in capitals and would print
        // "CAMERA RAW".
        return {DecodeErrorKind::Truncated,
                QT_TRANSLATE_NOOP("DecodeError", "truncated camera raw data: the file ends before the picture does")};
    case DecodeText::RawTooLarge:
        return {DecodeErrorKind::TooLarge, QT_TRANSLATE_NOOP("DecodeError", "camera raw too large: %1")};
    case DecodeText::RawUnsupported:
        return {DecodeErrorKind::Unsupported, QT_TRANSLATE_NOOP("DecodeError", "unsupported camera raw: %1")};
    case DecodeText::RawNoSize:
        return {DecodeErrorKind::Damaged, QT_TRANSLATE_NOOP("DecodeError", "damaged camera raw: no size")};
    case DecodeText::RawUnexpectedPicture:
        return {DecodeErrorKind::Damaged,
                QT_TRANSLATE_NOOP("DecodeError", "damaged camera raw: LibRaw developed an unexpected picture")};
    case DecodeText::PNMSizeOutOfRange:
        return {DecodeErrorKind::Damaged,
                QT_TRANSLATE_NOOP("DecodeError", "damaged %1 header: the size is out of range")};
    case DecodeText::PNMNoSize:
        return {DecodeErrorKind::Damaged, QT_TRANSLATE_NOOP("DecodeError", "damaged %1 header: no size")};
    case DecodeText::PNMZeroSize:
        return {DecodeErrorKind::Damaged, QT_TRANSLATE_NOOP("DecodeError", "damaged %1 header: the size is zero")};
    case DecodeText::PNMNoMaximum:
        return {DecodeErrorKind::Damaged, QT_TRANSLATE_NOOP("DecodeError", "damaged %1 header: no maximum value")};
    // Takes two arguments: the first completes "damaged %1 header", the second is the offending
    // value. Swapping them still yields a sentence, but a wrong one.
    case DecodeText::PNMMaximumOutOfRange:
        return {
            DecodeErrorKind::Damaged,
            QT_TRANSLATE_NOOP("DecodeError", "damaged %1 header: the maximum value %2 is out of range (1 to 65535)")};
    case DecodeText::PNMNoSpaceAfterHeader:
        return {DecodeErrorKind::Damaged,
                QT_TRANSLATE_NOOP("DecodeError", "damaged %1 header: no space after the header")};
    // PBM is written into the sentence, so this entry takes no argument, unlike its PNM
    // neighbours; only the bitmap member of that family has pixels limited to 0 and 1.
    case DecodeText::PBMPixelNotABit:
        return {DecodeErrorKind::Damaged,
                QT_TRANSLATE_NOOP("DecodeError", "damaged PBM data: a pixel is neither 0 nor 1")};
    case DecodeText::PNMSampleNotANumber:
        return {DecodeErrorKind::Damaged,
                QT_TRANSLATE_NOOP("DecodeError", "damaged %1 data: a sample is not a number")};
    case DecodeText::PNMSampleAboveMaximum:
        return {DecodeErrorKind::Damaged,
                QT_TRANSLATE_NOOP("DecodeError", "damaged %1 data: a sample is above the maximum value")};
    // Running out of memory is reported as TooLarge throughout this file, not as damage: the same
    // file may well decode where more memory is available.
    case DecodeText::PNGNoMemory:
        return {DecodeErrorKind::TooLarge, QT_TRANSLATE_NOOP("DecodeError", "not enough memory to read the PNG data")};
    case DecodeText::PNGUnsupportedLayout:
        return {DecodeErrorKind::Unsupported, QT_TRANSLATE_NOOP("DecodeError", "unsupported PNG layout")};
    case DecodeText::PNGDamaged:
        return {DecodeErrorKind::Damaged, QT_TRANSLATE_NOOP("DecodeError", "damaged PNG data: %1")};
    // This sentence and the three after it do not name PNG, unlike PNGDamaged above; the format
    // shows only if the caller supplies it.
    case DecodeText::PNGCRCError:
        return {DecodeErrorKind::Damaged, QT_TRANSLATE_NOOP("DecodeError", "CRC error in the %1 chunk")};
    case DecodeText::PNGChunkLengthOutOfRange:
        return {DecodeErrorKind::Damaged, QT_TRANSLATE_NOOP("DecodeError", "the %1 chunk's length is out of range")};
    case DecodeText::PNGImageDataEndsEarly:
        return {DecodeErrorKind::Damaged, QT_TRANSLATE_NOOP("DecodeError", "the image data ends early")};
    case DecodeText::PNGImageDataDoesNotInflate:
        return {DecodeErrorKind::Damaged, QT_TRANSLATE_NOOP("DecodeError", "the image data does not inflate")};
    case DecodeText::NoMemoryToConvert:
        return {DecodeErrorKind::TooLarge, QT_TRANSLATE_NOOP("DecodeError", "not enough memory to convert the image")};
    case DecodeText::NoMemoryForTheImage:
        return {DecodeErrorKind::TooLarge, QT_TRANSLATE_NOOP("DecodeError", "not enough memory for the image")};
    case DecodeText::TIFFTruncated:
        return {DecodeErrorKind::Truncated, QT_TRANSLATE_NOOP("DecodeError", "the TIFF file is truncated")};
    case DecodeText::TIFFDamaged:
        return {DecodeErrorKind::Damaged, QT_TRANSLATE_NOOP("DecodeError", "damaged TIFF file")};
    case DecodeText::TIFFNoSize:
        return {DecodeErrorKind::Damaged, QT_TRANSLATE_NOOP("DecodeError", "damaged TIFF file: no image size")};
    case DecodeText::TIFFNoPixels:
        return {DecodeErrorKind::Damaged, QT_TRANSLATE_NOOP("DecodeError", "the TIFF image has no pixels")};
    case DecodeText::TIFFNoColourInterpretation:
        return {DecodeErrorKind::Damaged,
                QT_TRANSLATE_NOOP("DecodeError", "damaged TIFF file: no colour interpretation")};
    case DecodeText::TIFFUnsupportedColours:
        return {DecodeErrorKind::Unsupported,
                QT_TRANSLATE_NOOP("DecodeError", "unsupported TIFF colour interpretation: %1")};
    // The first argument is the bit depth and the second the sample format, both as text.
    case DecodeText::TIFFUnsupportedSamples:
        return {DecodeErrorKind::Unsupported,
                QT_TRANSLATE_NOOP("DecodeError", "unsupported TIFF samples: %1 bits, format %2")};
    case DecodeText::TIFFSamplesPerPixel:
        return {DecodeErrorKind::Damaged, QT_TRANSLATE_NOOP("DecodeError", "damaged TIFF file: %1 samples per pixel")};
    case DecodeText::TIFFRowsTooLarge:
        return {DecodeErrorKind::TooLarge, QT_TRANSLATE_NOOP("DecodeError", "image too large: rows of %1 bytes")};
    // One sentence covers both causes, and the kind is Damaged; TIFFTruncated is the entry that
    // reports the kind Truncated.
    case DecodeText::TIFFDamagedData:
        return {DecodeErrorKind::Damaged, QT_TRANSLATE_NOOP("DecodeError", "damaged or truncated TIFF data")};
    // Counts as IO, like fileShrank(): the contents changed under the reader.
    case DecodeText::TIFFDirectoryChanged:
        return {DecodeErrorKind::IO,
                QT_TRANSLATE_NOOP("DecodeError", "damaged TIFF file: the directory changed while it was read")};
    case DecodeText::TIFFNoColourMap:
        return {DecodeErrorKind::Damaged, QT_TRANSLATE_NOOP("DecodeError", "palette image without a colour map")};
    case DecodeText::TIFFUnsupportedLayout:
        return {DecodeErrorKind::Unsupported, QT_TRANSLATE_NOOP("DecodeError", "unsupported TIFF layout: %1")};
    case DecodeText::DOSEPSTruncated:
        return {DecodeErrorKind::Truncated, QT_TRANSLATE_NOOP("DecodeError", "the DOS EPS header is truncated")};
    case DecodeText::DOSEPSOutsideFile:
        return {DecodeErrorKind::Damaged,
                QT_TRANSLATE_NOOP("DecodeError", "the DOS EPS header points outside the file")};
    case DecodeText::DOSEPSNoPostScript:
        return {DecodeErrorKind::Damaged, QT_TRANSLATE_NOOP("DecodeError", "the DOS EPS file holds no PostScript")};
    case DecodeText::PostScriptNoBoundingBox:
        return {DecodeErrorKind::Damaged,
                QT_TRANSLATE_NOOP("DecodeError", "the PostScript has no bounding box and draws nothing")};
    case DecodeText::PostScriptEmptyBoundingBox:
        return {DecodeErrorKind::Damaged, QT_TRANSLATE_NOOP("DecodeError", "the PostScript's bounding box is empty")};
    case DecodeText::GhostscriptMissing:
        return {DecodeErrorKind::Unsupported, QT_TRANSLATE_NOOP("DecodeError", "Ghostscript (gs) is not installed")};
    // Trouble in running Ghostscript (holding its input, starting it, waiting for it, the time
    // limit) is IO, since it says nothing about the picture. A crash, a failing exit code, a
    // message or a missing picture counts as Damaged.
    case DecodeText::GhostscriptCannotHold:
        return {DecodeErrorKind::IO,
                QT_TRANSLATE_NOOP("DecodeError", "cannot hold the PostScript for Ghostscript: %1")};
    case DecodeText::GhostscriptCannotStart:
        return {DecodeErrorKind::IO, QT_TRANSLATE_NOOP("DecodeError", "Ghostscript cannot be started: %1")};
    case DecodeText::GhostscriptTimedOut:
        return {DecodeErrorKind::IO, QT_TRANSLATE_NOOP("DecodeError", "Ghostscript took longer than %1 seconds")};
    case DecodeText::GhostscriptCannotWait:
        return {DecodeErrorKind::IO, QT_TRANSLATE_NOOP("DecodeError", "cannot wait for Ghostscript: %1")};
    case DecodeText::GhostscriptCrashed:
        return {DecodeErrorKind::Damaged, QT_TRANSLATE_NOOP("DecodeError", "Ghostscript crashed")};
    case DecodeText::GhostscriptFailed:
        return {DecodeErrorKind::Damaged, QT_TRANSLATE_NOOP("DecodeError", "Ghostscript failed with exit code %1")};
    case DecodeText::GhostscriptSaid:
        return {DecodeErrorKind::Damaged, QT_TRANSLATE_NOOP("DecodeError", "Ghostscript: %1")};
    case DecodeText::GhostscriptUnreadablePicture:
        return {DecodeErrorKind::Damaged,
                QT_TRANSLATE_NOOP("DecodeError", "Ghostscript produced an unreadable picture")};
    case DecodeText::GhostscriptNoPicture:
        return {DecodeErrorKind::Damaged, QT_TRANSLATE_NOOP("DecodeError", "Ghostscript produced no picture")};
    // Three arguments in this order: the memory limit as finished text with its unit, then the
    // page's width and height in points.
    case DecodeText::GhostscriptOutOfPageMemory:
        return {DecodeErrorKind::TooLarge,
                QT_TRANSLATE_NOOP("DecodeError",
                                  "Ghostscript ran out of the %1 of memory allowed for a page of %2 x %3 points")};
    case DecodeText::GhostscriptOutOfMeasuringMemory:
        return {DecodeErrorKind::TooLarge,
                QT_TRANSLATE_NOOP("DecodeError",
                                  "Ghostscript ran out of the %1 of memory allowed for measuring the picture's box")};
    }
    // Reached only by a value outside the enumerators. Kind and text are the same as those of
    // unreadable(), so the two look alike to the user.
    return {DecodeErrorKind::Damaged, QT_TRANSLATE_NOOP("DecodeError", "the image cannot be read")};
}

// Bytes as "2.5 GB" or "300.0 MB" (units of 1024).
QString memoryText(double bytes)
{
    // Takes a double, so an estimate beyond the integer range can still be shown. The switch to GB
    // comes at exactly 1024 MB: 2684354560 bytes are 2560 MB and print as "2.5 GB", while
    // 314572800 bytes print as "300.0 MB".
    const double megabytes = bytes / (1024.0 * 1024.0);
    if (megabytes >= 1024.0)
        return QStringLiteral("%1 GB").arg(megabytes / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(megabytes, 0, 'f', 1);
}

} // namespace

DecodeError DecodeError::of(DecodeText which, const QStringList &arguments)
{
    const Sentence chosen = sentence(which);
    // Translated while the placeholders are still in it; a sentence with its arguments already
    // filled in would match no catalogue entry.
    QString reason = text(chosen.source);
    // Each arg() call replaces the lowest-numbered placeholder left, so the list must follow the
    // numbering: the first argument goes to %1, the next to %2. With too few arguments a
    // placeholder stays visible in the message. Arguments pass through outsideText first; the
    // table's own sentences do not.
    for (const QString &argument : arguments)
        reason = reason.arg(outsideText(argument));
    return {chosen.kind, reason};
}

DecodeError DecodeError::truncated(const QByteArray &format)
{
    // The format name is put in capitals, so "png" reads "truncated PNG data"; it is taken as
    // Latin-1 and is not translated.
    return {DecodeErrorKind::Truncated,
            text(QT_TRANSLATE_NOOP("DecodeError", "truncated %1 data: the file ends before the picture does"))
                .arg(QString::fromLatin1(format.toUpper()))};
}

DecodeError DecodeError::tooLarge(qint64 width, qint64 height)
{
    // The limit is read from maximumImagePixels() when the error is made, and counts pixels in
    // all, not the length of a side.
    return {DecodeErrorKind::TooLarge,
            text(QT_TRANSLATE_NOOP("DecodeError", "image too large: %1 x %2 pixels (limit %3)"))
                .arg(width)
                .arg(height)
                .arg(maximumImagePixels())};
}

DecodeError DecodeError::tooLargePage(double width, double height)
{
    // Repeats the sentence of tooLarge() word for word, so one translation serves both. The sizes
    // are doubles here; format 'f' with no decimals prints 2500000 in full, where the default
    // format would give 2.5e+06.
    return {DecodeErrorKind::TooLarge,
            text(QT_TRANSLATE_NOOP("DecodeError", "image too large: %1 x %2 pixels (limit %3)"))
                .arg(width, 0, 'f', 0)
                .arg(height, 0, 'f', 0)
                .arg(maximumImagePixels())};
}

DecodeError DecodeError::overBudget(double neededBytes, qint64 width, qint64 height, double allowedBytes)
{
    // The calls must keep the order of %1 to %4: memory needed, width, height, memory allowed. The
    // text from memoryText holds no percent sign, so a later number cannot land inside an earlier
    // one.
    return {
        DecodeErrorKind::TooLarge,
        text(QT_TRANSLATE_NOOP("DecodeError",
                               "needs %1 of memory for a %2 x %3 image, more than the %4 allowed (MaxImageMemoryMB)"))
            .arg(memoryText(neededBytes))
            .arg(width)
            .arg(height)
            .arg(memoryText(allowedBytes))};
}

DecodeError DecodeError::outOfMemory(qint64 width, qint64 height)
{
    // Shares its wording with outOfMemoryMessage, which serves callers that need the sentence
    // without a kind; a change there changes this error too.
    return {DecodeErrorKind::TooLarge, outOfMemoryMessage(width, height)};
}

QString outOfMemoryMessage(qint64 width, qint64 height)
{
    return text(QT_TRANSLATE_NOOP("DecodeError", "not enough memory for a %1 x %2 image")).arg(width).arg(height);
}

DecodeError DecodeError::outOfMemoryForFile(quint64 bytes)
{
    return {DecodeErrorKind::TooLarge,
            text(QT_TRANSLATE_NOOP("DecodeError", "not enough memory to read the file (%1 bytes)")).arg(bytes)};
}

DecodeError DecodeError::fileShrank()
{
    return {DecodeErrorKind::IO, text(QT_TRANSLATE_NOOP("DecodeError", "the file got shorter while it was read"))};
}

DecodeError DecodeError::io(int errorNumber)
{
    // The sentence comes from the system in the locale's encoding, hence fromLocal8Bit and no
    // lookup through text(). It is copied into a QString at once, because strerror may reuse its
    // buffer. The caller passes the error number, and should save errno before another call can
    // overwrite it.
    return {DecodeErrorKind::IO, QString::fromLocal8Bit(strerror(errorNumber))};
}

DecodeError DecodeError::emptyFile()
{
    // An empty file is IO rather than Truncated or Damaged: there are no bytes from which to judge
    // a format.
    return {DecodeErrorKind::IO, text(QT_TRANSLATE_NOOP("DecodeError", "the file is empty"))};
}

DecodeError DecodeError::isFolder()
{
    // The sentence has no subject, here and in notRegularFile(), so it reads properly only after a
    // file name.
    return {DecodeErrorKind::IO, text(QT_TRANSLATE_NOOP("DecodeError", "is a folder, not a file"))};
}

DecodeError DecodeError::notRegularFile()
{
    return {DecodeErrorKind::IO, text(QT_TRANSLATE_NOOP("DecodeError", "is not a regular file"))};
}

DecodeError DecodeError::unreadable()
{
    return {DecodeErrorKind::Damaged, text(QT_TRANSLATE_NOOP("DecodeError", "the image cannot be read"))};
}
