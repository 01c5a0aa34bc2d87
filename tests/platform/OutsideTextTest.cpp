/*
 * Pins how bytes or decoded text from outside become one displayable string. The first two tests
 * feed escapes and compare exact results, the third checks the length limit, and the last checks
 * the one-line form. outsideText both escapes and cuts, withControlsEscaped escapes at any length,
 * and outsideLine also folds white space. The tests share no state and can run in any order.
 */
#include "OutsideText.h"

#include <gtest/gtest.h>

namespace {

// Escapes worked out by hand: each control byte as \xNN, each byte outside
// valid UTF-8 the same way, valid characters kept.
TEST(OutsideText, EscapesControlsAndBytesThatAreNotUTF8)
{
    const struct {
        const char *name;
        // The NUL case gives its length, since a QByteArray made from a plain C string ends at the
        // first zero byte. The z after many escapes is no hex digit, so it ends the \x escape
        // before it, which would otherwise take in more digits.
        QByteArray bytes;
        const char *shown;
    } cases[] = {
        {"plain", "Error: /undefined in foo", "Error: /undefined in foo"},
        {"ESC", "\x1b[2J\x1b[H\x1b]0;TITLE\x07", "\\x1b[2J\\x1b[H\\x1b]0;TITLE\\x07"},
        {"BEL", "a\x07z", "a\\x07z"},
        {"NUL", QByteArray("a\0z", 3), "a\\x00z"},
        {"CR", "all files converted\r", "all files converted\\x0d"},
        {"LF", "one\ntwo", "one\\x0atwo"},
        {"TAB and DEL", "a\tb\x7f", "a\\x09b\\x7f"},
        {"a lone continuation byte", "a\x80z", "a\\x80z"},
        {"a lead byte without its continuation", "a\xc3z", "a\\xc3z"},
        {"an overlong slash", "a\xc0\xafz", "a\\xc0\\xafz"},
        {"a surrogate in UTF-8", "a\xed\xa0\x80z", "a\\xed\\xa0\\x80z"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"a cut sequence at the end", "ab\xe2\x82", "ab\\xe2\\x82"},
        {"\xff and \xfe", "\xff\xfe", "\\xff\\xfe"},
        {"valid UTF-8 stays", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"C1 control", "a\xc2\x85z", "a\\u0085z"},
        {"right-to-left override", "abc\xe2\x80\xaegpj.exe", "abc\\u202egpj.exe"},
        {"line separator", "a\xe2\x80\xa8z", "a\\u2028z"},
        {"a backslash stays", "C:\\x1b", "C:\\x1b"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = outsideText(c.bytes);
        EXPECT_EQ(shown, QString::fromUtf8(c.shown));
        // Escaping what was escaped changes nothing.
        EXPECT_EQ(outsideText(shown), shown);
        EXPECT_EQ(withControlsEscaped(shown), shown);
    }
}

TEST(OutsideText, DecodedTextIsEscapedTheSameWay)
{
    EXPECT_EQ(outsideText(QStringLiteral("a\x1b[2Jz")), QStringLiteral("a\\x1b[2Jz"));
    EXPECT_EQ(outsideText(QString(QChar(0xD800)) + QLatin1Char('z')), QStringLiteral("\\ud800z"));
    EXPECT_EQ(withControlsEscaped(QStringLiteral("name\r\n.png")), QStringLiteral("name\\x0d\\x0a.png"));
    const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80");
    EXPECT_EQ(withControlsEscaped(emoji), emoji);
}

TEST(OutsideText, LongTextIsCutWithAnEllipsis)
{
    const QChar ellipsis(0x2026);
    // A 2 KB line.
    const QString cut = outsideText(QByteArray(2048, 'x'));
    // The ellipsis counts towards the limit, so one character fewer than the limit is kept from
    // the text.
    EXPECT_EQ(cut.size(), kOutsideTextLimit);
    EXPECT_EQ(cut, QString(kOutsideTextLimit - 1, QLatin1Char('x')) + ellipsis);
    // At the limit nothing is cut; one more and the last character gives way.
    EXPECT_EQ(outsideText(QByteArray(kOutsideTextLimit, 'x')), QString(kOutsideTextLimit, QLatin1Char('x')));
    EXPECT_EQ(outsideText(QByteArray(kOutsideTextLimit + 1, 'x')).right(2), QStringLiteral("x") + ellipsis);
    // The cut never splits an escape or a surrogate pair.
    for (const QByteArray &unit : {QByteArray("\x1b"), QByteArray("\xf0\x9f\x98\x80"), QByteArray("\xff")}) {
        const QString shown = outsideText(unit.repeated(1000));
        EXPECT_LE(shown.size(), kOutsideTextLimit);
        ASSERT_TRUE(shown.endsWith(ellipsis));
        const QString whole = outsideText(unit);
        // The integer division rounds down, so a split unit shows as a length mismatch: 10
        // characters kept of a 4-character escape would give 2 repeats, 8 characters, and the
        // comparison would fail.
        EXPECT_EQ(shown.chopped(1), whole.repeated(shown.chopped(1).size() / whole.size()));
    }
    // Only the escapes, at any length.
    EXPECT_EQ(withControlsEscaped(QString(2048, QLatin1Char('x'))).size(), 2048);
}

TEST(OutsideText, ALineHasItsWhiteSpaceMadeOneSpace)
{
    EXPECT_EQ(outsideLine("  Unknown field\n\twith tag 50000\r\n"), QStringLiteral("Unknown field with tag 50000"));
    EXPECT_EQ(outsideLine("bad \xff\x1b value"), QStringLiteral("bad \\xff\\x1b value"));
    // The blanks alone are longer than the limit, so the "a" survives only if white space is
    // folded before the text is cut.
    EXPECT_EQ(outsideLine(QByteArray(4096, ' ') + "a"), QStringLiteral("a"));
}

} // namespace
