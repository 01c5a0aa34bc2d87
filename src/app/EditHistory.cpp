/*
 * Keeps an image's undo history as the tool settings of each commit plus, while memory allows,
 * whole copies of the pictures between them. There is one more copy slot than there are entries,
 * and the current state's slot is null because the caller holds that picture. A commit runs
 * willCommit, then the tool's change, then didCommit; undo, redo and apply return the picture the
 * caller must hold next. A state without a copy is made again by replaying entries from an earlier
 * picture.
 */
#include "EditHistory.h"

#include "ActionRecord.h"
#include "CompactBitmap.h"
#include "HeadlessEdit.h"
#include "Module.h"
#include "Parallel.h"
#include "PropertyList.h"
#include "PropertyListText.h"
#include "ToolDescription.h"

#include <QFileInfo>

#include <cstring>

namespace {

// What a kept copy costs: its colour and its alpha, at their depth.
size_t bytesOf(const CompactBitmap &bitmap) { return bitmap.pixelBytes(); }

// A copy of the bitmap at its depth and with its alpha, its rows spread over
// threads: a commit waits for it, and fresh memory is faster filled (and
// its pages taken) in parallel.
std::shared_ptr<CompactBitmap> copyOf(const CompactBitmap &bitmap)
{
    auto copy = std::make_shared<CompactBitmap>(bitmap.pixelsWide(), bitmap.pixelsHigh(), bitmap.bitsPerSample(),
                                                bitmap.hasAlpha());
    // The constructor takes only size, depth and alpha, so the frame and compression have to be
    // carried over here or an undo would lose them.
    copy->setFrame(bitmap.frame());
    copy->setCompression(bitmap.compression(), bitmap.factor());
    const size_t row = size_t(bitmap.bytesPerRow());
    const size_t alphaRow = size_t(bitmap.alphaBytesPerRow());
    const uint8_t *from = bitmap.bitmapData();
    const uint8_t *alphaFrom = bitmap.alphaData();
    uint8_t *to = copy->bitmapData();
    uint8_t *alphaTo = copy->alphaData();
    // Each range covers whole rows, so no two threads write the same bytes: with rows of 400
    // bytes, a range from row 64 starts at byte 25600. One offset serves both bitmaps, which
    // relies on their rows being equally long.
    parallelFor(bitmap.pixelsHigh(), 64, [&](int begin, int end) {
        std::memcpy(to + size_t(begin) * row, from + size_t(begin) * row, size_t(end - begin) * row);
        if (alphaFrom)
            std::memcpy(alphaTo + size_t(begin) * alphaRow, alphaFrom + size_t(begin) * alphaRow,
                        size_t(end - begin) * alphaRow);
    });
    return copy;
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

// clear gives m_copies its slot for state 0; without it, m_copies[m_current] would be out of
// range.
EditHistory::EditHistory() { clear(); }

EditHistory::~EditHistory() = default;

// The budget and the original file's details stay, so a caller that has loaded another picture
// must follow this with setOriginalFile.
void EditHistory::clear()
{
    m_entries.clear();
    m_copies.assign(1, nullptr);
    m_current = 0;
    m_saved = 0;
    m_pending = false;
    m_pendingCopy.reset();
}

void EditHistory::setOriginalFile(const QString &path)
{
    m_file = path;
    m_fileSize = -1;
    m_fileTime = QDateTime();
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    // A missing file counts as none, so state 0 will then be held in memory.
    if (!info.exists()) {
        m_file.clear();
        return;
    }
    m_fileSize = info.size();
    m_fileTime = info.lastModified();
}

bool EditHistory::originalFileUnchanged() const
{
    if (m_file.isEmpty())
        return false;
    const QFileInfo info(m_file);
    return info.exists() && info.size() == m_fileSize && info.lastModified() == m_fileTime;
}

void EditHistory::setBudget(size_t bytes)
{
    m_budget = bytes;
    enforceBudget();
}

size_t EditHistory::memoryUsed() const
{
    size_t used = 0;
    for (const std::shared_ptr<CompactBitmap> &copy : m_copies)
        if (copy)
            used += bytesOf(*copy);
    return used;
}

bool EditHistory::hasCopy(int state) const
{
    return state >= 0 && state < int(m_copies.size()) && m_copies[size_t(state)] != nullptr;
}

// Must run before the tool alters `live`, since the copy and the settings have to show the state
// before the commit. The history itself is untouched until didCommit, so a failed commit costs no
// redo entries.
void EditHistory::willCommit(const CompactBitmap &live, const Module &tool, const QString &title)
{
    m_pending = false;
    m_pendingCopy.reset();
    Entry entry;
    entry.tool = tool.description();
    entry.title = title;
    entry.record = tool.quillaryActionRepresentation();
    for (int row = 0; row < tool.fieldCount(); ++row)
        entry.fieldTexts << tool.fieldText(row);
    m_pendingEntry = std::move(entry);
    m_pendingCopy = copyOf(live);
    // Set last, because didCommit takes this flag to mean that both the entry and the copy are
    // ready to be moved.
    m_pending = true;
}

void EditHistory::didCommit()
{
    if (!m_pending)
        return;
    m_pending = false;
    dropRedoBranch();
    // The copy belongs to the state being left. Committing from state 2 puts it in slot 2, makes
    // the entry m_entries[2], and adds an empty slot 3 for the new current state.
    m_copies[size_t(m_current)] = std::move(m_pendingCopy);
    m_entries.push_back(std::move(m_pendingEntry));
    m_copies.push_back(nullptr);
    ++m_current;
    enforceBudget();
}

void EditHistory::dropRedoBranch()
{
    // Keeps one slot more than entries: with five entries and state 2 current, two entries and
    // three slots remain. A saved state of 4 is then gone and becomes -1, so no later state 4 can
    // pass for the saved one.
    m_entries.resize(size_t(m_current));
    m_copies.resize(size_t(m_current) + 1);
    if (m_saved > m_current)
        m_saved = -1;
}

std::shared_ptr<CompactBitmap> EditHistory::apply(const std::shared_ptr<CompactBitmap> &live,
                                                  std::vector<Entry> entries, int *failed, QString *error)
{
    if (!live || entries.empty()) {
        if (failed)
            *failed = 0;
        setError(error, QStringLiteral("there is no step to apply"));
        return nullptr;
    }
    // states[0] is the current picture; states[i] the picture after entry
    // i. The ones between are kept within the budget, the oldest going
    // first as enforceBudget drops them; the last one is the next one's
    // start.
    std::vector<std::shared_ptr<CompactBitmap>> states{live};
    size_t kept = 0;
    // All replaying is done on local copies before any member changes, which is what lets a failed
    // step return with the history intact.
    for (size_t i = 0; i < entries.size(); ++i) {
        std::shared_ptr<CompactBitmap> next = copyOf(*states.back());
        if (!replay(entries[i], next, error)) {
            if (failed)
                *failed = int(i);
            return nullptr;
        }
        states.push_back(std::move(next));
        // A state counts once a newer one follows it, and `live` in states[0] is not counted here.
        // With a budget of 100 MB and pictures of 40 MB, the third counted state brings kept to
        // 120 MB, so states[1] goes and 80 MB remain.
        if (states.size() > 2)
            kept += bytesOf(*states[states.size() - 2]);
        for (size_t j = 1; j + 1 < states.size() && kept > m_budget; ++j)
            if (states[j]) {
                kept -= bytesOf(*states[j]);
                states[j].reset();
            }
    }
    m_pending = false;
    m_pendingCopy.reset();
    dropRedoBranch();
    // states[i] is the picture before entry i, so it goes into the slot that entry starts from.
    // One dropped above leaves a null slot, which build can fill in later.
    for (size_t i = 0; i < entries.size(); ++i) {
        m_copies[size_t(m_current)] = std::move(states[i]);
        m_entries.push_back(std::move(entries[i]));
        m_copies.push_back(nullptr);
        ++m_current;
    }
    enforceBudget();
    return std::move(states.back());
}

// Answers without replaying or decoding anything, so an undo it allows can still fail if a step or
// the file read does.
bool EditHistory::canBuild(int state) const
{
    if (state < 0 || state > count())
        return false;
    if (state == m_current)
        return true;
    // Forwards from the current state, or from any kept state before it.
    if (state > m_current)
        return true;
    for (int i = state; i >= 0; --i)
        if (hasCopy(i))
            return true;
    return originalFileUnchanged();
}

bool EditHistory::canUndo() const { return m_current > 0 && canBuild(m_current - 1); }

bool EditHistory::canRedo() const { return m_current < count(); }

// Entry i leads from state i to state i + 1, so undo takes back entry m_current - 1 and redo
// repeats entry m_current.
QString EditHistory::undoTitle() const { return m_current > 0 ? m_entries[size_t(m_current - 1)].title : QString(); }

QString EditHistory::redoTitle() const { return m_current < count() ? m_entries[size_t(m_current)].title : QString(); }

std::shared_ptr<CompactBitmap> EditHistory::readOriginal(QString *error) const
{
    if (!originalFileUnchanged()) {
        setError(error, QStringLiteral("the file it was read from has changed"));
        return nullptr;
    }
    OpenedImage opened = openForEditing(m_file);
    if (!opened)
        setError(error, opened.error);
    return std::move(opened.bitmap);
}

// Alters the bitmap it is given, so callers pass a copy and discard it on failure.
bool EditHistory::replay(const Entry &entry, const std::shared_ptr<CompactBitmap> &bitmap, QString *error)
{
    if (!entry.tool || !entry.tool->make || !bitmap) {
        setError(error, QStringLiteral("the step names no tool"));
        return false;
    }
    PropertyListTextError parseError;
    const PropertyList given = propertyListFromText(entry.record, &parseError);
    PropertyList record;
    const ToolDescription *described = nullptr;
    // When the text does not parse, actionRecordOf is not called and sets no error, so the
    // parser's own message is passed on.
    if (given.isNone() || !actionRecordOf(given, &record, &described, error)) {
        if (given.isNone())
            setError(error, parseError.toString());
        return false;
    }
    // The texts as they were typed: a record keeps only so many decimals.
    ToolFieldTexts fields;
    for (int row = 0; row < entry.fieldTexts.size(); ++row)
        fields.append({row, entry.fieldTexts[row]});
    return runTool(*entry.tool, &record, fields, bitmap, error);
}

std::shared_ptr<CompactBitmap> EditHistory::build(int state, QString *error) const
{
    // Walks back to the nearest kept state, then replays forwards. For state 4 with a copy only at
    // state 2, it copies state 2 and runs entries 2 and 3; with no copy at all it starts from the
    // file at state 0.
    int from = state;
    while (from >= 0 && !hasCopy(from))
        --from;
    std::shared_ptr<CompactBitmap> bitmap;
    if (from >= 0) {
        bitmap = copyOf(*m_copies[size_t(from)]);
    } else {
        bitmap = readOriginal(error);
        from = 0;
    }
    if (!bitmap)
        return nullptr;
    for (int i = from; i < state; ++i)
        if (!replay(m_entries[size_t(i)], bitmap, error))
            return nullptr;
    return bitmap;
}

std::shared_ptr<CompactBitmap> EditHistory::undo(std::shared_ptr<CompactBitmap> live, QString *error)
{
    if (m_current <= 0 || !live) {
        setError(error, QStringLiteral("there is nothing to undo"));
        return nullptr;
    }
    const int target = m_current - 1;
    std::shared_ptr<CompactBitmap> bitmap =
        hasCopy(target) ? std::move(m_copies[size_t(target)]) : build(target, error);
    // Nothing has changed yet if the build failed, so the caller can go on with its current
    // picture.
    if (!bitmap)
        return nullptr;
    m_copies[size_t(target)].reset();
    m_copies[size_t(m_current)] = std::move(live);
    m_current = target;
    enforceBudget();
    return bitmap;
}

std::shared_ptr<CompactBitmap> EditHistory::redo(std::shared_ptr<CompactBitmap> live, QString *error)
{
    if (m_current >= count() || !live) {
        setError(error, QStringLiteral("there is nothing to redo"));
        return nullptr;
    }
    const int target = m_current + 1;
    // Taking the copy out also empties the slot, as the state about to become current needs. If it
    // was null already, a failed replay leaves the history as it was.
    std::shared_ptr<CompactBitmap> bitmap = std::move(m_copies[size_t(target)]);
    if (!bitmap) {
        // From the current picture, which stays as it is.
        bitmap = copyOf(*live);
        if (!replay(m_entries[size_t(m_current)], bitmap, error))
            return nullptr;
    }
    m_copies[size_t(m_current)] = std::move(live);
    m_current = target;
    enforceBudget();
    return bitmap;
}

void EditHistory::markSaved() { m_saved = m_current; }

void EditHistory::fileWillChange(const QString &path)
{
    if (m_file.isEmpty() || QFileInfo(path) != QFileInfo(m_file))
        return;
    // Has to happen before the file is written, as readOriginal refuses a changed file. At state 0
    // no copy is needed, because the caller's own picture is the original.
    if (!hasCopy(0) && m_current != 0 && originalFileUnchanged())
        m_copies[0] = readOriginal(nullptr);
    // The file no longer holds the original either way.
    m_file.clear();
}

void EditHistory::enforceBudget()
{
    const bool fileKeepsOriginal = originalFileUnchanged();
    // Goes from the lowest state up and adds up the memory again after each drop, stopping as soon
    // as the rest fits. The total can stay above the budget when the original alone exceeds it and
    // no file can give it back.
    for (size_t i = 0; i < m_copies.size() && memoryUsed() > m_budget; ++i) {
        if (!m_copies[i])
            continue;
        if (i == 0 && !fileKeepsOriginal)
            continue;
        m_copies[i].reset();
    }
}
