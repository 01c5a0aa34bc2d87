#pragma once
// Why a file gave no picture: a kind the program can act on (another reader
// may take a file that is not this format; a file too large is not
// damaged) beside the one-line reason shown to the user. Every sentence the
// readers share is built here, through the "DecodeError" translation
// context, so that a translation can reach them; without one they read as
// they always have.

#include "OutsideText.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

enum class DecodeErrorKind {
    None,
    NotThisFormat, // the bytes are not this reader's; the next may take them
    Damaged,       // the file contradicts itself or its data does not decode
    Truncated,     // the file ends before the picture does
    TooLarge,      // past the pixel limit or the memory budget, or no memory
    Unsupported,   // a variant of the format this program does not read
    IO,            // the file could not be read (or changed while it was)
};

// The readers' own sentences, each written once (DecodeError.cpp) with its
// kind; %1, %2 are filled in order by DecodeError::of.
enum class DecodeText {
    UnknownFormat,
    // Camera raws (LibRaw)
    RawNotThisFormat,
    RawDamaged,
    RawDamagedData,
    RawTruncated,
    RawTooLarge,
    RawUnsupported,
    RawNoSize,
    RawUnexpectedPicture,
    // Netpbm
    PNMSizeOutOfRange,
    PNMNoSize,
    PNMZeroSize,
    PNMNoMaximum,
    PNMMaximumOutOfRange,
    PNMNoSpaceAfterHeader,
    PBMPixelNotABit,
    PNMSampleNotANumber,
    PNMSampleAboveMaximum,
    // PNG (libpng, and the checks made before Qt reads one)
    PNGNoMemory,
    PNGUnsupportedLayout,
    PNGDamaged,
    PNGCRCError,
    PNGChunkLengthOutOfRange,
    PNGImageDataEndsEarly,
    PNGImageDataDoesNotInflate,
    // Qt's readers and TIFF's
    NoMemoryToConvert,
    NoMemoryForTheImage,
    // TIFF
    TIFFTruncated,
    TIFFDamaged,
    TIFFNoSize,
    TIFFNoPixels,
    TIFFNoColourInterpretation,
    TIFFUnsupportedColours,
    TIFFUnsupportedSamples,
    TIFFSamplesPerPixel,
    TIFFRowsTooLarge,
    TIFFDamagedData,
    TIFFDirectoryChanged,
    TIFFNoColourMap,
    TIFFUnsupportedLayout,
    // PostScript and Ghostscript
    DOSEPSTruncated,
    DOSEPSOutsideFile,
    DOSEPSNoPostScript,
    PostScriptNoBoundingBox,
    PostScriptEmptyBoundingBox,
    GhostscriptMissing,
    GhostscriptCannotHold,
    GhostscriptCannotStart,
    GhostscriptTimedOut,
    GhostscriptCannotWait,
    GhostscriptCrashed,
    GhostscriptFailed,
    GhostscriptSaid,
    GhostscriptUnreadablePicture,
    GhostscriptNoPicture,
    GhostscriptOutOfPageMemory,
    GhostscriptOutOfMeasuringMemory,
};

struct DecodeError {
    DecodeErrorKind kind = DecodeErrorKind::None;
    QString reason; // one line, naming what is wrong, never the file

    explicit operator bool() const { return kind != DecodeErrorKind::None; }

    // A reason given whole, often a library's: escaped and cut as outside
    // text (OutsideText.h).
    static DecodeError make(DecodeErrorKind kind, const QString &reason) { return {kind, outsideText(reason)}; }
    static DecodeError damaged(const QString &reason) { return make(DecodeErrorKind::Damaged, reason); }
    static DecodeError unsupported(const QString &reason) { return make(DecodeErrorKind::Unsupported, reason); }
    static DecodeError notThisFormat(const QString &reason) { return make(DecodeErrorKind::NotThisFormat, reason); }

    // One of the readers' sentences, with its arguments (each escaped and
    // cut as outside text).
    static DecodeError of(DecodeText text, const QStringList &arguments = {});

    // "truncated PNG data: the file ends before the picture does".
    static DecodeError truncated(const QByteArray &format);
    // "image too large: W x H pixels (limit N)", the pixel limit's refusal;
    // the page form takes a rendered page's size, in whole pixels.
    static DecodeError tooLarge(qint64 width, qint64 height);
    static DecodeError tooLargePage(double width, double height);
    // "needs 2.5 GB of memory for a W x H image, more than the 1.0 GB
    // allowed (MaxImageMemoryMB)", the memory budget's refusal.
    static DecodeError overBudget(double neededBytes, qint64 width, qint64 height, double allowedBytes);
    // "not enough memory for a W x H image": the pixel buffer could not be had.
    static DecodeError outOfMemory(qint64 width, qint64 height);
    // "not enough memory to read the file (N bytes)".
    static DecodeError outOfMemoryForFile(quint64 bytes);
    // A file that was shorter when read than when it was opened.
    static DecodeError fileShrank();
    // The system's text for errno.
    static DecodeError io(int errorNumber);
    // What a file name gives that holds no file to read.
    static DecodeError emptyFile();
    static DecodeError isFolder();
    static DecodeError notRegularFile();
    // "the image cannot be read", when a library fails without a reason.
    static DecodeError unreadable();
};

// The refusal texts above, for code outside the readers that refuses an
// image for the same reasons (the compact bitmap's allocation).
QString outOfMemoryMessage(qint64 width, qint64 height);
