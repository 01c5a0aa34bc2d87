/*
 * Stores references in order, duplicates included, and archives them as a QStringList through
 * QDataStream. Reading back parses leniently: a text that is no number still yields a reference,
 * 0, so the count and order match the texts.
 */
#include "QLRefArcContainer.h"

#include <limits>

namespace {

// The leading integer of a text after optional blanks and a sign.
int32_t integerValue(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // Held at 2147483648 so that further digits can't overflow the 64-bit value. That is one
        // above the positive limit because the negative limit needs it: "-9999999999" gives
        // -2147483648, while "9999999999" is cut to 2147483647 below.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            value = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

} // namespace

void QLRefArcContainer::addObjectsFromArray(const std::vector<int32_t> &references)
{
    m_references.insert(m_references.end(), references.begin(), references.end());
}

QStringList QLRefArcContainer::archivedTexts() const
{
    QStringList texts;
    texts.reserve(qsizetype(m_references.size()));
    for (int32_t reference : m_references)
        texts << QString::asprintf("%d", reference);
    return texts;
}

QLRefArcContainer QLRefArcContainer::fromArchivedTexts(const QStringList &texts)
{
    QLRefArcContainer result;
    for (const QString &text : texts)
        result.addObject(integerValue(text));
    return result;
}

QLRefArcContainer QLRefArcContainer::initWithCoder(QDataStream &stream)
{
    QStringList texts;
    stream >> texts;
    return fromArchivedTexts(texts);
}
