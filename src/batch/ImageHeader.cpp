/*
 * Picks a reader by the file's first bytes and takes from the header the width, the height and the
 * bytes a pixel needs. TIFF, JPEG and PNG are parsed by hand, the rest goes to QImageReader. The
 * first bytes are only peeked at, so each reader begins at position 0. Results gather in a local
 * HeaderSize and reach the caller on success alone, since a reader may fill one field and then
 * fail.
 */
#include "ImageHeader.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <algorithm>

namespace {

// Most significant byte first: 01 2C gives 1 * 256 + 44 = 300. The result holds at most 4 bytes.
quint32 bigEndian(const uchar *p, int bytes)
{
    quint32 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | p[i];
    return value;
}

// Picks bytes from the most significant down, whichever end that is: 2C 01 in a little-endian file
// and 01 2C in a big-endian one both give 300.
quint32 tiffNumber(const uchar *p, int bytes, bool big)
{
    quint32 value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= quint32(p[big ? i : bytes - 1 - i]) << (8 * (bytes - 1 - i));
    return value;
}

// The first image of a classic TIFF file: width, length, samples per pixel
// and bits per sample, read from its first directory without libtiff (whose
// messages would reach standard error).
bool tiffHeaderSize(QFile &file, HeaderSize *size)
{
    const QByteArray head = file.read(8);
    if (head.size() < 8)
        return false;
    const bool big = head.startsWith("MM");
    const auto *h = reinterpret_cast<const uchar *>(head.constData());
    // 42 marks a classic TIFF. The "MM" test in headerSize does not cover it, so it is checked
    // here; the next four bytes are the offset of the first directory.
    if (tiffNumber(h + 2, 2, big) != 42 || !file.seek(tiffNumber(h + 4, 4, big)))
        return false;
    const QByteArray countBytes = file.read(2);
    if (countBytes.size() < 2)
        return false;
    const quint32 count = tiffNumber(reinterpret_cast<const uchar *>(countBytes.constData()), 2, big);
    // The count has 16 bits, so at most 65535 * 12 = 786420 bytes are read, even from a damaged
    // file.
    const QByteArray entries = file.read(qint64(count) * 12);
    if (entries.size() < qint64(count) * 12)
        return false;
    // These values stand when the file has no such entries; -1 means that no list of depths was
    // met.
    qint64 samples = 1, bits = 1, bitsListAt = -1;
    for (quint32 i = 0; i < count; ++i) {
        const auto *e = reinterpret_cast<const uchar *>(entries.constData()) + i * 12;
        const quint32 tag = tiffNumber(e, 2, big);
        // A SHORT fills the first two of the four value bytes: in a big-endian file 300 is 01 2C
        // 00 00, which read as four bytes would be 19660800.
        const quint32 type = tiffNumber(e + 2, 2, big);
        // SHORT or LONG values, in the entry. Bits per sample for three or
        // more samples are a list elsewhere: its first value is read below.
        const quint32 value = type == 3 ? tiffNumber(e + 8, 2, big) : tiffNumber(e + 8, 4, big);
        // Two SHORTs still fit in the entry; only with more does the value field hold an offset.
        const quint32 valueCount = tiffNumber(e + 4, 4, big);
        if (tag == 256)
            size->width = value;
        else if (tag == 257)
            size->height = value;
        else if (tag == 277)
            samples = value;
        else if (tag == 258 && type == 3 && valueCount > 2)
            bitsListAt = tiffNumber(e + 8, 4, big);
        else if (tag == 258)
            bits = value;
    }
    if (bitsListAt >= 0) {
        QByteArray first;
        if (file.seek(bitsListAt))
            first = file.read(2);
        // A list that is not there: the larger of the usual depths.
        bits = first.size() == 2 ? tiffNumber(reinterpret_cast<const uchar *>(first.constData()), 2, big) : 16;
    }
    // Rounded up to whole bytes: 3 samples of 8 bits give 31 / 8 = 3, one sample of 1 bit gives 8
    // / 8 = 1.
    size->bytesPerPixel = std::max<qint64>(1, (samples * bits + 7) / 8);
    return size->width > 0 && size->height > 0;
}

// A JPEG file's frame header: the markers up to the first SOFn.
bool jpegHeaderSize(QFile &file, HeaderSize *size)
{
    // Steps over the two-byte start marker, which has no length field.
    if (!file.seek(2))
        return false;
    for (;;) {
        const QByteArray marker = file.read(4);
        if (marker.size() < 4 || uchar(marker[0]) != 0xFF)
            return false;
        const auto *m = reinterpret_cast<const uchar *>(marker.constData());
        const uchar code = m[1];
        const quint32 length = bigEndian(m + 2, 2);
        // C4, C8 and CC lie in the range of frame markers but do not start a frame.
        if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) {
            const QByteArray frame = file.read(6);
            if (frame.size() < 6)
                return false;
            // Byte 0 is the sample precision; height comes before width.
            const auto *f = reinterpret_cast<const uchar *>(frame.constData());
            size->height = bigEndian(f + 1, 2);
            size->width = bigEndian(f + 3, 2);
            size->bytesPerPixel = 4;
            return size->width > 0 && size->height > 0;
        }
        // The length counts its own two bytes, already read: a segment of length 16 has 14 left to
        // skip. Less than 2 is therefore malformed.
        if (length < 2 || !file.seek(file.pos() + length - 2))
            return false;
    }
}

bool headerSize(QFile &file, HeaderSize *size)
{
    const QByteArray head = file.peek(24);
    const auto *h = reinterpret_cast<const uchar *>(head.constData());
    if (head.startsWith("II*") || head.startsWith("MM"))
        return tiffHeaderSize(file, size);
    if (head.startsWith("\xFF\xD8"))
        return jpegHeaderSize(file, size);
    if (head.startsWith("\x89PNG\r\n\x1A\n")) {
        if (head.size() < 24)
            return false;
        // The signature takes 8 bytes and the IHDR chunk's length and type 8 more, so width starts
        // at 16 and height at 20.
        size->width = bigEndian(h + 16, 4);
        size->height = bigEndian(h + 20, 4);
        size->bytesPerPixel = 8; // 16-bit samples are held as such
        return size->width > 0 && size->height > 0;
    }
    QImageReader reader(&file);
    // A file with a misleading suffix is still recognised.
    reader.setDecideFormatFromContent(true);
    const QSize given = reader.size();
    if (!given.isValid() || given.isEmpty())
        return false;
    size->width = given.width();
    size->height = given.height();
    size->bytesPerPixel = std::max<qint64>(4, QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel() / 8);
    return true;
}

} // namespace

bool readHeaderSize(const QString &path, HeaderSize *size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    HeaderSize read;
    if (!headerSize(file, &read))
        return false;
    *size = read;
    return true;
}
