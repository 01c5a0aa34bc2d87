/*
 * Writes a colour as key text and reads it back. Both directions branch on the same two prefixes,
 * and the reader walks the text once from left to right: prefix, numbers, then an optional alpha.
 * Keys hold three decimals, so reading one back is approximate and colours that differ by less can
 * share a key.
 */
#include "QLColor.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Reads numbers and words from a text the way a scanner does: blanks
// before each item are skipped; a failed read leaves the position alone.
class KeyScanner {
public:
    explicit KeyScanner(QByteArray text) : m_text(std::move(text)) {}

    bool scanDouble(double &value)
    {
        skipBlanks();
        const char *begin = m_text.constData() + m_position;
        const char *end = m_text.constData() + m_text.size();
        // from_chars does not accept a leading plus sign, so it is stepped over here.
        if (begin < end && *begin == '+')
            ++begin;
        double v = 0;
        const auto [next, error] = std::from_chars(begin, end, v);
        if (error != std::errc() || !std::isfinite(v))
            return false;
        // Value and position change only after a successful read, which lets the caller try
        // something else at the same item.
        value = v;
        m_position = int(next - m_text.constData());
        return true;
    }

    bool scanWord(const char *word)
    {
        skipBlanks();
        const QByteArray w(word);
        // A plain prefix test that needs no blank after the word, so "RGB1 0 0" reads like "RGB 1
        // 0 0".
        if (!m_text.mid(m_position).startsWith(w))
            return false;
        m_position += int(w.size());
        return true;
    }

private:
    void skipBlanks()
    {
        while (m_position < m_text.size()
               && (m_text[m_position] == ' ' || m_text[m_position] == '\t' || m_text[m_position] == '\n'
                   || m_text[m_position] == '\r'))
            ++m_position;
    }

    QByteArray m_text;
    int m_position = 0;
};

float component(double v) { return float(std::clamp(v, 0.0, 1.0)); }

} // namespace

QString keyString(const QColor &color)
{
    if (!color.isValid())
        return QString();
    QString key;
    if (isCMYKColor(color)) {
        key = QString::asprintf("CMYK %.3f %.3f %.3f %.3f", double(color.cyanF()), double(color.magentaF()),
                                double(color.yellowF()), double(color.blackF()));
    } else {
        const QColor rgb = color.toRgb();
        key = QString::asprintf("RGB %.3f %.3f %.3f", double(rgb.redF()), double(rgb.greenF()), double(rgb.blueF()));
    }
    // The comparison is exact: an alpha just below 1 still gets its suffix, even if that prints as
    // " A 1.000".
    if (color.alphaF() != 1.0f)
        key += QString::asprintf(" A %.3f", double(color.alphaF()));
    return key;
}

QColor colorFromKeyString(const QString &key)
{
    if (key.isNull())
        return QColor();
    // Tested on the untouched text, so a key with leading blanks is rejected although the scanner
    // would skip them.
    const bool cmyk = key.startsWith(QLatin1String("CMYK"));
    if (!cmyk && !key.startsWith(QLatin1String("RGB")))
        return QColor();
    KeyScanner scanner(key.toUtf8());
    scanner.scanWord(cmyk ? "CMYK" : "RGB");
    double c[4] = {0, 0, 0, 0};
    double alpha = 1;
    // The first failed read ends the numbers and leaves the rest 0. In "RGB 0.5 A 0.25" the second
    // read stops at the "A", giving red 0.5, green and blue 0, and the alpha is still found.
    for (int i = 0; i < (cmyk ? 4 : 3); ++i)
        if (!scanner.scanDouble(c[i]))
            break;
    if (scanner.scanWord("A"))
        scanner.scanDouble(alpha);
    if (cmyk)
        return QColor::fromCmykF(component(c[0]), component(c[1]), component(c[2]), component(c[3]), component(alpha));
    return QColor::fromRgbF(component(c[0]), component(c[1]), component(c[2]), component(alpha));
}

// A colour already in CMYK form is its own CMYK conversion (QColor equality
// compares the form too).
bool isCMYKColor(const QColor &color) { return color.isValid() && color == color.toCmyk(); }

bool isRGBColor(const QColor &color) { return !isCMYKColor(color); }
