/*
 * Keeps a tool's field texts, its preview bitmaps and its link to the host, and runs the tool's
 * row work for both preview and commit. Drawing cuts or refills the source from the current
 * bitmap, fills the destination row by row, then paints the divider and labels over it. Commit
 * points source and destination at the current bitmap itself, so the same row functions work in
 * place. Activation must come first, since it supplies the bitmap; deactivation releases all three
 * bitmaps. Row work runs on several threads and relies on source, destination and tables staying
 * unchanged meanwhile.
 */
#include "Module.h"

#include "ActionRecord.h"
#include "CompactBitmap.h"
#include "Divider.h"
#include "DividerPainting.h"
#include "FieldValue.h"
#include "ModuleHost.h"
#include "Parallel.h"
#include "ToolDescription.h"

#include <QFile>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Rows are independent: a preview or commit is spread over threads in
// pieces of at least this many rows.
constexpr int kRowsPerTask = 32;
// A commit that reports its progress does so after blocks of this many rows.
constexpr int kRowsPerProgressBlock = 8 * kRowsPerTask;

// Reads a label from the program's Qt resources; null when it cannot be opened, and label painting
// is then skipped.
std::unique_ptr<CompactBitmap> loadLabel(const QString &name)
{
    QFile file(QStringLiteral(":/") + name + QStringLiteral(".tiff"));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return CompactBitmap::initWithData(file.readAll());
}

struct Labels {
    std::unique_ptr<CompactBitmap> current = loadLabel(QStringLiteral("Current"));
    std::unique_ptr<CompactBitmap> original = loadLabel(QStringLiteral("Original"));
};

const Labels &labels()
{
    // Loaded at the first call and kept until the program ends, so the pointers handed out from
    // here stay valid and must not be deleted.
    static const Labels loaded;
    return loaded;
}

} // namespace

Module::Module(ModuleHost &host, QObject *parent) : QObject(parent), m_host(host) {}

Module::Module(ModuleHost &host, const ToolDescription &description, QObject *parent)
    : QObject(parent), m_host(host), m_description(&description)
{
    resetFieldTexts();
}

Module::~Module() = default;

QString Module::nibName() const
{
    return m_description ? QString(m_description->title).remove(QLatin1Char(' ')) : QString();
}

// --- tool panel protocol ----------------------------------------------------

QObject *Module::inspectorWillChangeTo(QObject *, QObject *proposedView) { return proposedView; }

void Module::inspectorDidChangeTo(QObject *, QObject *)
{
    // The bitmap is set before activation because activation ends in parametersChanged, where a
    // tool may ask needsDeepTables which tables to build.
    setCurrentBitmap(m_host.activeBitmap());
    moduleDidActivate();
}

void Module::inspectorWillEnd(QObject *, QObject *) { moduleWillDeactivate(); }

void Module::moduleDidActivate()
{
    // The flag keeps a second activation from connecting again, which would run contextSwitch
    // twice for one signal.
    if (!m_observing) {
        connect(&m_host, &ModuleHost::contextSwitch, this, &Module::contextSwitch);
        m_observing = true;
    }
    parametersChanged(this);
}

void Module::moduleWillDeactivate()
{
    if (m_observing) {
        disconnect(&m_host, &ModuleHost::contextSwitch, this, &Module::contextSwitch);
        m_observing = false;
    }
    m_source.reset();
    m_destination.reset();
    m_currentBitmap.reset();
}

void Module::contextSwitch()
{
    setCurrentBitmap(m_host.activeBitmap());
    m_host.drawMainWindow();
}

// --- bitmap -------------------------------------------------------------

void Module::setCurrentBitmap(std::shared_ptr<CompactBitmap> bitmap)
{
    // The preview goes even when the bitmap is the same object: commit changes pixels in place, so
    // an equal pointer does not mean equal content.
    m_source.reset();
    m_destination.reset();
    if (bitmap == m_currentBitmap)
        return;
    m_currentBitmap = std::move(bitmap);
    currentBitmapChanged(this);
}

// --- fields -------------------------------------------------------------

QString Module::fieldText(int row) const
{
    // A row out of range reads as an empty text, and setFieldText ignores it likewise.
    return row >= 0 && row < m_fieldTexts.size() ? m_fieldTexts[row] : QString();
}

void Module::setFieldText(int row, const QString &text)
{
    if (row >= 0 && row < m_fieldTexts.size())
        m_fieldTexts[row] = text;
}

double Module::fieldValue(int row) const { return fieldNumericValue(fieldText(row)); }

QStringList Module::fieldKeys() const { return m_description ? m_description->keys() : QStringList(); }

void Module::resetFieldTexts()
{
    m_fieldTexts = QStringList();
    if (m_description)
        for (const ToolField &field : m_description->fields)
            m_fieldTexts << field.defaultText;
}

// --- hooks --------------------------------------------------------------

void Module::currentBitmapChanged(QObject *) {}

void Module::sourceChanged(QObject *) {}

void Module::parametersChanged(QObject *) { m_host.drawMainWindow(); }

void Module::resetInspector()
{
    // The texts are reset before the signal, so a pane that reads them in its slot gets the
    // defaults.
    if (m_description) {
        resetFieldTexts();
        Q_EMIT fieldsReset();
    }
    parametersChanged(this);
}

void Module::processRowAt(int x, int y, int count)
{
    if (m_source->isDeep()) {
        // A pixel has three samples here, with alpha not among them, hence 3 * count. An 8-bit 200
        // becomes 55, and a 16-bit 65535 becomes 0. Each sample is read before it is written, so
        // this also works in place.
        const uint16_t *in = m_source->samplesAt(x, y);
        uint16_t *out = m_destination->samplesAt(x, y);
        for (int i = 0; i < 3 * count; ++i)
            out[i] = uint16_t(65535 - in[i]);
        return;
    }
    const uint8_t *in = m_source->bytesAt(x, y);
    uint8_t *out = m_destination->bytesAt(x, y);
    for (int i = 0; i < 3 * count; ++i)
        out[i] = uint8_t(255 - in[i]);
}

void Module::processRowWithTable(int x, int y, int count, const std::array<uint8_t, 256> &table)
{
    const uint8_t *in = m_source->bytesAt(x, y);
    uint8_t *out = m_destination->bytesAt(x, y);
    const uint8_t *entry = table.data();
    // Each byte is read before it is written, so in may be out.
    for (size_t i = 0, n = size_t(3) * size_t(count); i < n; ++i)
        out[i] = entry[in[i]];
}

void Module::processRowWithDeepTable(int x, int y, int count, const uint16_t *table)
{
    const uint16_t *in = m_source->samplesAt(x, y);
    uint16_t *out = m_destination->samplesAt(x, y);
    for (size_t i = 0, n = size_t(3) * size_t(count); i < n; ++i)
        out[i] = table[in[i]];
}

bool Module::needsDeepTables() const { return m_currentBitmap && m_currentBitmap->isDeep(); }

void Module::copyRowAt(int x, int y, int count)
{
    // During commit both pointers name one bitmap: there is nothing to copy, and memcpy must not
    // be given overlapping ranges.
    if (m_source != m_destination)
        std::memcpy(m_destination->bytesAt(x, y), m_source->bytesAt(x, y),
                    size_t(m_source->bytesPerPixel()) * size_t(count));
}

QString Module::quillaryActionRepresentation() const
{
    if (!m_description)
        return QString();
    QList<QPair<QString, PropertyList>> values;
    for (int row = 0; row < int(m_description->fields.size()); ++row) {
        const ToolField &field = m_description->fields[size_t(row)];
        // Fields without a record key stay out of the record. The others are stored as fractions:
        // a field value of 50 is written as 0.5, with the field's number of decimals.
        if (!field.recordKey.isEmpty())
            values.append({field.recordKey, actionNumber(fieldValue(row) / 100.0, field.recordDecimals)});
    }
    return actionRecordText(actionRecord(*m_description, values));
}

bool Module::takeActionRecord(const PropertyList &record, QString *error)
{
    // Values are gathered first and stored only after the whole record has been read. If the third
    // key is refused, the first two have not reached the fields either.
    QList<QPair<int, QString>> texts;
    for (int row = 0; m_description && row < int(m_description->fields.size()); ++row) {
        const QString &key = m_description->fields[size_t(row)].recordKey;
        if (key.isEmpty())
            continue;
        QString number;
        if (!readActionNumber(record, key, &number, error))
            return false;
        texts.append({row, actionFieldText(number)});
    }
    for (const auto &[row, text] : texts)
        setFieldText(row, text);
    parametersChanged(nullptr);
    return true;
}

// --- actions ------------------------------------------------------------

void Module::commit(QObject *sender)
{
    // Without a bitmap the host is not told and no progress is reported.
    if (!m_currentBitmap)
        return;
    m_host.willCommit(*this);
    const int width = m_currentBitmap->pixelsWide();
    const int height = m_currentBitmap->pixelsHigh();
    // A copy, so that replacing the callback during the commit cannot affect the one the guard
    // below refers to.
    const CommitProgress progress = m_commitProgress;
    // The last word is "over", however the commit ends.
    struct Over {
        const CommitProgress &progress;
        int rows;
        ~Over()
        {
            if (progress)
                progress(rows, rows);
        }
    } over{progress, height};
    if (progress)
        progress(0, height);
    // The preview's geometry is put aside because sourceChanged and the row work must see the size
    // and frame of the whole image. It is put back afterwards so that the next preview has its old
    // size and place.
    const int savedWide = m_pixelsWide;
    const int savedHigh = m_pixelsHigh;
    const Rect savedFrame = m_frame;
    m_pixelsWide = width;
    m_pixelsHigh = height;
    m_frame = {0.0f, 0.0f, float(width), float(height)};
    // Source and destination are the same bitmap from here on, so row work must read a sample
    // before overwriting it and keep to its own row.
    m_source = m_currentBitmap;
    m_destination = m_currentBitmap;
    sourceChanged(sender);
    if (!progress) {
        parallelFor(height, kRowsPerTask, [&](int begin, int end) {
            for (int y = begin; y < end; ++y)
                processRowAt(0, y, width);
        });
    } else {
        // With 600 rows the blocks hold 256, 256 and 88 rows. Progress is reported here at 256 and
        // 512; the final 600 is left to the guard, so it is not reported twice.
        for (int first = 0; first < height; first += kRowsPerProgressBlock) {
            const int count = std::min(kRowsPerProgressBlock, height - first);
            parallelFor(count, kRowsPerTask, [&](int begin, int end) {
                for (int y = first + begin; y < first + end; ++y)
                    processRowAt(0, y, width);
            });
            if (first + count < height)
                progress(first + count, height);
        }
    }
    m_pixelsWide = savedWide;
    m_pixelsHigh = savedHigh;
    m_frame = savedFrame;
    // With the source gone, the next drawAt cuts a new preview from the changed pixels.
    m_source.reset();
    m_destination.reset();
    // The source is null in this second call, so an override must cope with that.
    sourceChanged(sender);
    m_host.markMainDocumentEdited();
    m_host.didCommit(*this);
    currentBitmapChanged(sender);
    // The reset comes last, so the host can still read the applied settings in didCommit. Back at
    // the defaults, the next preview does not apply the same values again to the image just
    // changed.
    reset(sender);
}

void Module::reset(QObject *) { resetInspector(); }

// --- drawing ------------------------------------------------------------

void Module::drawAt(QPointF p, QPainter *painter)
{
    // Three cases: a missing source or one of another size is rebuilt with its destination; a
    // moved frame only refills the source; otherwise both are reused, and a change of parameters
    // costs just the row work.
    if (!m_source || m_source->pixelsWide() != m_pixelsWide || m_source->pixelsHigh() != m_pixelsHigh) {
        m_source.reset();
        m_destination.reset();
        if (m_currentBitmap && m_pixelsWide > 0 && m_pixelsHigh > 0) {
            m_source = m_currentBitmap->cutFromRect(m_frame, m_pixelsWide, m_pixelsHigh);
            m_sourceFrame = m_frame;
            // Every pixel of the destination is written by process(), at the
            // source's depth; its alpha is the source's, copied there.
            m_destination =
                std::make_shared<CompactBitmap>(m_pixelsWide, m_pixelsHigh, m_source->bitsPerSample(), false);
            m_destination->setFrame(m_source->frame());
            sourceChanged(this);
        }
    } else if (!(m_frame == m_sourceFrame)) {
        // The current bitmap cannot be null here: a source exists only if it was cut from one, and
        // changing the bitmap drops the source.
        m_source->blitFromBitmap(*m_currentBitmap, m_frame);
        m_source->setFrame(m_frame);
        m_sourceFrame = m_frame;
        sourceChanged(this);
    }
    process();
    // Still null when there is no bitmap or the preview size is not positive; process has then
    // done nothing as well.
    if (!m_destination)
        return;
    m_destination->setFrame({float(p.x()), float(p.y()), float(m_pixelsWide), float(m_pixelsHigh)});
    if (painter)
        m_destination->draw(*painter);
}

void Module::process()
{
    if (!m_source || !m_destination)
        return;
    Divider *divider = m_host.activeImageFile();
    // Without an active document the line is x = 0, so the split is 0 and whole rows are
    // processed.
    const PreviewLine line = divider ? previewLine(divider->dividerA(), divider->dividerB(), divider->dividerD())
                                     : previewLine(1.0, 0.0, 0.0);
    // Plain copies: the row work below captures them.
    const double a = line.a;
    const double b = line.b;
    const double d = line.d;
    const int width = m_destination->pixelsWide();
    const int height = m_destination->pixelsHigh();
    parallelFor(height, kRowsPerTask, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            // Solves a x + b y = d for x and rounds to the nearest column. With a = 1, b = 0, d =
            // 100 and width 200 the split is 100: columns 0 to 99 are copied, 100 to 199
            // processed. A nearly level line gives huge values, so the limits are applied while it
            // is still a double; converting first could overflow an int.
            const double split = std::floor((d - b * y) / a + 0.5);
            const int xs = split <= 0 ? 0 : split >= width ? width : int(split);
            // The processed side is where a x + b y > d: right of the split for positive a, left
            // of it for negative a. With a = -1 and d = -100 the split is again 100, but columns 0
            // to 99 are processed.
            if (a >= 0) {
                if (xs > 0)
                    copyRowAt(0, y, xs);
                if (width - xs > 0)
                    processRowAt(xs, y, width - xs);
            } else {
                if (xs > 0)
                    processRowAt(0, y, xs);
                if (width - xs > 0)
                    copyRowAt(xs, y, width - xs);
            }
        }
    });
    // The tools change colour only: the preview shows the source's alpha.
    m_destination->copyAlphaFrom(*m_source);
    // Painted once the rows are filled, as row work would overwrite the line and labels. The
    // labels come second and so lie over the line.
    insertDivider(a, b, d);
    insertLabels(a, b, d);
}

void Module::insertDivider(double a, double b, double d)
{
    Divider *divider = m_host.activeImageFile();
    if (m_destination && divider && divider->showsDivider())
        ::insertDivider(*m_destination, a, b, d);
}

void Module::insertLabels(double a, double b, double d)
{
    Divider *divider = m_host.activeImageFile();
    const CompactBitmap *current = currentLabel();
    const CompactBitmap *original = originalLabel();
    // Both images are needed: if either failed to load, neither label is painted.
    if (m_destination && divider && divider->showsLabels() && current && original)
        ::insertLabels(*m_destination, a, b, d, *current, *original);
}

void Module::insertLabel(double a, double b, double d, int corner)
{
    const CompactBitmap *current = currentLabel();
    const CompactBitmap *original = originalLabel();
    if (m_destination && current && original)
        ::insertLabel(*m_destination, a, b, d, corner, *current, *original);
}

const CompactBitmap *Module::currentLabel() { return labels().current.get(); }

const CompactBitmap *Module::originalLabel() { return labels().original.get(); }
