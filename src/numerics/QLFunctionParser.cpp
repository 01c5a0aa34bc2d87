/*
 * Compiles a formula into a list of postfix tokens and evaluates that list on a small stack.
 * setFunctionString stores the text and calls parse, where a Reader appends tokens to m_program,
 * constant parts are folded, and the program is marked complete last. Evaluation gives 0.0 until
 * that mark is set. Variables are kept as positions in the name list, so the array handed to
 * resultForVariableValues must follow the order the names had when the formula was parsed.
 */
#include "QLFunctionParser.h"

#include "MathUtilities.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Degrees to radians as the formulas have always computed it (not the
// exact pi / 180).
constexpr double kDegree = 3.1415926535 / 180.0;

// Deepest nesting of parentheses and function arguments the reader follows.
constexpr int kMaxNesting = 256;

// Reported both for nesting beyond kMaxNesting and for a program that would need more than
// kMaxStack values at once.
const char *const kTooDeep = "Formula nested too deeply";
const char *const kTooLong = "Formula too long";

// The reader compares whole identifiers with these names, so "sinx" is not taken as sin followed
// by x.
struct FunctionName {
    const char *name;
    int32_t kind;
};

// The one-argument functions, in the order they are compared.
constexpr FunctionName kFunctions[] = {
    {"floor", QLFunctionParser::Floor}, {"acos", QLFunctionParser::Acos}, {"asin", QLFunctionParser::Asin},
    {"atan", QLFunctionParser::Atan},   {"ceil", QLFunctionParser::Ceil}, {"plus", QLFunctionParser::Plus},
    {"rect", QLFunctionParser::Rect},   {"sqrt", QLFunctionParser::Sqrt}, {"abs", QLFunctionParser::Abs},
    {"cos", QLFunctionParser::Cos},     {"exp", QLFunctionParser::Exp},   {"log", QLFunctionParser::Log},
    {"rnd", QLFunctionParser::Rnd},     {"sgn", QLFunctionParser::Sgn},   {"sin", QLFunctionParser::Sin},
    {"saw", QLFunctionParser::Saw},     {"sqr", QLFunctionParser::Sqr},   {"tan", QLFunctionParser::Tan},
};

// Indexed by Kind, so the entries must stay in the order of the enum. Constant and Variable are
// null because commandString writes a value or a name for them.
const char *const kWords[] = {
    "nop", "dup", nullptr, nullptr, "add",  "sub",   "mul",  "mod",  "div",  "pow",  "min",
    "max", "neg", "sqrt",  "sqr",   "sin",  "cos",   "tan",  "asin", "acos", "atan", "exp",
    "log", "sgn", "abs",   "rect",  "plus", "floor", "ceil", "rnd",  "saw",
};

// The digits already checked, read in the "C" locale whatever the user's
// locale says (too large is infinite, too small is zero).
double parseCNumber(const QByteArray &bytes)
{
    // Created on the first call and kept for the life of the process. If creation fails, strtod
    // reads by the current locale instead.
    static locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    return c ? strtod_l(bytes.constData(), nullptr, c) : std::strtod(bytes.constData(), nullptr);
}

// Both range tests rely on the enum keeping Add ... Max and Neg ... Saw together.
bool isBinary(int32_t kind) { return kind >= QLFunctionParser::Add && kind <= QLFunctionParser::Max; }
// Rnd lies inside this range, so code that treats it differently has to test for it separately.
bool isUnary(int32_t kind) { return kind >= QLFunctionParser::Neg && kind <= QLFunctionParser::Saw; }

} // namespace

// Recursive-descent reader over the formula; each rule appends its tokens
// in postfix order. Like a text scanner, it skips white space before each
// item and leaves the position unchanged when an item is not there.
class QLFunctionParser::Reader {
public:
    Reader(QLFunctionParser &parser) : m_parser(parser), m_text(parser.m_functionString) {}

    bool expression()
    {
        // Parentheses and function arguments all come back through this method, so one counter
        // bounds the recursion of the whole reader. The outermost call counts as one, which leaves
        // room for 255 nested parentheses.
        if (++m_nesting > kMaxNesting) {
            --m_nesting;
            return error(kTooDeep);
        }
        bool ok = term();
        while (ok) {
            // The operator is appended only after its right operand: "1 - 2 + 3" becomes 1 2 sub 3
            // add, which associates to the left.
            if (scan(u'+'))
                ok = term() && append(Add);
            else if (scan(u'-'))
                ok = term() && append(Sub);
            else
                break;
        }
        --m_nesting;
        return ok;
    }

    // True when only white space is left.
    bool atEnd() const
    {
        // Works on a copy of the position, so a syntax error is located right after the last item
        // read, before any white space.
        qsizetype pos = m_pos;
        while (pos < m_text.size() && m_text[pos].isSpace())
            ++pos;
        return pos == m_text.size();
    }

    // Returns false so that callers can return it directly. The rules stop at the first failure,
    // so a later message does not replace the one that caused it.
    bool error(const char *message)
    {
        m_parser.m_errorString = QString::fromLatin1(message);
        m_parser.m_errorLocation = int32_t(m_pos);
        return false;
    }

private:
    // Same loop as expression, one level tighter: "1 + 2 * 3" appends 1 2 3 mul add, because the
    // whole product is read before add is appended.
    bool term()
    {
        bool ok = factor();
        while (ok) {
            if (scan(u'*'))
                ok = factor() && append(Mul);
            else if (scan(u'/'))
                ok = factor() && append(Div);
            else if (scan(u'%'))
                ok = factor() && append(Mod);
            else
                break;
        }
        return ok;
    }

    // Both operands are read with their signs, so "2^-3" needs no parentheses and becomes 2 3 neg
    // pow.
    bool factor()
    {
        bool ok = signedValue();
        while (ok && scan(u'^'))
            ok = signedValue() && append(Pow);
        return ok;
    }

    // Signs are counted in a loop, not by recursion, so a long run of them uses none of the
    // nesting allowance.
    bool signedValue()
    {
        int minus = 0;
        for (;;) {
            if (scan(u'-'))
                ++minus;
            else if (!scan(u'+'))
                break;
        }
        if (!value())
            return false;
        // An even number of minus signs cancels and adds no token; an odd one adds a single neg
        // after the value, so "---x" becomes x neg.
        return minus % 2 == 0 || append(Neg);
    }

    // Appends tokens that leave exactly one value on the stack. A number is tried first because
    // scanIdentifier would also accept leading digits.
    bool value()
    {
        double number = 0.0;
        if (scanNumber(&number))
            return append(Constant, number);
        if (scan(u'(')) {
            if (!expression())
                return false;
            return scan(u')') || error("')' expected");
        }
        // The name is consumed before it is looked up, so "Unknown identifier" is located behind
        // it.
        const QString name = scanIdentifier();
        if (name.isEmpty())
            return error("Value expected");
        for (const FunctionName &function : kFunctions)
            if (name == QLatin1String(function.name))
                return argumentList(1) && append(function.kind);
        if (name == QLatin1String("min"))
            return argumentList(2) && append(Min);
        if (name == QLatin1String("max"))
            return argumentList(2) && append(Max);
        // The order of the lookups decides which meaning wins: function names, min and max hide a
        // variable of the same name, while a variable called pi or e hides the constant.
        const qsizetype position = m_parser.m_variables.indexOf(name);
        if (position >= 0)
            return append(Variable, double(position));
        // acos(0) is half of pi, so this constant has full double precision, unlike the rounded
        // one in kDegree.
        if (name == QLatin1String("pi"))
            return append(Constant, 2.0 * std::acos(0.0));
        if (name == QLatin1String("e"))
            return append(Constant, std::exp(1.0));
        return error("Unknown identifier");
    }

    // An opening parenthesis limits the argument to its matching close: "sin (1 + 2) * 3" is
    // sin(3) * 3, while "sin 1 + 2" takes the whole sum. Each argument leaves one value on the
    // stack for the function token that the caller appends next.
    bool argumentList(int count)
    {
        const bool enclosed = scan(u'(');
        if (!enclosed && count > 1)
            return error("'(' expected");
        for (int i = 0; i < count; ++i) {
            if (i > 0 && !scan(u','))
                return error("',' expected");
            if (!expression())
                return false;
        }
        return !enclosed || scan(u')') || error("')' expected");
    }

    // Every token of the program is added here, so the limits on length and stack depth are
    // enforced in one place, before evaluation.
    bool append(int32_t kind, double v = 0.0)
    {
        if (m_parser.m_program.size() >= kMaxTokens)
            return error(kTooLong);
        // Follows the height of the evaluator's stack: operands push one value, binary operators
        // turn two into one, and one-argument functions leave the height alone. "1+(2+(3+4))"
        // reaches 4, but "1+2+3+4" stays at 2.
        if (kind == Constant || kind == Variable) {
            if (++m_depth > kMaxStack)
                return error(kTooDeep);
        } else if (isBinary(kind)) {
            --m_depth;
        }
        m_parser.m_program.append(Token{kind, v});
        return true;
    }

    // Returns the new position without storing it, so a scan that finds nothing leaves m_pos where
    // it was.
    qsizetype skipSpace() const
    {
        qsizetype pos = m_pos;
        while (pos < m_text.size() && m_text[pos].isSpace())
            ++pos;
        return pos;
    }

    bool scan(char16_t c)
    {
        const qsizetype pos = skipSpace();
        if (pos < m_text.size() && m_text[pos] == QChar(c)) {
            m_pos = pos + 1;
            return true;
        }
        return false;
    }

    // Digits with an optional fraction and exponent: "12", "1.5", ".5",
    // "3.", "2e-3". No sign: signs belong to the grammar.
    bool scanNumber(double *number)
    {
        qsizetype pos = skipSpace();
        const qsizetype start = pos;
        auto isDigit = [&](qsizetype at) { return at < m_text.size() && m_text[at] >= u'0' && m_text[at] <= u'9'; };
        int digits = 0;
        while (isDigit(pos))
            ++pos, ++digits;
        if (pos < m_text.size() && m_text[pos] == u'.') {
            ++pos;
            while (isDigit(pos))
                ++pos, ++digits;
        }
        // A lone "." has no digits and is refused without moving the position.
        if (digits == 0)
            return false;
        if (pos < m_text.size() && (m_text[pos] == u'e' || m_text[pos] == u'E')) {
            // The exponent is tried on a separate position and accepted only if a digit follows.
            // In "2e" the number is 2 and the "e" stays unread, which parse then reports as a
            // syntax error.
            qsizetype exponent = pos + 1;
            if (exponent < m_text.size() && (m_text[exponent] == u'+' || m_text[exponent] == u'-'))
                ++exponent;
            if (isDigit(exponent)) {
                pos = exponent;
                while (isDigit(pos))
                    ++pos;
            }
        }
        // Only ASCII digits, a point, an exponent letter and its sign can be in this range, so the
        // conversion to Latin-1 loses nothing.
        const QByteArray bytes = m_text.mid(start, pos - start).toLatin1();
        *number = parseCNumber(bytes);
        m_pos = pos;
        return true;
    }

    // Letters, digits and combining marks form a name, so "x2" is one identifier; an underscore
    // ends it. An empty result means nothing was found, and the position is unchanged.
    QString scanIdentifier()
    {
        qsizetype pos = skipSpace();
        const qsizetype start = pos;
        while (pos < m_text.size() && (m_text[pos].isLetterOrNumber() || m_text[pos].isMark()))
            ++pos;
        if (pos == start)
            return QString();
        m_pos = pos;
        return m_text.mid(start, pos - start);
    }

    QLFunctionParser &m_parser;
    const QString m_text;
    qsizetype m_pos = 0;
    int m_nesting = 0;
    // Height the evaluator's stack would have after the tokens appended so far.
    int m_depth = 0;
};

QLFunctionParser::QLFunctionParser() { QLInitSeed(&m_seed); }

QLFunctionParser::QLFunctionParser(const QLFunctionParser &other) : QLFunctionParser()
{
    setDelegate(other.delegate());
    // The names must be set before the formula, which is parsed at once. As the text is parsed
    // again, constants put in by replaceVariable on the other parser are not carried over.
    setVariableNames(other.variableNames());
    setFunctionString(other.functionString());
}

bool QLFunctionParser::setFunctionString(const QString &text)
{
    m_functionString = text;
    return parse();
}

bool QLFunctionParser::parse()
{
    // Only a null string counts as no formula. An empty but non-null one is parsed and fails with
    // "Value expected".
    if (m_functionString.isNull())
        return true;
    // The old program is dropped and the mark cleared before reading, so after a failure
    // evaluation gives 0.0 and not a value from a partial program.
    m_program.clear();
    m_programComplete = false;
    m_errorString = QString();
    m_errorLocation = 0;
    Reader reader(*this);
    if (!reader.expression())
        return false;
    // The reader stops at the first item that cannot continue the expression; in "1 2" that is the
    // 2, which is caught here.
    if (!reader.atEnd())
        return reader.error("Syntax error");
    optimize();
    m_programComplete = true;
    return true;
}

double QLFunctionParser::applyUnary(int32_t kind, double x)
{
    switch (kind) {
    case Neg: return -x;
    case Sqrt: return std::sqrt(x);
    case Sqr: return x * x;
    case Sin: return std::sin(x * kDegree);
    case Cos: return std::cos(x * kDegree);
    case Tan: return std::tan(x * kDegree);
    case Asin: return std::asin(x) / kDegree;
    case Acos: return std::acos(x) / kDegree;
    case Atan: return std::atan(x) / kDegree;
    case Exp: return std::exp(x);
    case Log: return std::log(x);
    case Sgn: return QLFSgn(x);
    case Abs: return std::fabs(x);
    // Both ends count as inside, so rect(0.5) is 1.
    case Rect: return (x < -0.5 || x > 0.5) ? 0.0 : 1.0;
    case Plus: return x >= 0.0 ? x : 0.0;
    case Floor: return std::floor(x);
    case Ceil: return std::ceil(x);
    // A triangle wave of period 1, with 0 at whole numbers and 1 halfway between: 0.25 and 0.75
    // both give 0.5. fmod keeps the sign of x, so -0.25 is first moved to 0.75, then mirrored to
    // 0.25 and doubled.
    case Saw: {
        double y = std::fmod(x, 1.0);
        if (y < 0.0)
            y += 1.0;
        if (y > 0.5)
            y = 1.0 - y;
        return 2.0 * y;
    }
    // Rnd is not computed here because it needs the seed, which a static method cannot reach.
    default: return x;
    }
}

double QLFunctionParser::applyBinary(int32_t kind, double a, double b)
{
    switch (kind) {
    case Add: return a + b;
    case Sub: return a - b;
    case Mul: return a * b;
    case Mod: return QLFMod(a, b);
    case Div: return a / b;
    case Pow: return std::pow(a, b);
    case Min: return QLFMin(b, a);
    case Max: return QLFMax(b, a);
    default: return a;
    }
}

// Operands are pushed and operators replace them by their result: x 2 pow 1 add with x = 3 goes 3,
// then 3 2, then 9, then 9 1, then 10. The array is read only at Variable tokens, so a program
// without any does not touch it.
double QLFunctionParser::resultForVariableValues(const double *values)
{
    if (!m_programComplete || m_program.isEmpty())
        return 0.0;
    // A complete program never needs more than kMaxStack values: the reader
    // refuses deeper ones, and simplifying only makes programs shallower.
    double stack[kMaxStack];
    int top = 0;
    for (const Token &token : m_program) {
        const int32_t kind = token.t;
        if (kind == Constant) {
            stack[top++] = token.v;
        } else if (kind == Variable) {
            stack[top++] = values[int(token.v)];
        } else if (isBinary(kind)) {
            // The right operand was pushed last, so it is popped first; the result overwrites the
            // left one in place.
            const double b = stack[--top];
            stack[top - 1] = applyBinary(kind, stack[top - 1], b);
        } else if (kind == Rnd) {
            // Has to be tested before isUnary, whose range includes Rnd.
            stack[top - 1] *= QLFRandom(&m_seed);
        } else if (isUnary(kind)) {
            stack[top - 1] = applyUnary(kind, stack[top - 1]);
        } else if (kind == Dup && top > 0 && top < kMaxStack) {
            stack[top] = stack[top - 1];
            ++top;
        }
    }
    if (top <= 0)
        return 0.0;
    const double result = stack[top - 1];
    // Only the final value is checked. An infinity on the way may still lead to a finite result,
    // as in 1 / (1 / 0), which is 0.
    return std::isfinite(result) ? result : 0.0;
}

// Removed tokens become Nop during the pass and are taken out at its end, so indices stay steady
// while it runs. "1 + 2 + 3" is 1 2 add 3 add: the first pass gives 3 3 add, since the second add
// finds a Nop two places back, and the next pass gives 6.
bool QLFunctionParser::optimizeStep()
{
    const qsizetype count = m_program.size();
    std::vector<char> wasConstant(size_t(count), 0);
    // A token counts as a constant when it was one as the pass reached it and
    // has not been removed since: each pass folds one level.
    auto constantAt = [&](qsizetype at) { return at >= 0 && wasConstant[size_t(at)] && m_program[at].t == Constant; };
    auto remove = [&](qsizetype at) { m_program[at] = Token{Nop, 0.0}; };

    for (qsizetype i = 0; i < count; ++i) {
        const int32_t kind = m_program[i].t;
        if (kind == Constant) {
            wasConstant[size_t(i)] = 1;
        } else if (isBinary(kind)) {
            if (constantAt(i - 1) && constantAt(i - 2)) {
                const double a = m_program[i - 2].v;
                const double b = m_program[i - 1].v;
                double folded;
                if (kind == Min)
                    folded = QLFMin(a, b);
                else if (kind == Max)
                    folded = QLFMax(a, b);
                else
                    folded = applyBinary(kind, a, b);
                // The result takes the place of the left operand, and the other two tokens go.
                m_program[i - 2].v = folded;
                remove(i - 1);
                remove(i);
            }
        } else if (isUnary(kind) && kind != Rnd) {
            // Rnd is left out of this branch, so its token stays and is evaluated anew on every
            // call, even with a constant argument.
            if (i > 0) {
                const int32_t before = m_program[i - 1].t;
                // Rewrites a pair of neighbouring functions: -(-x) is x, abs(-x) is abs(x), and
                // sqr, cos and rect ignore the sign, so an abs before them is dropped.
                if (kind == Neg && before == Neg) {
                    remove(i - 1);
                    remove(i);
                } else if (kind == Abs && (before == Abs || before == Neg)) {
                    remove(i - 1);
                } else if ((kind == Sqr || kind == Cos || kind == Rect) && before == Abs) {
                    remove(i - 1);
                } else if (kind == Plus && before == Abs) {
                    // An absolute value is not negative, so here the plus is dropped and the abs
                    // stays.
                    remove(i);
                }
            }
            if (m_program[i].t != Nop && constantAt(i - 1)) {
                const double x = m_program[i - 1].v;
                m_program[i - 1].v = kind == Sqr ? std::pow(x, 2.0) : applyUnary(kind, x);
                remove(i);
            }
        }
    }
    m_program.removeIf([](const Token &token) { return token.t == Nop; });
    // Each fold or rewrite removes at least one token, so an unchanged size means the pass found
    // nothing to do.
    return m_program.size() != count;
}

bool QLFunctionParser::optimize()
{
    bool changed = false;
    // Must come to an end, because a pass that returns true has made the program shorter.
    while (optimizeStep())
        changed = true;
    return changed;
}

int QLFunctionParser::variablePositionFromEnd(const QString &name) const { return int(m_variables.lastIndexOf(name)); }

// Searches the program and not the text, so a listed name the formula does not use gives false.
bool QLFunctionParser::containsVariable(const QString &name) const
{
    const int position = variablePositionFromEnd(name);
    if (position < 0)
        return false;
    for (const Token &token : m_program)
        if (token.t == Variable && int(token.v) == position)
            return true;
    return false;
}

// With x = 2, "x + 1" goes from x 1 add to 2 1 add and is folded to 3. The name list is untouched,
// so the positions of the other variables stay valid, and so is the text: parsing it again brings
// the variable back.
void QLFunctionParser::replaceVariable(const QString &name, double value)
{
    const int position = variablePositionFromEnd(name);
    if (position >= 0)
        for (Token &token : m_program)
            if (token.t == Variable && int(token.v) == position)
                token = Token{Constant, value};
    optimize();
}

QString QLFunctionParser::commandString() const
{
    QString text;
    for (qsizetype i = 0; i < m_program.size(); ++i) {
        const Token &token = m_program[i];
        if (token.t == Constant) {
            // Four decimals are meant for reading; small constants show as 0.0000 though the
            // program keeps their full value.
            text += QString::asprintf("%.4f", token.v);
        } else if (token.t == Variable) {
            const int position = int(token.v);
            // The names may have been replaced by a shorter list since parsing; a position beyond
            // its end is written as "$2", for example.
            text += position < m_variables.size() ? m_variables[position] : QStringLiteral("$%1").arg(position);
        } else if (token.t >= 0 && token.t <= Saw) {
            text += QLatin1String(kWords[token.t]);
        } else {
            text += QStringLiteral("?");
        }
        text += i + 1 < m_program.size() ? QStringLiteral(" ") : QStringLiteral(".");
    }
    return text;
}
