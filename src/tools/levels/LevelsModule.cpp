/*
 * Turns five marks, the inputs that map to the output levels 0, 1/4, 1/2, 3/4 and 1, into a lookup
 * table through a spline and runs image rows through it. The marks live as fractions in m_marks
 * and as percent texts in the fields; applyFieldTexts goes from texts to marks, writeFieldTexts
 * the other way, and both note in m_appliedTexts the texts already dealt with. Typed text, moved
 * marks, a reset and a loaded record all go through parametersChanged, which rebuilds the tables
 * before the base class carries on. For deep images there is a second, 16-bit table, and
 * m_deepTransferMarks holds the marks it was built from.
 */
#include "LevelsModule.h"

#include "ActionRecord.h"
#include "ChannelHistogram.h"
#include "CompactBitmap.h"
#include "FieldValue.h"
#include "QLCatmullRomSpline.h"
#include "ToolDescription.h"

#include <algorithm>
#include <cmath>

namespace {

// An index out of range means the nearest end mark: -1 is mark 0 and 9 is mark 4.
int clampedIndex(int index) { return std::clamp(index, 0, LevelsModule::kMarkCount - 1); }

// The record's curve, and its pair for mark k.
const QString kCurveKey = QStringLiteral("Curve");
QString coordinateKey(int k) { return QStringLiteral("Coordinate%1").arg(k + 1); }

// The recursive step: the middle mark of the run a[0 .. n-1] is kept 0.02
// per place away from both ends (or put halfway when the run is too short
// for that), then both halves are spaced the same way.
void spaceRun(double *a, int n)
{
    if (n <= 2)
        return;
    const int h = n / 2;
    // For five marks from 0 to 1, h is 2 and the middle mark is held to 0.04 ... 0.96. When the
    // ends are at least 0.02 * (n - 1) apart, lo exceeds hi by rounding at most; adjustMarks
    // secures that 0.08 before it calls this.
    const double lo = a[0] + 0.02 * h;
    const double hi = a[n - 1] - 0.02 * (n - 1 - h);
    if (a[h] < lo && a[h] > hi)
        a[h] = (a[0] + a[n - 1]) / 2.0;
    else if (a[h] < lo)
        a[h] = lo;
    else if (a[h] > hi)
        a[h] = hi;
    // Both halves share a[h] as an end. A call never moves its own ends, so a[h] has to be settled
    // before the halves are spaced.
    spaceRun(a, h + 1);
    spaceRun(a + h, n - h);
}

} // namespace

const ToolDescription &LevelsModule::toolDescription()
{
    // Mark i starts at i/4. The record carries the marks as a curve, not
    // the fields; the pane has no sliders.
    static const ToolDescription tool{
        .name = QStringLiteral("levels"),
        .title = QStringLiteral(QT_TRANSLATE_NOOP("Tool", "Levels")),
        .actionTitle = QStringLiteral("Levels"),
        .moduleName = QStringLiteral("CorrectionCurve"),
        .fields =
            {
                {.key = QStringLiteral("mark0"),
                 .label = QStringLiteral(QT_TRANSLATE_NOOP("ToolField", "Black point")),
                 .defaultText = QStringLiteral("0.0"),
                 .minimum = 0.0},
                {.key = QStringLiteral("mark1"),
                 .label = QStringLiteral(QT_TRANSLATE_NOOP("ToolField", "Quarter tone")),
                 .defaultText = QStringLiteral("25.0"),
                 .minimum = 0.0},
                {.key = QStringLiteral("mark2"),
                 .label = QStringLiteral(QT_TRANSLATE_NOOP("ToolField", "Midtone")),
                 .defaultText = QStringLiteral("50.0"),
                 .minimum = 0.0},
                {.key = QStringLiteral("mark3"),
                 .label = QStringLiteral(QT_TRANSLATE_NOOP("ToolField", "Three-quarter tone")),
                 .defaultText = QStringLiteral("75.0"),
                 .minimum = 0.0},
                {.key = QStringLiteral("mark4"),
                 .label = QStringLiteral(QT_TRANSLATE_NOOP("ToolField", "White point")),
                 .defaultText = QStringLiteral("100.0"),
                 .minimum = 0.0},
            },
        .make = makeEngine<LevelsModule>,
    };
    return tool;
}

LevelsModule::LevelsModule(ModuleHost &host, QObject *parent) : Module(host, toolDescription(), parent)
{
    // Marks first, then texts: writeFieldTexts also notes the texts as applied, so the first
    // parametersChanged does not take the defaults for typed values.
    resetMarkPoints();
    writeFieldTexts();
    // Neutral until the first parametersChanged, without asking for a redraw.
    buildTransfer(m_marks, m_transfer);
}

double LevelsModule::markPoint(int index) const { return m_marks[size_t(clampedIndex(index))]; }

void LevelsModule::setMarkPoint(int index, double value)
{
    // Neither order nor spacing is checked here; adjustMarkPoints restores both afterwards.
    m_marks[size_t(clampedIndex(index))] = std::isfinite(value) ? value : 0.0;
}

void LevelsModule::adjustMarks(Marks &marks)
{
    // Ends at 0.50 and 0.52 spread about 0.51 to 0.47 and 0.55. Crossed ends have a negative
    // distance and are caught too: 0.9 and 0.1 become 0.46 and 0.54.
    if (marks[4] - marks[0] < 0.08) {
        const double mid = (marks[0] + marks[4]) / 2.0;
        marks[0] = mid - 0.04;
        marks[4] = mid + 0.04;
        // Only here are the ends kept within 0 ... 1; typed ends such as
        // -0.2 or 1.2 that are far enough apart stay.
        if (marks[0] < 0.0) {
            marks[0] = 0.0;
            marks[4] = 0.08;
        }
        if (marks[4] > 1.0) {
            marks[4] = 1.0;
            marks[0] = 0.92;
        }
    }
    // The ends must be final by now, as spaceRun moves only the marks between them.
    spaceRun(marks.data(), kMarkCount);
}

void LevelsModule::adjustMarkPoints()
{
    adjustMarks(m_marks);
    Q_EMIT marksChanged();
}

void LevelsModule::resetMarkPoints()
{
    for (int i = 0; i < kMarkCount; ++i)
        m_marks[size_t(i)] = fieldNumericValue(toolDescription().fields[size_t(i)].defaultText) / 100.0;
    Q_EMIT marksChanged();
}

void LevelsModule::writeFieldTexts()
{
    for (int i = 0; i < kMarkCount; ++i)
        setFieldText(i, QString::asprintf("%.1f", m_marks[size_t(i)] * 100.0));
    // The texts are rounded to a tenth of a percent while m_marks keeps its precision. Noting them
    // as applied stops parametersChanged from reading them back: a mark of 0.12345 shows as 12.3
    // and would otherwise turn into 0.123.
    m_appliedTexts.clear();
    for (int i = 0; i < kMarkCount; ++i)
        m_appliedTexts << fieldText(i);
}

void LevelsModule::applyFieldTexts()
{
    m_appliedTexts.clear();
    for (int i = 0; i < kMarkCount; ++i) {
        m_appliedTexts << fieldText(i);
        setMarkPoint(i, fieldValue(i) / 100.0);
    }
    // Adjusting moves the marks but leaves the texts as typed. With 60 typed for mark 1 and 50 for
    // mark 2, mark 1 becomes 0.48 and its field still says 60.
    adjustMarkPoints();
}

void LevelsModule::resetInspector()
{
    resetMarkPoints();
    writeFieldTexts();
    Q_EMIT fieldsReset();
    parametersChanged(this);
}

void LevelsModule::textDidChange(QObject *sender)
{
    // The texts are noted as applied here, so parametersChanged does not apply them a second time.
    applyFieldTexts();
    parametersChanged(sender);
}

void LevelsModule::levelValuesUpdated(QObject *sender)
{
    // The opposite direction to textDidChange: the marks as they stand overwrite the texts, so
    // they have to be set before this call.
    writeFieldTexts();
    Q_EMIT fieldsReset();
    parametersChanged(sender);
}

namespace {

// Entry i of `out` (maximum + 1 entries) is the curve at i / maximum, in
// the same units.
template <class Sample>
void fillTransfer(const LevelsModule::Marks &marks, Sample *out, int maximum)
{
    QLCatmullRomSpline spline(2);
    for (int i = 0; i < LevelsModule::kMarkCount; ++i) {
        // A sample is (input, output): the mark is where on the input axis the level i / 4 is
        // reached. Mark 1 at 0.4 makes input 0.4 come out as 0.25.
        const double sample[2] = {marks[size_t(i)], i / 4.0};
        spline.addSample(sample);
    }
    for (int i = 0; i <= maximum; ++i) {
        // v[0] is the input to look up; getVector fills in v[1], the output.
        double v[2] = {double(i) / maximum, 0.0};
        spline.getVector(v);
        // A Catmull-Rom curve can swing past its samples, so the value is clamped before the cast,
        // which would otherwise wrap it round.
        out[i] = Sample(std::clamp(roundToInt32(v[1] * maximum), 0, maximum));
    }
}

} // namespace

void LevelsModule::buildTransfer(const Marks &marks, std::array<uint8_t, 256> &transfer)
{
    fillTransfer(marks, transfer.data(), 255);
}

void LevelsModule::buildDeepTransfer(const Marks &marks, std::vector<uint16_t> &transfer)
{
    transfer.resize(65536);
    fillTransfer(marks, transfer.data(), 65535);
}

void LevelsModule::parametersChanged(QObject *sender)
{
    // Texts set from outside (vivenza-batch, or a pane that did not call
    // textDidChange) count as typed values.
    bool typed = m_appliedTexts.size() != kMarkCount;
    // One text that differs is enough, since applyFieldTexts reads all five again.
    for (int i = 0; i < kMarkCount && !typed; ++i)
        typed = fieldText(i) != m_appliedTexts[i];
    if (typed)
        applyFieldTexts();
    buildTransfer(m_marks, m_transfer);
    if (needsDeepTables()) {
        buildDeepTransfer(m_marks, m_deepTransfer);
        m_deepTransferMarks = m_marks;
    } else {
        // The table is marked as out of date, so currentBitmapChanged builds it again when a deep
        // bitmap arrives.
        m_deepTransferMarks.reset();
    }
    // Called last, so that whatever the base class sets off finds the tables already built.
    Module::parametersChanged(sender);
}

void LevelsModule::countHistogram(const uint8_t *pixels, int width, int rows, int bytesPerRow, Histogram &histogram)
{
    int64_t total[256];
    countChannelSamples(pixels, width, rows, bytesPerRow, total);
    // Counts are 64-bit and the histogram's bins 32-bit, so a larger count stops at INT32_MAX
    // instead of wrapping.
    for (int b = 0; b < 256; ++b)
        histogram[size_t(b)] = int32_t(std::min<int64_t>(total[b], INT32_MAX));
}

void LevelsModule::currentBitmapChanged(QObject *sender)
{
    const std::shared_ptr<CompactBitmap> &bitmap = currentBitmap();
    // Cleared first, so without a bitmap the view is told of an empty histogram.
    m_histogram.fill(0);
    if (bitmap && bitmap->isDeep()) {
        // In the 8-bit bins the view shows (eightBitsOf).
        int64_t total[256];
        countChannelSamples(*bitmap, total);
        for (int b = 0; b < 256; ++b)
            m_histogram[size_t(b)] = int32_t(std::min<int64_t>(total[b], INT32_MAX));
        // The marks may have changed while an 8-bit bitmap was current, when no deep table is
        // built.
        if (m_deepTransferMarks != m_marks) {
            buildDeepTransfer(m_marks, m_deepTransfer);
            m_deepTransferMarks = m_marks;
        }
    } else if (bitmap) {
        countHistogram(bitmap->bitmapData(), bitmap->pixelsWide(), bitmap->pixelsHigh(), bitmap->bytesPerRow(),
                       m_histogram);
    }
    Q_EMIT histogramChanged();
    if (bitmap)
        Module::currentBitmapChanged(sender);
}

void LevelsModule::processRowAt(int x, int y, int count)
{
    // m_deepTransfer has no entries until parametersChanged or currentBitmapChanged has built it,
    // so one of them must run before the first deep row.
    if (source()->isDeep())
        processRowWithDeepTable(x, y, count, m_deepTransfer.data());
    else
        processRowWithTable(x, y, count, m_transfer);
}

QString LevelsModule::quillaryActionRepresentation() const
{
    // Coordinate k + 1 is the pair (mark k, k / 4).
    PropertyList curve = PropertyList::dictionary();
    // The adjusted marks are written, not the typed texts. Mark 1 at its default goes under
    // Coordinate2 as 0.25 paired with 0.25.
    for (int k = 0; k < kMarkCount; ++k)
        curve.insert(coordinateKey(k), actionNumber(markPoint(k), 3) + QLatin1Char(' ') + actionNumber(k / 4.0, 3));
    curve.insert(QStringLiteral("Dimension"), 2);
    curve.insert(QStringLiteral("SplineClass"), QStringLiteral("QLCatmullRomSpline"));
    return actionRecordText(actionRecord(toolDescription(), {{kCurveKey, curve}}));
}

bool LevelsModule::takeActionRecord(const PropertyList &record, QString *error)
{
    if (!record.contains(kCurveKey)) {
        *error = actionKeyMissing(kCurveKey);
        return false;
    }
    const PropertyList &curve = record.value(kCurveKey);
    if (!curve.isDictionary()) {
        *error = QStringLiteral("'%1' is not a dictionary: %2").arg(kCurveKey, actionValueText(curve));
        return false;
    }
    // Texts are gathered first and set only after all five pairs have passed, so a bad record
    // leaves the fields untouched.
    QStringList texts;
    for (int k = 0; k < kMarkCount; ++k) {
        const QString key = coordinateKey(k);
        const QString name = kCurveKey + QLatin1Char('.') + key;
        if (!curve.contains(key)) {
            *error = actionKeyMissing(name);
            return false;
        }
        // "x y": the mark is x.
        const PropertyList &pair = curve.value(key);
        const QStringList numbers =
            pair.isString() ? pair.stringValue().split(QLatin1Char(' '), Qt::SkipEmptyParts) : QStringList();
        QString mark;
        QString level;
        // The second number has to be a number but its value is not used, because the output
        // levels are fixed at k / 4.
        if (numbers.size() != 2 || !actionNumberText(numbers[0], &mark) || !actionNumberText(numbers[1], &level)) {
            *error = QStringLiteral("'%1' is not a pair of numbers: %2").arg(name, actionValueText(pair));
            return false;
        }
        texts << actionFieldText(mark);
    }
    for (int k = 0; k < kMarkCount; ++k)
        setFieldText(k, texts[k]);
    // Texts that differ from m_appliedTexts count as typed here, which is how the record reaches
    // the marks.
    parametersChanged(nullptr);
    return true;
}
