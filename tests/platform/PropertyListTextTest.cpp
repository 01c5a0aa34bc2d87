/*
 * Checks a reader and a writer for property lists in brace-and-semicolon text. Reading tests
 * compare parsed values, or the line, column and reason of an error; writing tests compare the
 * exact layout. Several tests join the two by writing a value, reading it back and expecting an
 * equal one. The writer takes a set of keys whose string values may go without quotes, since a
 * parsed value does not tell whether its text was quoted.
 */
#include "PropertyListText.h"

#include <gtest/gtest.h>

namespace {

// For text that has to parse: a failure is recorded with the parser's own message and the empty
// value is returned. It uses EXPECT because gtest's ASSERT macros cannot be used in a function
// that returns a value.
PropertyList read(const char *text)
{
    PropertyListTextError error;
    PropertyList value = propertyListFromText(QString::fromUtf8(text), &error);
    EXPECT_FALSE(value.isNone()) << error.toString().toStdString();
    return value;
}

TEST(PropertyListTextTest, ReadsALevelsRecord)
{
    const PropertyList record = read("{\n"
                                     "    ActionTitle = \"Levels\";\n"
                                     "    Compositing = Copy;\n"
                                     "    Curve = {\n"
                                     "        Coordinate1 = \"0.000 0.000\";\n"
                                     "        Coordinate5 = \"1.000 1.000\";\n"
                                     "        Dimension = 2;\n"
                                     "        SplineClass = QLCatmullRomSpline;\n"
                                     "    };\n"
                                     "    Intensity = 1;\n"
                                     "    UpdateTime = \"2026-12-18 11:45:13 +0100\";\n"
                                     "}\n");
    ASSERT_TRUE(record.isDictionary());
    EXPECT_EQ(record.keys(), (QStringList{"ActionTitle", "Compositing", "Curve", "Intensity", "UpdateTime"}));
    EXPECT_EQ(record.value("ActionTitle"), PropertyList("Levels"));
    // A bare word gives the same string as a quoted one, while a bare 1 becomes a number. Quotes
    // therefore matter only for text that would read as a number or is no single word.
    EXPECT_EQ(record.value("Compositing"), PropertyList("Copy"));
    EXPECT_EQ(record.value("Intensity"), PropertyList(1));
    EXPECT_EQ(record.value("UpdateTime"), PropertyList("2026-12-18 11:45:13 +0100"));
    const PropertyList &curve = record.value("Curve");
    ASSERT_TRUE(curve.isDictionary());
    EXPECT_EQ(curve.keys(), (QStringList{"Coordinate1", "Coordinate5", "Dimension", "SplineClass"}));
    // Quoted text stays a string even when it looks like a number.
    EXPECT_EQ(curve.value("Coordinate5"), PropertyList("1.000 1.000"));
    EXPECT_EQ(curve.value("Dimension"), PropertyList(2));
    EXPECT_EQ(curve.value("SplineClass"), PropertyList("QLCatmullRomSpline"));
}

TEST(PropertyListTextTest, ArraysCommentsAndBareWords)
{
    const PropertyList value = read("/* head */ ( a, \"b c\", (), {}, ( -1.5, .5, 1e3, 2e, 1.2.3, x/y:z ), ) // tail");
    ASSERT_TRUE(value.isArray());
    // Five values, although a comma follows the last one: a trailing comma before the closing
    // parenthesis adds no element.
    ASSERT_EQ(value.count(), 5);
    EXPECT_EQ(value.at(0), PropertyList("a"));
    EXPECT_EQ(value.at(1), PropertyList("b c"));
    EXPECT_EQ(value.at(2), PropertyList::array());
    EXPECT_EQ(value.at(3), PropertyList::dictionary());
    const PropertyList &inner = value.at(4);
    ASSERT_EQ(inner.count(), 6);
    EXPECT_EQ(inner.at(0), PropertyList(-1.5));
    EXPECT_EQ(inner.at(1), PropertyList(0.5));
    // The three bare words compared so far are numbers in full, sign, leading point or exponent
    // included, and compare equal to doubles.
    EXPECT_EQ(inner.at(2), PropertyList(1000.0));
    // Words that are not whole numbers stay words.
    EXPECT_EQ(inner.at(3), PropertyList("2e"));
    EXPECT_EQ(inner.at(4), PropertyList("1.2.3"));
    EXPECT_EQ(inner.at(5), PropertyList("x/y:z"));

    // Comments anywhere between tokens ("a//x" would be one word); a
    // repeated key keeps its last value.
    const PropertyList dictionary = read("{a //x\n=/*y*/1;\"quoted key\"=b;a=2;}");
    // The key a comes first although its last value was given after "quoted key": a repeated key
    // changes the value and keeps the place.
    EXPECT_EQ(dictionary.keys(), (QStringList{"a", "quoted key"}));
    EXPECT_EQ(dictionary.value("a"), PropertyList(2));
}

// Found by the property-list fuzz target: "1e999" read as an infinite
// number, which the writer puts down as the text "inf", read back as a
// string: a record changed by being written and read again.
TEST(PropertyListTextTest, NumbersPastTheDoubleRangeStayWordsAndRoundTrip)
{
    for (const char *word : {"1e999", "-01e316", "+1e400"}) {
        SCOPED_TRACE(word);
        // The joined text is a temporary that lives until the end of this statement, long enough
        // for read() to copy what it needs.
        const PropertyList value = read((QByteArray("{ big = ") + word + "; }").constData());
        EXPECT_EQ(value.value("big"), PropertyList(word));
        // No bare keys are named here, so the word is written in quotes, and the comparison shows
        // that it comes back as a string.
        EXPECT_EQ(propertyListFromText(textFromPropertyList(value)), value);
    }
    // Underflow is still a number: the nearest double, zero.
    EXPECT_EQ(read("1e-400"), PropertyList(0.0));
    // The largest finite double, so the limit itself still reads as a number.
    EXPECT_EQ(read("1.7976931348623157e308"), PropertyList(1.7976931348623157e308));
}

// Found by the property-list fuzz target: a key starting with "//" was
// written bare and read back as a comment; a string that reads as a number
// went bare under a bare key and came back as a number.
TEST(PropertyListTextTest, WritesBareOnlyWhatReadsBackTheSame)
{
    for (const char *text : {"//a", "/*a*/", "/", "a//b", "12", "-1.5", "1e3", "1e999", "x1"}) {
        SCOPED_TRACE(text);
        PropertyList record = PropertyList::dictionary();
        // The same text serves as key and as value, and is named as a bare key as well. The writer
        // is thus allowed to leave off the quotes and must decide from the text itself whether it
        // can.
        record.insert(QString::fromUtf8(text), text);
        const QString written = textFromPropertyList(record, {QString::fromUtf8(text)});
        PropertyListTextError error;
        EXPECT_EQ(propertyListFromText(written, &error), record) << written.toStdString();
    }
    // Words that are safe stay bare.
    PropertyList record = PropertyList::dictionary();
    record.insert("a//b", "x1");
    // Slashes inside a word do not start a comment, only those at its beginning do, so "a//b"
    // needs no quotes while "//a" does.
    EXPECT_EQ(textFromPropertyList(record, {"a//b"}), "{\n    a//b = x1;\n}\n");
}

TEST(PropertyListTextTest, QuotedEscapes)
{
    const struct {
        // Mostly raw strings, so the backslashes reach the parser as written. In \0610 the octal
        // escape takes 061, the character 1, and leaves the 0. In \U41x the hex digits end at the
        // x, giving 0x41, the letter A. An unknown escape such as \q gives the letter alone.
        const char *text;
        QString value;
    } cases[] = {
        {R"("a\"b\\c")", QStringLiteral("a\"b\\c")},      {R"("\n\t\r")", QStringLiteral("\n\t\r")},
        {R"("\101\0610")", QStringLiteral("A10")}, // octal: up to three digits
        {R"("\U00e9\U41x")", QStringLiteral("\u00e9Ax")}, {R"("\q")", QStringLiteral("q")},
        {"\"two\nlines\"", QStringLiteral("two\nlines")}, {"\"\u00fcber\"", QStringLiteral("\u00fcber")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read(c.text), PropertyList(c.value));
    }
}

TEST(PropertyListTextTest, MalformedTextSaysWhereAndWhy)
{
    const struct {
        const char *text;
        // Lines and columns count from 1. A missing token is placed where it was expected, which
        // may be just past the end: "{ a = 1;" has 8 characters and fails at column 9. An
        // unterminated string or comment is placed where it opens.
        int line;
        int column;
        // Only a part of the message, so the rest of the wording may change without breaking the
        // case.
        const char *words;
    } cases[] = {
        {"", 1, 1, "no value"},
        {"  // only a comment\n", 2, 1, "no value"},
        {"{\n    a = 1\n}", 3, 1, "expected ';' after the value of 'a'"},
        {"{\n    a 1;\n}", 2, 7, "expected '=' after the key 'a'"},
        {"{ a = 1;", 1, 9, "expected '}' to close the dictionary that opens at line 1, column 1"},
        {"{ = 1; }", 1, 3, "expected a key"},
        {"( a b )", 1, 5, "expected ',' or ')'"},
        {"( a,\n  b", 2, 4, "expected ')' to close the array that opens at line 1, column 1"},
        {"{ a = \"open; }", 1, 7, "unterminated string"},
        {"{ a = 1; }\n/* never closed", 2, 1, "unterminated comment"},
        {"{ a = 1; } b", 1, 12, "unexpected text after the value"},
        {"{ a = ; }", 1, 7, "unexpected character ';'"},
        {"{ a = <0fab>; }", 1, 7, "not supported"},
        {"\"\\U\"", 1, 2, "\\U needs hexadecimal digits"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        PropertyListTextError error;
        EXPECT_TRUE(propertyListFromText(QString::fromUtf8(c.text), &error).isNone());
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.column, c.column);
        EXPECT_TRUE(error.message.contains(QLatin1String(c.words))) << error.message.toStdString();
    }

    // Hostile nesting is refused, not followed down the stack.
    PropertyListTextError error;
    EXPECT_TRUE(propertyListFromText(QString(100000, QLatin1Char('(')), &error).isNone());
    EXPECT_TRUE(error.message.contains(QLatin1String("nested"))) << error.message.toStdString();
    // Column 257 is the 257th parenthesis: 256 open levels are accepted and the next one is
    // refused, long before the 100000 given. The exact string also fixes how toString() puts the
    // place ahead of the message.
    EXPECT_EQ(error.toString(), QStringLiteral("line 1, column 257: ") + error.message);
}

TEST(PropertyListTextTest, WritesTheRecordLayout)
{
    PropertyList curve = PropertyList::dictionary();
    curve.insert("Coordinate1", "0.000 0.000");
    curve.insert("Dimension", 2);
    curve.insert("SplineClass", "QLCatmullRomSpline");
    PropertyList record = PropertyList::dictionary();
    record.insert("ActionTitle", "Levels");
    record.insert("Compositing", "Copy");
    record.insert("Curve", curve);
    record.insert("Intensity", 1);
    record.insert("Gain", -0.25);
    // The set applies at any depth: Compositing is in the outer dictionary and SplineClass in the
    // nested one. ActionTitle is not in it, so "Levels" is quoted although it could stand bare.
    // Numbers need no entry.
    const QSet<QString> bare = {"Compositing", "SplineClass"};
    const QString expected = "{\n"
                             "    ActionTitle = \"Levels\";\n"
                             "    Compositing = Copy;\n"
                             "    Curve = {\n"
                             "        Coordinate1 = \"0.000 0.000\";\n"
                             "        Dimension = 2;\n"
                             "        SplineClass = QLCatmullRomSpline;\n"
                             "    };\n"
                             "    Intensity = 1;\n"
                             "    Gain = -0.25;\n"
                             "}\n";
    EXPECT_EQ(textFromPropertyList(record, bare), expected);
    // Copy and QLCatmullRomSpline come back as strings, so leaving off their quotes loses nothing.
    EXPECT_EQ(propertyListFromText(expected), record);

    // A bare key's value that is no bare word is still quoted; keys that
    // are no bare words are quoted too.
    PropertyList odd = PropertyList::dictionary();
    odd.insert("Compositing", "Source Over");
    odd.insert("two words", "");
    // An empty string has no bare form; without the quotes nothing would stand after the equals
    // sign.
    EXPECT_EQ(textFromPropertyList(odd, bare), "{\n    Compositing = \"Source Over\";\n    \"two words\" = \"\";\n}\n");
}

TEST(PropertyListTextTest, ListsAndEscapesRoundTrip)
{
    PropertyList list = PropertyList::array();
    // A string that is itself property-list text. It has to come back as one string, not as a
    // nested dictionary, so its quotes and line feeds are escaped.
    list.append("{\n    ActionTitle = \"Tone\";\n}\n");
    list.append(PropertyList::array());
    list.append(QStringLiteral("tab\there \\ \x01 \u00e9"));
    const QString text = textFromPropertyList(list);
    // An empty array stays on one line and the last element has no comma. The control byte is
    // written with three octal digits, the most the reader takes, so a digit following it could
    // not be drawn into the escape. The accented letter is kept as it is.
    EXPECT_EQ(text,
              "(\n"
              "    \"{\\n    ActionTitle = \\\"Tone\\\";\\n}\\n\",\n"
              "    (),\n"
              "    \"tab\\there \\\\ \\001 \u00e9\"\n"
              ")\n");
    EXPECT_EQ(propertyListFromText(text), list);
}

} // namespace
