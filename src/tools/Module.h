#pragma once
// The base of the enhancement tools. A tool follows the document in front,
// builds the screen-sized preview of the visible part of its image, splits
// each preview row at the divider (untouched on one side, processed on the
// other), paints the divider and labels, and on commit processes the whole
// image in place. Subclasses supply their parameters, tables and row work.
//
// The engine holds no widgets: a tool's pane writes the fields' texts into
// the engine with setFieldText() and calls its hooks; the engine tells the
// pane when it changed the texts itself (fieldsReset()). What the fields
// are (keys, defaults, record keys) the tool's description says.

#include "Geometry.h"

#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class CompactBitmap;
class ModuleHost;
class PropertyList;
class QPainter;
struct ToolDescription;

class Module : public QObject {
    Q_OBJECT
public:
    // The base tool, which has no fields.
    explicit Module(ModuleHost &host, QObject *parent = nullptr);
    // A tool of that description (which outlives it), its fields at their
    // default texts.
    Module(ModuleHost &host, const ToolDescription &description, QObject *parent = nullptr);
    ~Module() override;

    // What the tool is; none for the base.
    const ToolDescription *description() const { return m_description; }
    // Name of the tool's pane: its title without spaces ("Saturation",
    // "NoiseReduction"); the base has none.
    virtual QString nibName() const;

    // --- tool panel protocol -------------------------------------------
    // The proposed pane is shown as it is.
    QObject *inspectorWillChangeTo(QObject *inspector, QObject *proposedView);
    // Takes the active bitmap, then moduleDidActivate.
    void inspectorDidChangeTo(QObject *inspector, QObject *view);
    // moduleWillDeactivate.
    void inspectorWillEnd(QObject *inspector, QObject *view);
    // Follows "ContextSwitch" and redraws with this tool.
    virtual void moduleDidActivate();
    // Stops following "ContextSwitch" and lets go of every bitmap.
    virtual void moduleWillDeactivate();
    // The document in front changed.
    void contextSwitch();
    bool isActive() const { return m_observing; }

    // --- bitmap and geometry --------------------------------------------
    const std::shared_ptr<CompactBitmap> &currentBitmap() const { return m_currentBitmap; }
    // Always drops the preview bitmaps; currentBitmapChanged() only for
    // another object.
    void setCurrentBitmap(std::shared_ptr<CompactBitmap> bitmap);
    Rect frame() const { return m_frame; }
    void setFrame(Rect frame) { m_frame = frame; }
    int pixelsWide() const { return m_pixelsWide; }
    void setPixelsWide(int pixels) { m_pixelsWide = pixels; }
    int pixelsHigh() const { return m_pixelsHigh; }
    void setPixelsHigh(int pixels) { m_pixelsHigh = pixels; }
    const std::shared_ptr<CompactBitmap> &source() const { return m_source; }
    const std::shared_ptr<CompactBitmap> &destination() const { return m_destination; }
    Rect sourceFrame() const { return m_sourceFrame; }

    // --- fields ---------------------------------------------------------
    // The texts of the tool's fields, row by row, which hold the values that
    // count; the numbers are read from them (fieldNumericValue).
    int fieldCount() const { return int(m_fieldTexts.size()); }
    QString fieldText(int row) const;
    void setFieldText(int row, const QString &text);
    double fieldValue(int row) const;
    // Lower-case names of the fields' rows ("saturation", "red", ...), as
    // vivenza-batch takes them: the description's keys.
    QStringList fieldKeys() const;

    // --- hooks ------------------------------------------------------------
    // After currentBitmap became another bitmap, and at the end of commit.
    virtual void currentBitmapChanged(QObject *sender);
    // After source was rebuilt or refilled; at the start and end of commit.
    virtual void sourceChanged(QObject *sender);
    // The controls changed: subclasses rebuild their tables, then call this,
    // which redraws the document window.
    virtual void parametersChanged(QObject *sender);
    // Back to the defaults: the description's default texts (with
    // fieldsReset), then parametersChanged. Subclasses that keep more reset
    // it first.
    virtual void resetInspector();
    // Processes count pixels of source row y from column x into the same
    // place of destination. Base: the negative. Rows are processed on
    // several threads at once: the work of one row may read the tool's
    // tables and the source but write only its own destination row.
    virtual void processRowAt(int x, int y, int count);
    // Copies count pixels of source row y from column x to destination.
    // Source and destination have one depth; neither writes alpha (the
    // destination's alpha is the source's, copied after the rows).
    void copyRowAt(int x, int y, int count);
    // The tool's settings as an action record (actionRecord): each field
    // with a record key gives its number / 100 with the field's decimals, as
    // typed (not limited). None without a description.
    virtual QString quillaryActionRepresentation() const;
    // Takes the values of an action record's dictionary: each field with a
    // record key gets that value x 100 (actionFieldText), then
    // parametersChanged. On failure nothing changes and *error names the key
    // and the reason.
    virtual bool takeActionRecord(const PropertyList &record, QString *error);

    // --- actions ----------------------------------------------------------
    // Applies the tool to the whole current bitmap in place, telling the
    // host before and after (willCommit, didCommit).
    void commit(QObject *sender);
    // Told how far a commit has got: (0, rows) before anything is done,
    // (done, rows) between blocks of rows, when no row work is running, and
    // (rows, rows) once the commit is over (also when it ends by an
    // exception). Rows are independent, so blocks change no output byte.
    // Without one the rows run in one go.
    using CommitProgress = std::function<void(int done, int rows)>;
    void setCommitProgress(CommitProgress progress) { m_commitProgress = std::move(progress); }
    // resetInspector.
    void reset(QObject *sender);

    // --- drawing ----------------------------------------------------------
    // Brings source up to date, runs process, and draws destination with its
    // lower-left corner at p, one preview pixel per unit, when a painter is
    // given (whose y axis points up).
    void drawAt(QPointF p, QPainter *painter = nullptr);
    void draw(QPainter *painter = nullptr) { drawAt(QPointF(0, 0), painter); }
    // Fills destination row by row, split at the divider, then paints the
    // divider and the labels.
    void process();
    // Paint the line and the labels as the active document asks.
    void insertDivider(double a, double b, double d);
    void insertLabels(double a, double b, double d);
    void insertLabel(double a, double b, double d, int corner);

    // The label images "Current" and "Original", loaded once for all tools.
    static const CompactBitmap *currentLabel();
    static const CompactBitmap *originalLabel();

Q_SIGNALS:
    // The engine set the fields' texts itself (reset); panes show them anew.
    void fieldsReset();

protected:
    ModuleHost &host() const { return m_host; }
    // Every field at its description's default text; no signal.
    void resetFieldTexts();
    // processRowAt for tools whose three channels share one table: every
    // byte of the run through `table` (entry i for value i); safe in place.
    void processRowWithTable(int x, int y, int count, const std::array<uint8_t, 256> &table);
    // The same for a deep source: every 16-bit sample through `table`
    // (65,536 entries); safe in place.
    void processRowWithDeepTable(int x, int y, int count, const uint16_t *table);
    // Whether the current bitmap has 16-bit samples, so that the tool must
    // build its 16-bit tables beside the 8-bit ones (which 8-bit images
    // then never pay for).
    bool needsDeepTables() const;

private:
    ModuleHost &m_host;
    const ToolDescription *m_description = nullptr;
    std::shared_ptr<CompactBitmap> m_currentBitmap;
    std::shared_ptr<CompactBitmap> m_source;
    std::shared_ptr<CompactBitmap> m_destination;
    Rect m_frame;
    Rect m_sourceFrame;
    int m_pixelsWide = 0;
    int m_pixelsHigh = 0;
    QStringList m_fieldTexts;
    bool m_observing = false;
    CommitProgress m_commitProgress;
};
