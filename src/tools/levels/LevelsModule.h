#pragma once
// Levels: five marks say which input level becomes output 0, 1/4, 1/2, 3/4
// and 1 (mark 0 the black point, mark 4 the white point). A Catmull-Rom
// curve through the five (mark, i/4) pairs gives one 256-entry table that
// every channel passes through. Beside it the tool keeps the histogram of
// the current image that its view shows as bars.
//
// The marks are input levels with 0 black and 1 white; the fields show them
// in percent. Typed values are spaced at least 0.02 apart (adjustMarks) but
// the fields keep the texts as typed; drags write the marks into the
// fields with "%.1f".

#include "Module.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class LevelsModule : public Module {
    Q_OBJECT
public:
    static constexpr int kMarkCount = 5;
    using Marks = std::array<double, kMarkCount>;
    using Histogram = std::array<int32_t, 256>;

    // The tool's names, fields (mark 0 ... 4, in percent) and record words.
    static const ToolDescription &toolDescription();

    explicit LevelsModule(ModuleHost &host, QObject *parent = nullptr);

    // Marks back to i/4 and the fields to their texts.
    void resetInspector() override;
    // Recounts the histogram (all zero without an image).
    void currentBitmapChanged(QObject *sender) override;
    // Takes changed field texts as typed values first, then rebuilds the
    // table from the marks.
    void parametersChanged(QObject *sender) override;
    void processRowAt(int x, int y, int count) override;
    // The marks as an action record's curve.
    QString quillaryActionRepresentation() const override;
    // Takes the marks from a record's curve (the first number of each
    // Coordinate pair) as typed texts.
    bool takeActionRecord(const PropertyList &record, QString *error) override;

    // The marks; indexes outside 0 ... 4 are taken as the nearest end.
    double markPoint(int index) const;
    // Stores the value as it is (no spacing); a value that is not finite
    // is stored as 0. Sends no marksChanged.
    void setMarkPoint(int index, double value);
    const Marks &marks() const { return m_marks; }
    // Spaces the marks (adjustMarks) and sends marksChanged.
    void adjustMarkPoints();
    // Each mark to its field's default / 100 (mark i to i/4); sends marksChanged.
    void resetMarkPoints();

    // The fields changed: every mark is set from its field's number / 100,
    // the marks are spaced and the table rebuilt. The texts stay as typed.
    void textDidChange(QObject *sender);
    // A mark was dragged (the view's marks were stored with setMarkPoint):
    // the fields get the marks' texts and the table is rebuilt.
    void levelValuesUpdated(QObject *sender);

    // Counts per channel value over every channel of every pixel, limited
    // to the 32-bit range.
    const Histogram &histogram() const { return m_histogram; }
    // Entry i is the output for channel value i.
    const std::array<uint8_t, 256> &transfer() const { return m_transfer; }
    // The same for 16-bit values (65,536 entries, the curve at i / 65535);
    // built only while the current bitmap is deep, empty before.
    const std::vector<uint16_t> &deepTransfer() const { return m_deepTransfer; }

    // Spacing after typed values: marks 0 and 4 at least 0.08 apart (moved
    // apart about their middle and kept within 0 ... 1 when they were too
    // close), then each middle mark of a run within 0.02 per step of its
    // ends, recursively; neighbouring marks end up at least 0.02 apart.
    static void adjustMarks(Marks &marks);
    // The table for five marks.
    static void buildTransfer(const Marks &marks, std::array<uint8_t, 256> &transfer);
    static void buildDeepTransfer(const Marks &marks, std::vector<uint16_t> &transfer);
    // Counts of every channel byte of `rows` rows of `width` pixels.
    static void countHistogram(const uint8_t *pixels, int width, int rows, int bytesPerRow, Histogram &histogram);

Q_SIGNALS:
    // The marks changed other than by setMarkPoint; views show them anew.
    void marksChanged();
    // The histogram was recounted.
    void histogramChanged();

private:
    // Field i gets "%.1f" of mark i x 100.
    void writeFieldTexts();
    // Every mark from its field, then spacing.
    void applyFieldTexts();

    Marks m_marks{};
    Histogram m_histogram{};
    std::array<uint8_t, 256> m_transfer{};
    std::vector<uint16_t> m_deepTransfer;
    // The marks m_deepTransfer was built from (none: not built).
    std::optional<Marks> m_deepTransferMarks;
    // The texts the marks were last taken from or written to.
    QStringList m_appliedTexts;
};
