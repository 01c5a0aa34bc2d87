#pragma once
// A document's edit history: one entry per commit (the tool, its action
// record and its field texts at that moment) between the states of the
// picture, state 0 being the picture as read and state i the picture after
// entry i. The current state is the document's own bitmap; other states are
// kept as whole copies within a memory budget. Past the budget the oldest
// copies go, but their entries stay: such a state is rebuilt by running the
// entries again, each in a fresh engine of its tool, from the nearest state
// kept before it. The picture as read is always kept: in memory, or by its
// file while that is unchanged on disk (same size and modification time).
//
// No widgets: the application moves the states in and out of the document.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>
#include <vector>

class CompactBitmap;
class Module;
struct ToolDescription;

class EditHistory {
public:
    struct Entry {
        const ToolDescription *tool = nullptr;
        // The tool's title as the panel shows it.
        QString title;
        // Module::quillaryActionRepresentation before the commit.
        QString record;
        // The tool's field texts before the commit.
        QStringList fieldTexts;
    };

    EditHistory();
    ~EditHistory();
    EditHistory(const EditHistory &) = delete;
    EditHistory &operator=(const EditHistory &) = delete;

    // Forgets every entry and copy; the current picture is state 0 and the
    // saved one.
    void clear();
    // State 0 is what decoding this file gives while the file keeps its
    // size and modification time now; an empty path: no such file.
    void setOriginalFile(const QString &path);
    QString originalFile() const { return m_file; }
    // Whether that file is still as it was when it was read.
    bool originalFileUnchanged() const;

    // The budget for the copies, in bytes.
    void setBudget(size_t bytes);
    size_t budget() const { return m_budget; }
    // The bytes held by copies of states other than the current one.
    size_t memoryUsed() const;
    // Whether state i is kept as a copy (the current state never is: it is
    // the document's bitmap).
    bool hasCopy(int state) const;

    // Before the tool commits to `live` (the current state): drops the
    // entries after the current state, keeps a copy of `live` and records
    // the tool's settings. didCommit then makes the new state the current
    // one; without it (the commit failed) the next willCommit starts over.
    void willCommit(const CompactBitmap &live, const Module &tool, const QString &title);
    void didCommit();

    // Steps from elsewhere (an exported history) applied to `live`, the
    // current state, one state each, as if each had been committed in turn:
    // each is replayed in a fresh engine on a copy of the state before, the
    // entries after the current state are dropped, and the last picture is
    // handed back to become the document's. All or nothing: when a step
    // fails none is kept, *failed is its index and *error the reason.
    // Copies past the budget go as they go after commits.
    std::shared_ptr<CompactBitmap> apply(const std::shared_ptr<CompactBitmap> &live, std::vector<Entry> entries,
                                         int *failed = nullptr, QString *error = nullptr);

    int count() const { return int(m_entries.size()); }
    int current() const { return m_current; }
    const Entry &entry(int i) const { return m_entries[size_t(i)]; }
    // Whether an undo (redo) can be done now: there is an entry before
    // (after) the current state and its state can be had.
    bool canUndo() const;
    bool canRedo() const;
    // The title of the entry an undo (redo) takes back (does again); empty
    // for none.
    QString undoTitle() const;
    QString redoTitle() const;
    // Whether state i can be had now: kept, or rebuilt from a kept state or
    // from the unchanged file.
    bool canBuild(int state) const;

    // The picture of the state before (after) the current one, which becomes
    // the current state; `live` (the current picture) is kept in its place.
    // None, and nothing changes, when it cannot be had (with the reason).
    std::shared_ptr<CompactBitmap> undo(std::shared_ptr<CompactBitmap> live, QString *error = nullptr);
    std::shared_ptr<CompactBitmap> redo(std::shared_ptr<CompactBitmap> live, QString *error = nullptr);

    // The state that matches the document's file: -1 when none does any
    // longer. Saving makes it the current one.
    int savedState() const { return m_saved; }
    void markSaved();
    // No state matches a file (a picture from the clipboard).
    void markUnsaved() { m_saved = -1; }
    // Whether the current state is not the saved one.
    bool isEdited() const { return m_current != m_saved; }

    // The document's file at `path` is about to be rewritten: state 0 is
    // read into memory if it is kept only by that file.
    void fileWillChange(const QString &path);

    // Runs the entry on `bitmap` in place, as the window's commit did: a
    // fresh engine of its tool takes the record and the field texts.
    static bool replay(const Entry &entry, const std::shared_ptr<CompactBitmap> &bitmap, QString *error = nullptr);

private:
    // A new copy of state i; none when it cannot be had.
    std::shared_ptr<CompactBitmap> build(int state, QString *error) const;
    std::shared_ptr<CompactBitmap> readOriginal(QString *error) const;
    // Drops the oldest copies until the budget holds; state 0 stays unless
    // its file keeps it.
    void enforceBudget();
    // The entries after the current state go, and the saved state with
    // them if it lay there: a new branch starts.
    void dropRedoBranch();

    std::vector<Entry> m_entries;
    // One per state; null for the current state and for states not kept.
    std::vector<std::shared_ptr<CompactBitmap>> m_copies;
    int m_current = 0;
    int m_saved = 0;
    size_t m_budget = size_t(1024) << 20;
    bool m_pending = false;
    Entry m_pendingEntry;
    std::shared_ptr<CompactBitmap> m_pendingCopy;
    QString m_file;
    qint64 m_fileSize = -1;
    QDateTime m_fileTime;
};
