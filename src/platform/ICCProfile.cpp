/*
 * Checks an ICC profile's structure and extracts its readable description. The two public
 * functions work independently: the check measures against the length stated in the header and
 * finishes by opening the profile with Little CMS, while the description is parsed by hand and
 * bounded by the byte count alone, so it can be asked for without checking first. Numbers in the
 * profile are big-endian.
 */
#include "ICCProfile.h"

#include "ByteOrder.h"

#include <lcms2.h>

#include <cstring>

namespace {

// What is wrong with an ICC profile as Little CMS and its own header see
// it; empty when nothing is. Its length is the one its header states, which
// the bytes must hold, and the header and every tag lie within it.
QString profileDamage(const QByteArray &icc)
{
    const auto *p = reinterpret_cast<const uint8_t *>(icc.constData());
    const uint64_t bytes = uint64_t(icc.size());
    // 132 is the 128-byte header plus the four-byte tag count read at offset 128.
    if (bytes < 132)
        return QStringLiteral("%1 bytes, shorter than its header").arg(bytes);
    const uint64_t length = loadBigEndian32(p);
    if (length < 132 || length > bytes)
        return QStringLiteral("its size field says %1 bytes of %2").arg(length).arg(bytes);
    const uint64_t count = loadBigEndian32(p + 128);
    // Each tag entry takes 12 bytes. The 64-bit arithmetic keeps a huge count or offset from
    // wrapping round and passing the test.
    if (132 + count * 12 > length)
        return QStringLiteral("its tag table of %1 entries runs past its end").arg(count);
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t *entry = p + 132 + i * 12;
        const uint64_t offset = loadBigEndian32(entry + 4);
        const uint64_t size = loadBigEndian32(entry + 8);
        if (offset + size > length)
            return QStringLiteral("its tag %1 runs past its end").arg(i + 1);
    }
    cmsContext context = cmsCreateContext(nullptr, nullptr);
    // Only the stated length is handed over, so bytes after the profile's end are ignored.
    cmsHPROFILE profile = context ? cmsOpenProfileFromMemTHR(context, p, cmsUInt32Number(length)) : nullptr;
    if (profile)
        cmsCloseProfile(profile);
    if (context)
        cmsDeleteContext(context);
    return profile ? QString() : QStringLiteral("Little CMS cannot open it");
}

} // namespace

bool iccProfileIsSound(const QByteArray &icc, QString *reason)
{
    const QString damage = profileDamage(icc);
    if (reason)
        *reason = damage;
    return damage.isEmpty();
}

QString iccProfileDescription(const QByteArray &icc)
{
    const auto *p = reinterpret_cast<const uint8_t *>(icc.constData());
    const size_t size = size_t(icc.size());
    if (size < 132)
        return {};
    const uint32_t count = loadBigEndian32(p + 128);
    // The count comes from the data, so the loop also stops at the first entry that would not fit
    // in the bytes.
    for (uint32_t i = 0; i < count && 132 + size_t(i + 1) * 12 <= size; ++i) {
        const uint8_t *entry = p + 132 + size_t(i) * 12;
        if (std::memcmp(entry, "desc", 4) != 0)
            continue;
        const size_t offset = loadBigEndian32(entry + 4);
        const size_t length = loadBigEndian32(entry + 8);
        // Subtracting after the first test avoids an overflowing sum; 12 bytes are needed to read
        // the count at offset 8.
        if (offset > size || length > size - offset || length < 12)
            return {};
        const uint8_t *tag = p + offset;
        if (std::memcmp(tag, "desc", 4) == 0) {
            const size_t chars = loadBigEndian32(tag + 8);
            if (chars == 0 || chars > length - 12)
                return {};
            return QString::fromLatin1(reinterpret_cast<const char *>(tag + 12), qsizetype(chars))
                .section(QChar(0), 0, 0)
                .trimmed();
        }
        if (std::memcmp(tag, "mluc", 4) == 0 && length >= 16) {
            const size_t records = loadBigEndian32(tag + 8);
            const size_t recordSize = loadBigEndian32(tag + 12);
            // Dividing avoids overflow in the product: with length 40 and 12-byte records, (40 -
            // 16) / 12 allows at most 2.
            if (records == 0 || recordSize < 12 || (length - 16) / recordSize < records)
                return {};
            // English (US) where it is there, else the first.
            size_t chosen = 0;
            for (size_t r = 0; r < records; ++r)
                if (std::memcmp(tag + 16 + r * recordSize, "enUS", 4) == 0) {
                    chosen = r;
                    break;
                }
            const uint8_t *record = tag + 16 + chosen * recordSize;
            const size_t textLength = loadBigEndian32(record + 4);
            const size_t textOffset = loadBigEndian32(record + 8);
            // Text offsets count from the start of the tag, not from the record.
            if (textOffset > length || textLength > length - textOffset)
                return {};
            QString text;
            // Takes two bytes per UTF-16 unit; an odd last byte is dropped.
            for (size_t k = 0; k + 1 < textLength; k += 2)
                text += QChar(char16_t(loadBigEndian16(tag + textOffset + k)));
            return text.section(QChar(0), 0, 0).trimmed();
        }
        return {};
    }
    return {};
}
