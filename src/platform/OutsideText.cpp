/*
 * Makes foreign text printable in two passes. The first decodes bytes as UTF-8, leaving a mark for
 * each byte it cannot use; the second walks the UTF-16 text piece by piece and writes marks and
 * unwanted characters as escapes. Byte input takes both passes, text already decoded only the
 * second.
 */
#include "OutsideText.h"

namespace {

// A byte that is not part of valid UTF-8 is held as a lone low surrogate
// (U+DC80 ... U+DCFF) until it is escaped, so that simplifying the text
// cannot merge it with anything.
constexpr char16_t kByteMark = 0xDC00;

QString fromUtf8Marking(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            text += QChar(lead);
            ++i;
            continue;
        }
        int length = 0;
        char32_t code = 0, least = 0;
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2, code = lead & 0x1F, least = 0x80;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3, code = lead & 0x0F, least = 0x800;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4, code = lead & 0x07, least = 0x10000;
        bool valid = length > 0 && i + length <= n;
        for (int k = 1; valid && k < length; ++k) {
            valid = (p[i + k] & 0xC0) == 0x80;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        // Rejects overlong forms, surrogates and values past Unicode's end: E0 80 80 gives code 0,
        // below the least 0x800 for three bytes.
        valid = valid && code >= least && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (valid) {
            text += QChar::fromUcs4(code);
            i += length;
        } else {
            // Only the lead is consumed, so the bytes after it get their own chance: E2 41 becomes
            // a mark and then "A".
            text += QChar(char16_t(kByteMark | lead));
            ++i;
        }
    }
    return text;
}

bool needsEscape(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F
        || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString hex(uint value, int digits) { return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')); }

// Escapes the text; with a limit, stops before the piece that would pass
// it and ends in an ellipsis.
QString escaped(const QString &text, qsizetype limit)
{
    const QString ellipsis(QChar(0x2026));
    QString out;
    out.reserve(limit > 0 ? std::min(text.size(), limit) : text.size());
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        QString piece;
        // Pairs go first, because the low half of a valid one can equal a mark: U+10080 is D800
        // DC80.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            piece = text.mid(i, 2);
            i += 2;
        } else {
            const char16_t u = c.unicode();
            if (u >= (kByteMark | 0x80) && u <= (kByteMark | 0xFF))
                piece = QStringLiteral("\\x") + hex(u & 0xFF, 2);
            else if (c.isSurrogate() || (needsEscape(u) && u > 0xFF))
                piece = QStringLiteral("\\u") + hex(u, 4);
            else if (needsEscape(u))
                piece = u < 0x80 ? QStringLiteral("\\x") + hex(u, 2) : QStringLiteral("\\u") + hex(u, 4);
            else
                piece = c;
            ++i;
        }
        // Room for the ellipsis is kept unless this is the last piece. With a limit of 300, 300
        // plain characters stay whole, while 301 become 299 and the ellipsis.
        if (limit > 0 && out.size() + piece.size() > limit - ellipsis.size()
            && (i < text.size() || out.size() + piece.size() > limit)) {
            out += ellipsis;
            break;
        }
        out += piece;
    }
    return out;
}

} // namespace

QString outsideText(QByteArrayView bytes) { return escaped(fromUtf8Marking(bytes), kOutsideTextLimit); }

// Simplified first, since an escaped line feed ("\x0a") is no longer white space.
QString outsideLine(QByteArrayView bytes) { return escaped(fromUtf8Marking(bytes).simplified(), kOutsideTextLimit); }

QString outsideText(const QString &text) { return escaped(text, kOutsideTextLimit); }

QString withControlsEscaped(const QString &text) { return escaped(text, 0); }
