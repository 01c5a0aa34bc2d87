/*
 * Checks a formula parser from text to number: the formula becomes a postfix program, constant
 * parts are folded and needless steps dropped, and the program then runs on values given by the
 * caller. Variable names are set before the formula, because parsing resolves identifiers against
 * them and reports an unknown one as an error. The program text, with operands before their
 * operator, numbers at four decimals and a closing period, shows what simplification did;
 * evaluation shows that the meaning survived. Parsers are local to a test or a table row, so no
 * error, program or random state leaks between cases.
 */
#include "QLFunctionParser.h"

#include "MathUtilities.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Parses and evaluates in one go. The values are matched to the variable names by position, so the
// array needs an entry for each name; the null default is for formulas that read no variable. A
// failed parse is reported without stopping the test, and the result is still returned.
double evaluate(const QString &formula, const QStringList &variables = {}, const double *values = nullptr)
{
    QLFunctionParser parser;
    parser.setVariableNames(variables);
    EXPECT_TRUE(parser.setFunctionString(formula))
        << formula.toStdString() << ": " << parser.errorString().toStdString();
    return parser.resultForVariableValues(values);
}

// Returns the postfix text as it stands after a successful parse, so simplification has already
// been applied. The name x is declared by default, because a formula made only of constants would
// usually fold to a single number.
QString program(const QString &formula, const QStringList &variables = {QStringLiteral("x")})
{
    QLFunctionParser parser;
    parser.setVariableNames(variables);
    EXPECT_TRUE(parser.setFunctionString(formula)) << formula.toStdString();
    return parser.commandString();
}

TEST(QLFunctionParserTest, FormulaResults)
{
    // Several rows pin down grouping. Powers group from the left, so 2 ^ 3 ^ 2 is 8 ^ 2 = 64, and
    // a leading minus binds tighter than the power, so -2 ^ 2 is 4. A function without parentheses
    // takes the whole sum after it: sin 30 + 60 is sin(90) = 1, while sin(30) + 60 is 60.5. Angles
    // are in degrees, and undefined results such as 1 / 0 or log(-1) come out as 0.
    const struct {
        const char *formula;
        double expected;
        // Largest absolute difference allowed; 0 demands exact equality.
        double tolerance;
    } cases[] = {
        {"2 + 3 * 4", 14, 0},
        {"2 ^ 3 ^ 2", 64, 0},
        {"-2 ^ 2", 4, 0},
        {"2 ^ -1", 0.5, 0},
        {"--3", 3, 0},
        {"+-+3", -3, 0},
        {"10 - 4 - 3", 3, 0},
        {"24 / 4 / 2", 3, 0},
        {"7 % 3", 1, 0},
        {"-7 % 3", 2, 0},
        {"7 % -3", -2, 0},
        {"sin(30)", 0.5, 1e-9},
        {"cos(60)", 0.5, 1e-9},
        {"tan(45)", 1, 1e-9},
        {"asin(1)", 90, 1e-7},
        {"acos(0)", 90, 1e-7},
        {"atan(1)", 45, 1e-7},
        {"saw(0.25)", 0.5, 0},
        {"saw(0.5)", 1, 0},
        {"saw(-0.25)", 0.5, 0},
        {"saw(1.75)", 0.5, 0},
        {"rect(0.5)", 1, 0},
        {"rect(-0.5)", 1, 0},
        {"rect(0.6)", 0, 0},
        {"plus(-3)", 0, 0},
        {"plus(2.5)", 2.5, 0},
        {"min(3, 4)", 3, 0},
        {"max(3, 4)", 4, 0},
        {"sin 30 + 60", 1, 1e-9},
        {"sin(30) + 60", 60.5, 1e-9},
        {"sqrt 16", 4, 0},
        {"sqr(-3)", 9, 0},
        {"abs(-2.5)", 2.5, 0},
        {"sgn(-4) + sgn(0) * 10 + sgn(7) * 100", 99, 0},
        {"floor(-1.5) + ceil(1.2) * 10", 18, 0},
        {"exp(1) - e", 0, 0},
        {"log(e ^ 2)", 2, 1e-12},
        {"2 * pi", 2 * M_PI, 1e-12},
        {"1.5e2 + .5", 150.5, 0},
        {"1 / 0", 0, 0},
        {"log(-1)", 0, 0},
        {"  ( 1 + 2 ) * ( 3 )  ", 9, 0},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(evaluate(QString::fromLatin1(c.formula)), c.expected, c.tolerance) << c.formula;
}

TEST(QLFunctionParserTest, VariablesTakeTheCallersValues)
{
    const double values[] = {3, -2};
    // The order decides the binding: x reads 3 and y reads -2, so x - y * 2 is 3 + 4 = 7.
    const QStringList xy{QStringLiteral("x"), QStringLiteral("y")};
    EXPECT_EQ(evaluate(QStringLiteral("x ^ 2"), xy, values), 9.0);
    EXPECT_EQ(evaluate(QStringLiteral("x - y * 2"), xy, values), 7.0);
    EXPECT_EQ(evaluate(QStringLiteral("max(y, x) + min(y, x)"), xy, values), 1.0);
    // A variable named like a constant hides it.
    EXPECT_EQ(evaluate(QStringLiteral("pi"), {QStringLiteral("pi")}, values), 3.0);
}

TEST(QLFunctionParserTest, ErrorsAndTheirPositions)
{
    const struct {
        const char *formula;
        const char *message;
        // Offset just past the last token accepted or identifier read, before any blanks that
        // follow. In "2 * )" that is 3, right after the asterisk, not 4 where the parenthesis
        // stands; in "2 + sine(1)" it is 8, the end of the unknown name.
        int location;
    } cases[] = {
        {"min 3, 4", "'(' expected", 3}, {"max(3 4)", "',' expected", 5},
        {"min(3, 4", "')' expected", 8}, {"(2", "')' expected", 2},
        {"2 +", "Value expected", 3},    {"2 * )", "Value expected", 3},
        {"y", "Unknown identifier", 1},  {"2 + sine(1)", "Unknown identifier", 8},
        {"2 3", "Syntax error", 1},      {"", "Value expected", 0},
    };
    for (const auto &c : cases) {
        QLFunctionParser parser;
        parser.setVariableNames({QStringLiteral("x")});
        EXPECT_FALSE(parser.setFunctionString(QString::fromLatin1(c.formula))) << c.formula;
        EXPECT_EQ(parser.errorString().toStdString(), c.message) << c.formula;
        EXPECT_EQ(parser.errorLocation(), c.location) << c.formula;
        // What was read before the error is kept but never evaluated.
        EXPECT_EQ(parser.resultForVariableValues(nullptr), 0.0) << c.formula;
    }
}

TEST(QLFunctionParserTest, FailedParseKeepsThePartialProgramAndANewFormulaClearsTheError)
{
    QLFunctionParser parser;
    EXPECT_FALSE(parser.setFunctionString(QStringLiteral("1 + 2 +")));
    // The failed parse leaves the program unfolded; after a successful one the two constants would
    // have become 3.0000.
    EXPECT_EQ(parser.commandString(), QStringLiteral("1.0000 2.0000 add."));
    EXPECT_TRUE(parser.setFunctionString(QStringLiteral("4")));
    EXPECT_TRUE(parser.errorString().isNull());
    EXPECT_EQ(parser.resultForVariableValues(nullptr), 4.0);
}

TEST(QLFunctionParserTest, SimplifiedPrograms)
{
    // An operator folds only when its operands are constants. Sums group from the left, so x + 2 +
    // 3 is (x + 2) + 3 and keeps both additions, while x + 2 * 3 folds its product. An inner abs
    // is dropped where the outer function ignores the sign, as in sqr or cos, but stays under
    // sqrt, where it changes the result for negative x. A call of rnd stays even with a constant
    // argument, since folding would freeze one random value.
    const struct {
        const char *formula;
        const char *expected;
    } cases[] = {
        {"x^2 + 1", "x 2.0000 pow 1.0000 add."},
        {"2 * 3 + x", "6.0000 x add."},
        {"abs(abs(x))", "x abs."},
        {"abs(-x)", "x abs."},
        {"--x", "x."},
        {"---x", "x neg."},
        {"sqr(abs(x))", "x sqr."},
        {"cos(abs(x))", "x cos."},
        {"rect(abs(x))", "x rect."},
        {"plus(abs(x))", "x abs."},
        {"sqrt(abs(x))", "x abs sqrt."},
        {"-(2 + 3) * 4 + x", "-20.0000 x add."},
        {"sqrt(sqrt(16)) + x", "2.0000 x add."},
        {"x + 2 * 3", "x 6.0000 add."},
        {"x + 2 + 3", "x 2.0000 add 3.0000 add."},
        {"max(2, 1) - x", "2.0000 x sub."},
        {"rnd(2)", "2.0000 rnd."},
        {"x % 3 / e", "x 3.0000 mod 2.7183 div."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(program(QString::fromLatin1(c.formula)).toStdString(), c.expected) << c.formula;
}

TEST(QLFunctionParserTest, ReplacingAVariableFoldsEveryLevel)
{
    // (4 + 2) * 3 - 1 takes three passes, one operator each.
    QLFunctionParser parser;
    parser.setVariableNames({QStringLiteral("x")});
    ASSERT_TRUE(parser.setFunctionString(QStringLiteral("(x + 2) * 3 - 1")));
    EXPECT_EQ(parser.commandString(), QStringLiteral("x 2.0000 add 3.0000 mul 1.0000 sub."));
    // The passes give 6, then 18, then 17. They all run inside this call, so the explicit step
    // below finds nothing left to change.
    parser.replaceVariable(QStringLiteral("x"), 4);
    EXPECT_EQ(parser.commandString(), QStringLiteral("17.0000."));
    EXPECT_FALSE(parser.optimizeStep());
}

TEST(QLFunctionParserTest, ReplaceAndContainVariables)
{
    QLFunctionParser parser;
    parser.setVariableNames({QStringLiteral("x"), QStringLiteral("y")});
    ASSERT_TRUE(parser.setFunctionString(QStringLiteral("x * 3 + 1")));
    EXPECT_TRUE(parser.containsVariable(QStringLiteral("x")));
    // A declared name that the formula does not use counts as absent, just like z, which was never
    // declared.
    EXPECT_FALSE(parser.containsVariable(QStringLiteral("y")));
    EXPECT_FALSE(parser.containsVariable(QStringLiteral("z")));
    parser.replaceVariable(QStringLiteral("x"), 2);
    EXPECT_EQ(parser.commandString(), QStringLiteral("7.0000."));
    EXPECT_FALSE(parser.containsVariable(QStringLiteral("x")));
    EXPECT_EQ(parser.resultForVariableValues(nullptr), 7.0);
}

TEST(QLFunctionParserTest, RandomValuesFollowTheSeed)
{
    // After QLSetSeed(1) the generator gives about 0.92085, then 0.44978; a
    // parser seeded with the state 1 reaches the same numbers through rnd.
    QLFunctionParser parser;
    ASSERT_TRUE(parser.setFunctionString(QStringLiteral("rnd(10)")));
    uint32_t seeded = 0;
    QLSetSeed(&seeded, 1);
    // Takes the generator state that QLSetSeed left behind, not the seed number 1.
    parser.setSeed(seeded);
    EXPECT_NEAR(parser.resultForVariableValues(nullptr), 9.2085, 1e-3);
    // The state carries over between evaluations, so the same program now yields 10 * 0.44978.
    EXPECT_NEAR(parser.resultForVariableValues(nullptr), 4.4978, 1e-3);
}

TEST(QLFunctionParserTest, CopyParsesTheSameFormulaAgain)
{
    QLFunctionParser parser;
    QObject delegate;
    parser.setDelegate(&delegate);
    parser.setVariableNames({QStringLiteral("a")});
    // One product folds and the other cannot, so the copy's program shows both the simplification
    // and the variable name carried over.
    ASSERT_TRUE(parser.setFunctionString(QStringLiteral("a * 2 + 2 * 3")));
    const QLFunctionParser copy(parser);
    EXPECT_EQ(copy.delegate(), &delegate);
    EXPECT_EQ(copy.functionString(), parser.functionString());
    EXPECT_EQ(copy.commandString(), QStringLiteral("a 2.0000 mul 6.0000 add."));
}

TEST(QLFunctionParserTest, EmptyProgramsGiveZeroAndNoFormulaKeepsTheProgram)
{
    QLFunctionParser parser;
    EXPECT_EQ(parser.resultForVariableValues(nullptr), 0.0);
    EXPECT_EQ(parser.commandString(), QString());
    ASSERT_TRUE(parser.setFunctionString(QStringLiteral("5")));
    // A null string reports success and leaves the earlier program in place.
    EXPECT_TRUE(parser.setFunctionString(QString()));
    EXPECT_EQ(parser.resultForVariableValues(nullptr), 5.0);
}

TEST(QLFunctionParserTest, ProgramsBeyondTheLimitsAreRefused)
{
    // 64 pending values fit: 1+(1+(...(1+1)...)) with 63 additions.
    QString deep = QStringLiteral("1");
    // Each round leaves one more left operand waiting for its addition: 63 of them plus the
    // innermost value make 64.
    for (int i = 0; i < 63; ++i)
        deep = QStringLiteral("1+(") + deep + QStringLiteral(")");
    QLFunctionParser parser;
    parser.setVariableNames({QStringLiteral("x")});
    const double one = 1;
    deep.replace(0, 1, QStringLiteral("x"));
    ASSERT_TRUE(parser.setFunctionString(deep)) << parser.errorString().toStdString();
    EXPECT_EQ(parser.resultForVariableValues(&one), 64.0);

    // One more needs 65.
    EXPECT_FALSE(parser.setFunctionString(QStringLiteral("x+(") + deep + QStringLiteral(")")));
    EXPECT_EQ(parser.errorString(), QStringLiteral("Formula nested too deeply"));
    EXPECT_EQ(parser.resultForVariableValues(&one), 0.0);

    // 256 tokens x+x+...: 511 tokens fit, 513 do not.
    QString sum = QStringLiteral("x");
    // Variables keep the additions from folding: 256 values and 255 operators make 511 tokens.
    // Grouping from the left keeps at most two values pending, so only the length limit is tested
    // here.
    for (int i = 0; i < 255; ++i)
        sum += QStringLiteral("+x");
    ASSERT_TRUE(parser.setFunctionString(sum));
    EXPECT_EQ(parser.program().size(), 511);
    EXPECT_EQ(parser.resultForVariableValues(&one), 256.0);
    EXPECT_FALSE(parser.setFunctionString(sum + QStringLiteral("+x")));
    EXPECT_EQ(parser.errorString(), QStringLiteral("Formula too long"));
    EXPECT_EQ(parser.resultForVariableValues(&one), 0.0);

    // Deep parentheses around one value need no stack but are still bounded.
    const QString parens = QString(100000, u'(') + QStringLiteral("1") + QString(100000, u')');
    EXPECT_FALSE(parser.setFunctionString(parens));
    EXPECT_EQ(parser.errorString(), QStringLiteral("Formula nested too deeply"));
}

} // namespace
