#pragma once
// The old-style property-list text: dictionaries "{ key = value; ... }",
// arrays "( value, value )", quoted strings with backslash escapes and bare
// words of letters, digits and _ $ + / : . -, with // and /* */ comments.
// A bare word that is a whole decimal number within the double range reads
// as a number; every other word, and every quoted string, reads as a string.

#include "PropertyList.h"

#include <QSet>
#include <QString>

// Where and why a text is not a property list; line and column count from 1.
struct PropertyListTextError {
    int line = 0;
    int column = 0;
    QString message;

    // "line L, column C: message".
    QString toString() const;
};

// Reads one value, which may be surrounded only by white space and
// comments. Every dictionary entry ends with ';'; array items are separated
// by ',' (one after the last item is allowed). A key given twice keeps the
// last value. On malformed text it returns nothing and fills *error.
PropertyList propertyListFromText(const QString &text, PropertyListTextError *error = nullptr);

// Writes a value as text ending with a line feed: each dictionary entry and
// array item on its own line, indented four spaces per level, keys bare
// where they can be, numbers bare in their shortest exact form, strings
// quoted, except the string values of `bareKeys`, which are written bare
// when they are valid bare words that do not read as numbers. A word that
// would start a comment ("//", "/*") is never bare. Nothing is written as
// "". What is written reads back as the same value.
QString textFromPropertyList(const PropertyList &value, const QSet<QString> &bareKeys = {});
