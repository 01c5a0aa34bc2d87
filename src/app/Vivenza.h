#pragma once
// The application object: the tool panel and the tools, the documents and
// the window in front, the string table, and the requests the tools and
// views make of the application.

#include "ExportType.h"
#include "ModuleHost.h"
#include "StringTable.h"
#include "VivenzaDocuments.h"
#include "VivenzaHistory.h"
#include "VivenzaMenus.h"
#include "VivenzaWork.h"

#include <QApplication>
#include <QPointer>
#include <QRectF>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BitmapWindow;
struct ImageMetadata;
class HistoryPanel;
class HomePane;
class CompactBitmap;
class Divider;
class ImageFile;
class Module;
class ToolPanelPlacement;
class QAction;
class QClipboard;
class QFileDialog;
class QMenu;
class QMenuBar;
class QWidget;
class ToolInspector;

class Vivenza : public QApplication {
    Q_OBJECT
public:
    Vivenza(int &argc, char **argv);
    ~Vivenza() override;

    static Vivenza *instance();

    // Delivers events so that an exception thrown by any handler is
    // reported and the user can go on.
    bool notify(QObject *receiver, QEvent *event) override;

    // --- requests from tools and views -----------------------------------
    ImageFile *activeImageFile() const;
    std::shared_ptr<CompactBitmap> activeBitmap() const;
    Module *activeModule() const;
    void drawMainWindow();
    // Redraws every document window (the tool came or went, the display
    // profile changed).
    void drawAllWindows();
    // The front document's zoom, 1.0 without one.
    double zoom() const;
    // The visible rectangle of the front document's view, all zero without one.
    QRectF visibleRectangle() const;
    std::shared_ptr<CompactBitmap> currentBitmap() const;
    QString quillaryActionRepresentation() const;
    QClipboard *pasteboard() const;
    // The text for the key; a missing key is logged and shown as itself.
    QString localizedString(const QString &key) const;

    // What the tools see of the application.
    ModuleHost &host();
    ToolInspector &toolInspector() const { return *m_inspector; }
    const std::vector<std::unique_ptr<Module>> &tools() const { return m_tools; }
    const QList<ImageFile *> &documents() const { return m_documents.list(); }

    // --- start-up ----------------------------------------------------------
    // Around the start of the event loop: the launch panel comes up, and
    // closes a little after the program is ready.
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();

    // --- opening ----------------------------------------------------------
    // File > Open: the open dialog (several files, every readable type),
    // starting where StartFolder says; one document per chosen file, in the
    // dialog's order. The chosen file's folder is kept as the last one.
    void loadImage() { m_documents.loadImage(); }
    // A file from the command line or dropped on the tool panel: the program
    // comes forward and the file opens 1.0 s later.
    bool applicationOpenFile(const QString &path) { return m_documents.applicationOpenFile(path); }
    // Opens the file as a document; a file that cannot be opened is named in
    // an alert with the reason, and nothing else changes. A record file
    // (.plist) opens no document: it is taken as loadPresetFile takes it.
    ImageFile *loadFile(const QString &path) { return m_documents.loadFile(path); }
    // File > New from Clipboard: a document from the clipboard's image.
    ImageFile *newDocument() { return m_documents.newDocument(); }
    // The files a later launch handed over (SingleInstance): each opens at
    // once, and the window of the last one opened comes to the front as the
    // active window; when none opens, the program comes forward.
    void openHandedOver(const QStringList &paths) { m_documents.openHandedOver(paths); }

    // --- saving -------------------------------------------------------------
    // The export type that rewrites the document's own file in its format
    // (and, for TIFF, its compression), or none when there is none.
    static std::optional<ExportType> prudentExportTypeForFile(const ImageFile *document)
    {
        return VivenzaDocuments::prudentExportTypeForFile(document);
    }
    // Writes the bitmap in the export type atomically; false with the reason
    // when nothing was written (the old file is then untouched).
    // TIFF and JPEG files get `metadata` (the document's profile, EXIF, XMP,
    // IPTC and resolution) when it is given. `quality` (1 ... 100) is the
    // JPEG quality of the JPEG types; 0 writes each type's own.
    static bool saveBitmap(const CompactBitmap &bitmap, const QString &path, ExportType type, QString *error = nullptr,
                           const ImageMetadata *metadata = nullptr, int quality = 0)
    {
        return VivenzaDocuments::saveBitmap(bitmap, path, type, error, metadata, quality);
    }
    // The JPEG quality Save writes the document at for the JPEGSaveQuality
    // preference `setting`: the setting itself when 1 ... 100; for 0 the
    // quality estimated from the JPEG data the document was read with, or
    // 75 when it was read without.
    static int jpegQualityForSave(int setting, const ImageFile *document)
    {
        return VivenzaDocuments::jpegQualityForSave(setting, document);
    }
    // Saves the document to its own file, or through the save dialog when it
    // has none it can be rewritten as. Whether it was saved; a failed write
    // is shown in an alert.
    bool autosaveImage(ImageFile *document) { return m_documents.autosaveImage(document); }
    // File > Save: the front document.
    void saveImage() { m_documents.saveImage(); }
    // File > Save As (tag 11) and Save a Copy (tag 12) of that document:
    // whether a file was written. A copy leaves the document's name, flags
    // and edited mark alone. The dialog starts where StartFolder says for
    // the document, and the folder chosen is kept as the last one.
    bool saveImageAs(ImageFile *document, int tag = 11) { return m_documents.saveImageAs(document, tag); }
    // The save dialog's format changed: the extension it forces.
    void outFormatChanged(ExportType type) { m_documents.outFormatChanged(type); }
    QString requiredExtension() const { return m_documents.requiredExtension(); }
    // The save dialog, made on first use and kept; its name filters are
    // the export types in the encoder catalogue's order.
    QFileDialog *savePanel() { return m_documents.savePanel(); }
    // File > Revert: the front document read again from its file into the
    // same document and window (ImageFile::revertToSaved). An edited
    // document asks first (Revert, Cancel); a file that cannot be read is
    // named in an alert and the document stays as it was.
    void revertImage() { m_documents.revertImage(); }
    // File > Show in File Manager: the front document's folder.
    void showInFileManager() { m_documents.showInFileManager(); }

    // --- history --------------------------------------------------------------
    // Edit > Undo and Redo: the front document's picture before its last
    // commit, or after the commit undone last. The tool follows the picture
    // and the edited mark follows the history (not edited exactly at the
    // state last saved). A state that cannot be had is named in an alert.
    void undo() { m_history.undo(); }
    void redo() { m_history.redo(); }
    // File > Export History: the records of the front document's steps up
    // to the picture shown, as one file (a list of records, which
    // vivenza-batch apply --action runs in order). Whether it was written;
    // a failed write is shown in an alert.
    bool exportHistory() { return m_history.exportHistory(); }
    // Tools > History: the panel listing the front document's steps; a
    // chosen line is undone or redone to (goToState).
    void showHistoryPanel() { m_history.showHistoryPanel(); }
    HistoryPanel *historyPanel() const { return m_history.historyPanel(); }
    // Undoes or redoes on the front document until the state is the current
    // one, or one of them cannot be done.
    void goToState(int state) { m_history.goToState(state); }
    // File > Load Preset: an action record file into the tool panel, or an
    // exported history onto the front picture.
    void loadPreset() { m_history.loadPreset(); }
    // The record (a file's text, a dragged record or plain text holding one;
    // `source` names it in messages) into the tool panel: the record's tool
    // becomes the active one and its fields take the record's values, as
    // vivenza-batch apply --action reads them; nothing is committed. A
    // record that cannot be read is refused: an alert names the source and
    // the key, and the panel stays as it was. A list of several records (a
    // history, as Export History writes it) is applied to the front picture
    // instead, after asking (Apply, Cancel; Cancel the default): one step
    // of its history per record, each run as vivenza-batch apply --action
    // runs it, undone and redone as a commit is. Every record is checked
    // first; one that cannot be taken is named (its place and tool) with
    // the reason and nothing is applied; without a picture an alert says
    // so. Whether it was taken (applied).
    bool takePreset(const QString &text, const QString &source) { return m_history.takePreset(text, source); }
    bool loadPresetFile(const QString &path) { return m_history.loadPresetFile(path); }
    // A drag or drop of a record (the action well's, a record file or text
    // holding one) on the tool panel's box or a document window, taken as
    // takePreset takes it. Whether the event was such a drag.
    bool presetDragEvent(QEvent *event) { return m_history.presetDragEvent(event); }
    // The budget for every document's copies of earlier states, from the
    // preferences (UndoMemoryMB).
    void applyUndoBudget() { m_history.applyUndoBudget(); }

    // --- menus ------------------------------------------------------------
    // Menu tags: 10 Revert, 11 Save and Save As, 12 Save a Copy, 13 Show in
    // File Manager; 20 Zoom In, 21 Zoom Out, 22 Fit in Window, 23 Actual
    // Pixels, 24 Full Screen, 25 Show Original, 26 Print Size, 27 Single
    // Window; 30 Undo, 31 Redo, 32 Commit, 33 Export History.
    // Whether an item of the tag may be chosen now.
    bool validateMenuItem(int tag) const { return m_menus.validateItem(tag); }
    // Whether the checkable item of the tag (24, 25) is on for the front
    // document; 27 whether Single Window is on.
    bool isMenuItemChecked(int tag) const { return m_menus.isItemChecked(tag); }
    // A menu bar with the program's menus for a window.
    QMenuBar *makeMenuBar(QWidget *window) { return m_menus.makeMenuBar(window); }
    // The menu command whose text is `text` (for tests and the panel).
    QAction *menuAction(const QString &text) const { return m_menus.action(text); }
    // Re-enables the menu commands by their tags (and checks the checkable
    // ones); Undo and Redo name the tool of their step ("Undo Brightness").
    void validateMenus() { m_menus.validate(); }
    // File > Open Recent: one item per stored file, newest first (disabled
    // for a file that is no longer there), then Clear Menu. Rebuilt each
    // time it opens and whenever the list changes.
    QMenu *recentMenu() const { return m_menus.recentMenu(); }
    void updateRecentMenu() { m_menus.updateRecentMenu(); }
    // Clear Menu.
    void clearRecentFiles() { m_menus.clearRecentFiles(); }
    // View > Show Original and View > Full Screen for the front document.
    void toggleOriginal() { m_menus.toggleOriginal(); }
    void toggleFullScreen() { m_menus.toggleFullScreen(); }
    // View > Single Window: the tool panel docked to the front window, or
    // floating.
    void toggleSingleWindow() { m_menus.toggleSingleWindow(); }
    // Where the tool panel stands beside the image windows.
    ToolPanelPlacement &panelPlacement() const { return *m_panelPlacement; }

    // --- panels -------------------------------------------------------------
    void openInspector();
    // What the tool panel shows while no image is open, in place of the
    // tool's pane.
    HomePane *homePane() const { return m_home; }
    void showPreferences();
    // The information panel.
    void showInfoPanel();

    // --- quitting -----------------------------------------------------------
    // The program runs until it is quit: File > Quit, or closing the tool
    // panel while no image is open. No closed window or alert ends it, and
    // when the last image window closes the tool panel comes back.
    // Closes every image window from the last to the first, each edited one
    // asking without "cancel". Whether all of them closed (a save that did
    // not happen keeps its window open and the program running).
    bool applicationShouldTerminate() { return m_documents.applicationShouldTerminate(); }
    // File > Quit.
    void terminate() { m_documents.terminate(); }

    // --- dialogs ------------------------------------------------------------
    // Where alerts go: a message box, unless tests catch them.
    using AlertHandler = std::function<void(const QString &title, const QString &text)>;
    void setAlertHandler(AlertHandler handler);
    void alert(const QString &title, const QString &text) const;
    // A question with buttons (the first is the default): the index of the
    // button chosen, -1 for none. Tests answer through the handler.
    using QuestionHandler = std::function<int(const QString &title, const QString &text, const QStringList &buttons)>;
    void setQuestionHandler(QuestionHandler handler);
    // A button index given as cancelButton takes Escape and is the default
    // instead (for questions whose first answer throws work away). The
    // informative text, when given, goes below the question; the handler
    // gets both in its text, a blank line between.
    int ask(const QString &title, const QString &text, const QStringList &buttons, QWidget *parent = nullptr,
            int cancelButton = -1, const QString &informative = QString()) const;
    // Runs a prepared file dialog: whether it was accepted. Tests choose the
    // files and the filter through the handler instead of a modal dialog.
    using PanelHandler = std::function<bool(QFileDialog &dialog)>;
    void setPanelHandler(PanelHandler handler);

    // --- long work ------------------------------------------------------------
    // A commit or a save that runs longer than the progress delay shows its
    // progress beside the zoom pop-up of the document's window, under a busy
    // cursor, and the program's windows keep repainting (a committing view
    // shows what it showed when the commit began). Until it is over, input
    // to the program is dropped, and files to open and a change of the front
    // document wait for it.
    bool isBusy() const { return m_work.isBusy(); }
    // The delay in milliseconds: 500 unless tests set another.
    static int progressDelay() { return VivenzaWork::progressDelay(); }
    static void setProgressDelay(int milliseconds) { VivenzaWork::setProgressDelay(milliseconds); }

protected:
    // Watches the tool panel: when it closes or comes back, every window
    // redraws, through the tool or without it.
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    // The progress indicator of long work was shown or advanced in the
    // window (fraction 0 ... 1; a save's share done is not known, so its
    // pie goes round and round).
    void workProgressed(BitmapWindow *window, double fraction);

private:
    // The long work shows its progress through the windows and ends by
    // making the front document current; the history's panels run as the
    // others do; the documents' windows come to the front and go, and their
    // saves run as long work.
    friend class VivenzaWork;
    friend class VivenzaHistory;
    friend class VivenzaDocuments;

    void awakeFromNib();
    bool runPanel(QFileDialog &dialog);
    void newContext(BitmapWindow *window);
    void noContext(BitmapWindow *window);
    // The tool panel's home pane while no document is open, the tool's pane
    // while one is; after the last one closes the panel comes back.
    void documentsChanged();
    BitmapWindow *documentWindow() const;
    // The tool's name as the tool panel shows it.
    QString toolTitle(const Module *tool) const;
    // Whether the key asking to be a shortcut is Undo or Redo in a field of
    // the tool panel that has no typing of its own to undo or redo: then it
    // is the menu's.
    bool isHistoryKeyForMenu(QObject *receiver, const QEvent *event) const;

    // Commits and saves that take long (a save's writing runs on a worker
    // thread meanwhile: saveBitmap, the same bytes). First, so that it is
    // there for every event the other members' widgets cause.
    VivenzaWork m_work{*this};
    class Host;
    std::unique_ptr<Host> m_host;
    StringTable m_strings;
    ToolInspector *m_inspector = nullptr;
    HomePane *m_home = nullptr;
    std::unique_ptr<ToolPanelPlacement> m_panelPlacement;
    std::vector<std::unique_ptr<Module>> m_tools;
    std::vector<std::unique_ptr<QWidget>> m_panes;
    QPointer<BitmapWindow> m_activeWindow;
    AlertHandler m_alertHandler;
    QuestionHandler m_questionHandler;
    PanelHandler m_panelHandler;
    // The open documents, opening, saving and quitting.
    VivenzaDocuments m_documents{*this};
    // The program's menus, shared by every window's menu bar.
    VivenzaMenus m_menus{*this};
    // Undo and redo, the history panel and presets.
    VivenzaHistory m_history{*this};
};
