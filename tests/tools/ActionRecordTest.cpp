/*
 * Pins down the text form of action records and the way back from a record to a tool's settings.
 * In one direction a tool from the catalog is reset, given field texts and asked for its record,
 * which is compared with exact lines or fragments. In the other, property list text is parsed,
 * matched to a tool by its ActionTitle and handed to a fresh tool, whose fields or cast are then
 * read. Number and time formatting, the catalog's words and the messages for refused records are
 * checked as well.
 */
#include "ActionRecord.h"
#include "BalanceModule.h"
#include "LevelsModule.h"
#include "PropertyListText.h"
#include "ToolCatalog.h"
#include "ToolTestSupport.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Only the form is checked, since the time differs from run to run. The anchors make it cover the
// whole line, from the four-space indent to the semicolon.
const QRegularExpression kUpdateTime(
    QStringLiteral("^    UpdateTime = \"\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}\";$"));

// Compares a record line by line with the expected lines, in which "TIME"
// stands for the UpdateTime line (whose form is checked instead).
void expectRecord(const QString &record, const QStringList &expected)
{
    // The final newline is required and then cut off, as splitting with it in place would give an
    // extra empty line. A failed ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(record.endsWith(QLatin1Char('\n')));
    const QStringList lines = record.chopped(1).split(QLatin1Char('\n'));
    // Must stop on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(lines.size(), expected.size()) << record.toStdString();
    for (int i = 0; i < lines.size(); ++i) {
        if (expected[i] == QLatin1String("TIME"))
            EXPECT_TRUE(kUpdateTime.match(lines[i]).hasMatch()) << lines[i].toStdString();
        else
            EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
    }
}

// Builds tools in two ways: from field texts, as if typed, and from a record. The tools are made
// with the fixture's host, so a test must not keep one beyond its own body.
class ActionRecordTest : public ::testing::Test {
protected:
    ActionRecordTest() { host.hasDocument = false; }

    // A fresh, reset tool of the catalog with some field texts.
    std::unique_ptr<Module> tool(const QString &name, const QStringList &texts = {})
    {
        // The name must be in the catalog, as the result of the lookup is used without a check.
        std::unique_ptr<Module> made = findTool(name)->make(host);
        made->resetInspector();
        // Texts go to rows 0, 1, 2 and so on; rows without a text keep their reset values.
        for (int row = 0; row < texts.size(); ++row)
            made->setFieldText(row, texts[row]);
        // Called once after the last text, so the tool takes up the complete set of fields and not
        // a half-changed one.
        made->parametersChanged(nullptr);
        return made;
    }
    // A fresh, reset tool of the kind a record names, given the record's
    // values; none, with *error, when the record is refused.
    std::unique_ptr<Module> taken(const PropertyList &given, QString *error)
    {
        PropertyList record;
        const ToolDescription *named = nullptr;
        // A record can be refused at two points: here, when it is no single record or names no
        // tool, and in takeActionRecord, when a value is absent or malformed. Both fill *error,
        // and `named` is used only after the first step succeeds.
        if (!actionRecordOf(given, &record, &named, error))
            return nullptr;
        std::unique_ptr<Module> made = tool(named->name);
        if (!made->takeActionRecord(record, error))
            return nullptr;
        return made;
    }

    FakeHost host;
};

// The lines are compared exactly, so key order, indentation, quoting and the number of decimals
// are all part of the format: six decimals for Brightness and Balance values, three for Levels
// coordinates, four for the others. Changing any of them in a tool breaks this test.
TEST_F(ActionRecordTest, RecordsAfterReset)
{
    expectRecord(tool("brightness")->quillaryActionRepresentation(),
                 {"{", "    ActionTitle = \"Brightness\";", "    Brightness = \"0.000000\";", "    Compositing = Copy;",
                  "    Contrast = \"0.000000\";", "    Intensity = 1;", "    Midtone = \"0.000000\";",
                  "    ModuleName = BrightnessContrast;", "TIME", "}"});
    // Each coordinate pairs a mark with a fixed quarter step. After a reset the two are equal, so
    // the curve is the straight line from 0 to 1.
    expectRecord(tool("levels")->quillaryActionRepresentation(),
                 {"{", "    ActionTitle = \"Levels\";", "    Compositing = Copy;", "    Curve = {",
                  "        Coordinate1 = \"0.000 0.000\";", "        Coordinate2 = \"0.250 0.250\";",
                  "        Coordinate3 = \"0.500 0.500\";", "        Coordinate4 = \"0.750 0.750\";",
                  "        Coordinate5 = \"1.000 1.000\";", "        Dimension = 2;",
                  "        SplineClass = QLCatmullRomSpline;", "    };", "    Intensity = 1;",
                  "    ModuleName = CorrectionCurve;", "TIME", "}"});
    // Yellow comes after UpdateTime.
    expectRecord(tool("balance")->quillaryActionRepresentation(),
                 {"{", "    ActionTitle = \"Balance\";", "    Compositing = Copy;", "    Cyan = \"0.000000\";",
                  "    Intensity = 1;", "    Luminosity = 0;", "    Magenta = \"0.000000\";",
                  "    ModuleName = ColorCast;", "TIME", "    Yellow = \"0.000000\";", "}"});
    expectRecord(tool("saturation")->quillaryActionRepresentation(),
                 {"{", "    ActionTitle = \"Saturation\";", "    Compositing = Copy;", "    Intensity = 1;",
                  "    ModuleName = ColorSaturation;", "    Saturation = \"0.0000\";", "TIME", "}"});
    expectRecord(tool("tone")->quillaryActionRepresentation(),
                 {"{", "    ActionTitle = \"Tone\";", "    Compositing = Copy;", "    Intensity = 1;",
                  "    ModuleName = ToneGain;", "    Red = \"0.0000\";", "    Yellow = \"0.0000\";",
                  "    Green = \"0.0000\";", "    Cyan = \"0.0000\";", "    Blue = \"0.0000\";",
                  "    Magenta = \"0.0000\";", "TIME", "}"});
    // A reset does not mean zero everywhere: MaxChange starts at 0.2 and NoiseLevel at 0.02. The
    // catalog name "sharpness" also differs from the title "Sharp" that the record carries.
    expectRecord(tool("sharpness")->quillaryActionRepresentation(),
                 {"{", "    ActionTitle = \"Sharp\";", "    Compositing = Copy;", "    Intensity = 1;",
                  "    MaxChange = \"0.2000\";", "    ModuleName = UnsharpMask;", "    NoiseLevel = \"0.0200\";",
                  "    Strength = \"0.0000\";", "TIME", "}"});
    expectRecord(tool("noise-reduction")->quillaryActionRepresentation(),
                 {"{", "    ActionTitle = \"Noise Reduction\";", "    Compositing = Copy;", "    Intensity = 1;",
                  "    ModuleName = NoiseReduction;", "    NoiseLevel = \"0.0000\";", "    Reduction = \"0.7500\";",
                  "TIME", "}"});
}

TEST_F(ActionRecordTest, RecordsCarryTheFieldsUnclamped)
{
    // Fields hold percentages and the record holds fractions: 12.5 becomes 0.125000, and 250
    // becomes 2.500000 without being cut to 1.
    expectRecord(tool("brightness", {"12.5", "-30", "250"})->quillaryActionRepresentation(),
                 {"{", "    ActionTitle = \"Brightness\";", "    Brightness = \"0.125000\";", "    Compositing = Copy;",
                  "    Contrast = \"-0.300000\";", "    Intensity = 1;", "    Midtone = \"2.500000\";",
                  "    ModuleName = BrightnessContrast;", "TIME", "}"});
    // The rows' order, not the alphabet's; "1e1" is 10.
    expectRecord(tool("tone", {"80", "-12.34", "0", "-60", "100", "1e1"})->quillaryActionRepresentation(),
                 {"{", "    ActionTitle = \"Tone\";", "    Compositing = Copy;", "    Intensity = 1;",
                  "    ModuleName = ToneGain;", "    Red = \"0.8000\";", "    Yellow = \"-0.1234\";",
                  "    Green = \"0.0000\";", "    Cyan = \"-0.6000\";", "    Blue = \"1.0000\";",
                  "    Magenta = \"0.1000\";", "TIME", "}"});
    // The tool works with -100 but the record says what the field holds.
    expectRecord(tool("sharpness", {"-250", "5", "33.3"})->quillaryActionRepresentation(),
                 {"{", "    ActionTitle = \"Sharp\";", "    Compositing = Copy;", "    Intensity = 1;",
                  "    MaxChange = \"0.3330\";", "    ModuleName = UnsharpMask;", "    NoiseLevel = \"0.0500\";",
                  "    Strength = \"-2.5000\";", "TIME", "}"});
    const QString saturation = tool("saturation", {"45.5"})->quillaryActionRepresentation();
    EXPECT_TRUE(saturation.contains(QLatin1String("\n    Saturation = \"0.4550\";\n")));
}

TEST_F(ActionRecordTest, LevelsRecordsTheSpacedMarks)
{
    // Typed 50, 50, 50, 50, 52 are spaced to 0.47 ... 0.55: the record
    // carries the marks, not the texts.
    const QString record = tool("levels", {"50", "50", "50", "50", "52"})->quillaryActionRepresentation();
    // The marks end up 0.02 apart, while the second number of each pair stays at its quarter step
    // whatever was typed.
    for (const char *line : {"        Coordinate1 = \"0.470 0.000\";\n", "        Coordinate2 = \"0.490 0.250\";\n",
                             "        Coordinate3 = \"0.510 0.500\";\n", "        Coordinate4 = \"0.530 0.750\";\n",
                             "        Coordinate5 = \"0.550 1.000\";\n"})
        EXPECT_TRUE(record.contains(QLatin1String(line))) << line;
}

TEST_F(ActionRecordTest, BalanceCasts)
{
    // The texts are the amount and the hue. Each cast is the luminosity L minus that colour's
    // channel: for 50/0, Cyan = 0.150391 - 0.5 = -0.349609, while Magenta and Yellow equal L
    // because green and blue are 0. An amount of 0 gives no cast at any hue.
    const struct {
        QStringList texts;
        const char *cyan;
        const char *magenta;
        const char *yellow;
    } cases[] = {
        // r = 0.5: L = 0.5 x 77/256 = 0.150390625.
        {{"50", "0"}, "-0.349609", "0.150391", "0.150391"},
        // r = 1, g = 0.5: L = 75.5/256 + 77/256 = 0.595703125.
        {{"100", "30"}, "-0.404297", "0.095703", "0.595703"},
        {{"0", "123"}, "0.000000", "0.000000", "0.000000"},
        // Not clamped: r = 3, L = 231/256 = 0.90234375.
        {{"300", "0"}, "-2.097656", "0.902344", "0.902344"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.texts.join(QLatin1Char('/')).toStdString());
        const QString record = tool("balance", c.texts)->quillaryActionRepresentation();
        EXPECT_TRUE(record.contains(QStringLiteral("\n    Cyan = \"%1\";\n").arg(QLatin1String(c.cyan))));
        EXPECT_TRUE(record.contains(QStringLiteral("\n    Magenta = \"%1\";\n").arg(QLatin1String(c.magenta))));
        // The pattern runs on to the closing brace, so Yellow must also be the last key of the
        // record.
        EXPECT_TRUE(record.contains(QStringLiteral("\n    Yellow = \"%1\";\n}\n").arg(QLatin1String(c.yellow))));
    }
}

TEST_F(ActionRecordTest, BalanceTablesFromACast)
{
    BalanceModule balance(host);
    balance.resetInspector();
    // The 50/0 and 100/30 casts as their records carry them give the
    // offsets of those settings: floor(-Cyan x 255 + 0.5) and so on.
    balance.setCast({-0.349609, 0.150391, 0.150391});
    // Red: 0.349609 x 255 + 0.5 = 89.65, so 89. Green: -0.150391 x 255 + 0.5 = -37.85, and floor
    // takes it down to -38, where cutting off the fraction would give -37.
    EXPECT_EQ(balance.offsets(), (std::array<int32_t, 3>{89, -38, -38}));
    EXPECT_EQ(balance.redTransfer()[0], 89);
    // A table entry is the level plus the offset, held at 0 from below: 37 - 38 would be -1, while
    // 100 - 38 = 62.
    EXPECT_EQ(balance.greenTransfer()[37], 0);
    EXPECT_EQ(balance.greenTransfer()[100], 62);
    balance.setCast({-0.404297, 0.095703, 0.595703});
    EXPECT_EQ(balance.offsets(), (std::array<int32_t, 3>{103, -24, -152}));
    // The cast is what the record then says.
    EXPECT_TRUE(balance.quillaryActionRepresentation().contains(QLatin1String("\n    Cyan = \"-0.404297\";\n")));

    // A changed field ends the cast; so does a reset.
    balance.setFieldText(BalanceModule::Amount, QStringLiteral("25"));
    balance.setFieldText(BalanceModule::Hue, QStringLiteral("-90"));
    balance.parametersChanged(nullptr);
    // These offsets come from the two fields; the cast set earlier would still give 103, -24,
    // -152.
    EXPECT_EQ(balance.offsets(), (std::array<int32_t, 3>{15, -17, 47}));
    // A cast that moves red by floor(127.5 + 0.5) = 128, so the zeros after the reset show that it
    // is gone.
    balance.setCast({-0.5, 0, 0});
    balance.resetInspector();
    EXPECT_EQ(balance.offsets(), (std::array<int32_t, 3>{0, 0, 0}));
}

TEST(ActionRecordFormat, NumbersAndTimes)
{
    // Not-a-number and infinity become an unsigned zero, so a record never carries text that
    // cannot be read back as a number. A tiny negative value keeps its sign as "-0.000", large
    // values are written without an exponent, and 0.5 with no decimals, an exact tie, goes to 0.
    const struct {
        double value;
        int decimals;
        const char *text;
    } cases[] = {
        {0.1234, 4, "0.1234"},  {-2.5, 4, "-2.5000"}, {0.0005, 4, "0.0005"},   {1e20, 3, "100000000000000000000.000"},
        {-0.0004, 3, "-0.000"}, {NAN, 6, "0.000000"}, {-INFINITY, 3, "0.000"}, {0.5, 0, "0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(actionNumber(c.value, c.decimals), QLatin1String(c.text)) << c.value;

    const QDate date(2026, 3, 4);
    const QTime time(5, 6, 7);
    // The zone is given in seconds east of UTC: -(18000 + 1800) = -19800 must read -0530, with the
    // one sign covering hours and minutes. UTC is written +0000, not as a letter.
    EXPECT_EQ(actionUpdateTime(QDateTime(date, time, QTimeZone(-(5 * 3600 + 30 * 60)))),
              QStringLiteral("2026-03-04 05:06:07 -0530"));
    EXPECT_EQ(actionUpdateTime(QDateTime(date, time, QTimeZone(3600))), QStringLiteral("2026-03-04 05:06:07 +0100"));
    EXPECT_EQ(actionUpdateTime(QDateTime(date, time, QTimeZone::utc())), QStringLiteral("2026-03-04 05:06:07 +0000"));
}

TEST(ActionRecordWords, OneFixedBareWordPerTool)
{
    // A set drops duplicates, so its size equals the catalog's only when the words all differ.
    QSet<QString> words;
    for (const ToolDescription *tool : toolCatalog()) {
        SCOPED_TRACE(tool->name.toStdString());
        // Letters alone, because records write the ModuleName without quotes.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z]+$")).match(tool->moduleName).hasMatch());
        words.insert(tool->moduleName);
        // A record's ActionTitle leads back to its tool alone.
        EXPECT_EQ(findToolTitled(tool->actionTitle), tool);
    }
    EXPECT_EQ(words.size(), qsizetype(toolCatalog().size())) << "no two tools share a ModuleName";
}

// Lists the texts in row order, the same order in which the fixture's tool() sets them.
QStringList fieldTexts(const Module &tool)
{
    QStringList texts;
    for (int row = 0; row < tool.fieldCount(); ++row)
        texts << tool.fieldText(row);
    return texts;
}

// These records leave out Compositing, Intensity, ModuleName and UpdateTime and are still
// accepted: the title and the tool's own values are enough. Values may be quoted or bare, and the
// record may be a dictionary itself or text inside a list.
TEST_F(ActionRecordTest, SettingsFromHandWrittenRecords)
{
    QString error;
    // The pasteboard form: a list holding the record's text.
    const PropertyList pasteboard = propertyListFromText(QStringLiteral(
        "(\"{ActionTitle = Brightness; Brightness = \\\"0.125000\\\"; Contrast = \\\"-0.1234\\\"; Midtone = 1;}\")"));
    std::unique_ptr<Module> brightness = taken(pasteboard, &error);
    ASSERT_TRUE(brightness) << error.toStdString();
    EXPECT_EQ(brightness->description(), findTool("brightness"));
    // The decimal point moves: "-12.34" reads as exactly what a user types.
    EXPECT_EQ(fieldTexts(*brightness), (QStringList{"12.5000", "-12.34", "100"}));

    const PropertyList levels = propertyListFromText(
        QStringLiteral("{ActionTitle = Levels; Curve = {Coordinate1 = \"0.100 0.000\"; Coordinate2 = \".3 0.25\";"
                       " Coordinate3 = \"0.500 0.500\"; Coordinate4 = \"0.750 0.750\"; Coordinate5 = \"1 1\";};}"));
    std::unique_ptr<Module> marks = taken(levels, &error);
    ASSERT_TRUE(marks) << error.toStdString();
    // The first number of each pair, with its point moved two places: "0.100" gives "10.0", and
    // ".3" and "1" are filled up to "30" and "100".
    EXPECT_EQ(fieldTexts(*marks), (QStringList{"10.0", "30", "50.0", "75.0", "100"}));

    const PropertyList balance = propertyListFromText(
        QStringLiteral("{ActionTitle = Balance; Cyan = \"-0.349609\"; Magenta = 0.150391; Yellow = \"0.25\";}"));
    std::unique_ptr<Module> cast = taken(balance, &error);
    ASSERT_TRUE(cast) << error.toStdString();
    // The cast, not the fields.
    EXPECT_EQ(fieldTexts(*cast), (QStringList{"0.0", "0.0"}));
    // The cast to BalanceModule relies on the title Balance having led to that class; any other
    // class would give a null pointer here.
    const BalanceModule::Cast given = qobject_cast<BalanceModule *>(cast.get())->cast();
    // Exact comparison of doubles is intended: the text must parse to the very value the literal
    // has.
    EXPECT_EQ((std::array<double, 3>{given.cyan, given.magenta, given.yellow}),
              (std::array<double, 3>{-0.349609, 0.150391, 0.25}));
}

TEST_F(ActionRecordTest, BadRecordsNameTheKey)
{
    // Each case has a record text and a part of the message it must cause. Keys are read in order
    // and the first bad one is reported: with Coordinate3 malformed, the absent Coordinate4 is not
    // mentioned. An error inside a list's text counts columns within that text: "{ActionTitle =
    // Tone" has 19 characters, so the missing ';' is at column 20.
    const struct {
        const char *text;
        const char *words;
    } cases[] = {
        {"{Brightness = \"0.1\";}", "the record has no 'ActionTitle'"},
        {"{ActionTitle = \"Blur\";}", "'ActionTitle' names no tool: \"Blur\""},
        {"{ActionTitle = (Tone);}", "'ActionTitle' names no tool: a list"},
        {"{ActionTitle = Sharp; Strength = 0; NoiseLevel = 0.02;}", "the record has no 'MaxChange'"},
        {"{ActionTitle = Saturation; Saturation = \"0.5x\";}", "'Saturation' is not a number: \"0.5x\""},
        {"{ActionTitle = Saturation; Saturation = \"nan\";}", "'Saturation' is not a number: \"nan\""},
        {"{ActionTitle = Saturation; Saturation = {};}", "'Saturation' is not a number: a dictionary"},
        {"{ActionTitle = Balance; Cyan = 0; Magenta = 0;}", "the record has no 'Yellow'"},
        {"{ActionTitle = Levels;}", "the record has no 'Curve'"},
        {"{ActionTitle = Levels; Curve = {Coordinate1 = \"0 0\"; Coordinate2 = \"0.25 0.25\";"
         " Coordinate3 = \"0.5\";};}",
         "'Curve.Coordinate3' is not a pair of numbers: \"0.5\""},
        {"{ActionTitle = Levels; Curve = {Coordinate1 = \"0 0\";};}", "the record has no 'Curve.Coordinate2'"},
        {"(a, b)", "a list must hold exactly one record, not 2"},
        {"(\"{ActionTitle = Tone\")", "the record in the list: line 1, column 20: expected ';'"},
        {"Copy", "not an action record"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const PropertyList record = propertyListFromText(QString::fromUtf8(c.text));
        // The text must parse as a property list, so that the refusal below comes from reading the
        // record and not from broken syntax around it.
        ASSERT_FALSE(record.isNone());
        QString error;
        EXPECT_FALSE(taken(record, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.words))) << error.toStdString();
    }
}

} // namespace
