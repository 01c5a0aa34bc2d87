#pragma once
// Formulas typed as text (for example "sin(x) * 2 + max(y, 0.5)") turned into
// a short postfix program, simplified by folding constant parts, and
// evaluated for any values of their named variables. Angles are in degrees.
//
// Grammar (operators of one level associate to the left):
//   expression  term {("+" | "-") term}
//   term        factor {("*" | "/" | "%") factor}
//   factor      signed {"^" signed}            so 2^3^2 is (2^3)^2
//   signed      {"-" | "+"} value              so -2^2 is (-2)^2
//   value       number | "(" expression ")" | identifier
// A one-argument function may take its argument without parentheses, and
// then the argument is a whole expression: "sin 30 + 60" is sin(90).

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>

class QLFunctionParser {
public:
    // Token kinds of the postfix program.
    enum Kind : int32_t {
        Nop = 0,
        Dup,
        Constant,
        Variable,
        Add,
        Sub,
        Mul,
        Mod,
        Div,
        Pow,
        Min,
        Max,
        Neg,
        Sqrt,
        Sqr,
        Sin,
        Cos,
        Tan,
        Asin,
        Acos,
        Atan,
        Exp,
        Log,
        Sgn,
        Abs,
        Rect,
        Plus,
        Floor,
        Ceil,
        Rnd,
        Saw,
    };
    struct Token {
        int32_t t = Nop;
        double v = 0.0; // a constant's value, or a variable's position
    };

    // Longest program, and most values an evaluation may hold at once.
    static constexpr int kMaxTokens = 512;
    static constexpr int kMaxStack = 64;

    QLFunctionParser();
    // A new parser with a fresh seed, the same delegate and variable names,
    // and the same formula parsed again.
    QLFunctionParser(const QLFunctionParser &other);
    QLFunctionParser &operator=(const QLFunctionParser &) = delete;

    // State of the generator behind rnd.
    void setSeed(uint32_t seed) { m_seed = seed; }

    // Names are resolved while parsing: set them before the formula.
    void setVariableNames(const QStringList &names) { m_variables = names; }
    QStringList variableNames() const { return m_variables; }

    // Stores the formula and parses it; false on a parse error.
    bool setFunctionString(const QString &text);
    QString functionString() const { return m_functionString; }

    // Parses the formula into the program and simplifies it. Without a
    // formula the program is left as it is. On an error the program holds
    // what was read before it, errorString says what and errorLocation where
    // (the number of characters read).
    bool parse();
    QString errorString() const { return m_errorString; }
    int32_t errorLocation() const { return m_errorLocation; }

    // The program's value for the variables' values (indexed like the
    // names). 0.0 when the value is not finite, and for an empty program or
    // one left by a failed parse.
    double resultForVariableValues(const double *values);

    // Folds constants and applies the algebraic rewrites until nothing
    // changes; optimizeStep is one pass, true when it removed tokens.
    bool optimize();
    bool optimizeStep();

    // Makes every reference to the variable the constant, then simplifies.
    void replaceVariable(const QString &name, double value);
    bool containsVariable(const QString &name) const;

    // The program in postfix words, "x 2.0000 pow 1.0000 add." for x^2 + 1;
    // empty for an empty program.
    QString commandString() const;

    // Stored and returned, never called.
    void setDelegate(QObject *delegate) { m_delegate = delegate; }
    QObject *delegate() const { return m_delegate; }

    const QList<Token> &program() const { return m_program; }

private:
    class Reader;
    friend class Reader;

    static double applyUnary(int32_t kind, double x);
    static double applyBinary(int32_t kind, double a, double b);
    int variablePositionFromEnd(const QString &name) const;

    QString m_functionString;
    QStringList m_variables;
    QString m_errorString;
    int32_t m_errorLocation = 0;
    QList<Token> m_program;
    bool m_programComplete = false;
    QPointer<QObject> m_delegate;
    uint32_t m_seed = 0;
};
