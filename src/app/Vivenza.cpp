/*
 * Builds the tools, panels and menus at start-up, tracks the image window in front, and answers
 * requests from tools and views for that window's document. newContext and noContext change
 * m_activeWindow; the document, bitmap, zoom and visible rectangle are looked up from it at each
 * call, so no copy can go stale. Both then emit the host's contextSwitch and revalidate the menus.
 * Host passes the same answers to the tools and brackets their commits with history steps. Events
 * go through notify, which may drop them or leave them to a menu. Alerts, questions and file
 * dialogs use an installed handler before a modal box.
 */
#include "Vivenza.h"

#include "AlertBox.h"
#include "BitmapView.h"
#include "BitmapWindow.h"
#include "CompactBitmap.h"
#include "FloatSwitchPanel.h"
#include "HistoryPanel.h"
#include "HomePane.h"
#include "ImageFile.h"
#include "InspectorView.h"
#include "Module.h"
#include "PanelClickFocus.h"
#include "PanelResources.h"
#include "Preferences.h"
#include "RecentFiles.h"
#include "QLAppInfo.h"
#include "QLError.h"
#include "QLException.h"
#include "QLLauncher.h"
#include "QLRadioButton.h"
#include "QLDefaults.h"
#include "ActionDragView.h"
#include "ToolCatalog.h"
#include "ToolInspector.h"
#include "ToolPanelPlacement.h"
#include "ToolPane.h"
#include "OutsideText.h"
#include "Translations.h"

#include <QClipboard>
#include <QFileInfo>
#include <QFileDialog>
#include <QIcon>
#include <QAction>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QMimeData>
#include <QTimer>

#include <cstdio>

// The tools' window onto the application.
class Vivenza::Host : public ModuleHost {
public:
    explicit Host(Vivenza &app) : m_app(app) {}
    std::shared_ptr<CompactBitmap> activeBitmap() override { return m_app.activeBitmap(); }
    // Gives the divider inside the front document, not the document itself; null when no document
    // is in front.
    Divider *activeImageFile() override
    {
        ImageFile *document = m_app.activeImageFile();
        return document ? &document->divider() : nullptr;
    }
    void drawMainWindow() override { m_app.drawMainWindow(); }
    void drawAllWindows() override { m_app.drawAllWindows(); }
    void markMainDocumentEdited() override
    {
        if (ImageFile *document = m_app.activeImageFile())
            document->setEdited(true);
    }
    // Each commit to the front document is a step of its history.
    void willCommit(Module &tool) override
    {
        // The commit counts for the history when the tool works on the very bitmap object the
        // front document holds; an equal copy does not match. Otherwise m_committing becomes null,
        // which also clears any value left from an earlier commit, and didCommit then does
        // nothing.
        ImageFile *document = m_app.activeImageFile();
        m_committing =
            document && document->bitmap() && tool.currentBitmap() == document->bitmap() ? document : nullptr;
        // The title is looked up now, so the step keeps the tool's name as the panel shows it at
        // commit time.
        if (m_committing)
            m_committing->history().willCommit(*document->bitmap(), tool, m_app.toolTitle(&tool));
    }
    void didCommit(Module &) override
    {
        // Null when willCommit found no matching document, or when that document was deleted in
        // the meantime.
        if (!m_committing)
            return;
        // Works on the document noted by willCommit, not on the one in front now, so both halves
        // of a step reach the same history. The member is cleared first, so that code run from the
        // calls below finds no commit pending.
        ImageFile *document = m_committing;
        m_committing = nullptr;
        document->history().didCommit();
        // The mark is asked of the history after the step is closed, rather than simply set,
        // because the history knows which state was last saved.
        document->setEdited(document->history().isEdited());
        m_app.validateMenus();
    }

private:
    Vivenza &m_app;
    // Set from willCommit to didCommit. A QPointer, so a document deleted between the two reads as
    // null instead of dangling.
    QPointer<ImageFile> m_committing;
};

// The host receives the application while it is still being constructed. That works because Host's
// constructor just stores the reference and calls nothing on it.
Vivenza::Vivenza(int &argc, char **argv) : QApplication(argc, argv), m_host(std::make_unique<Host>(*this))
{
    setOrganizationName(QStringLiteral("Vivenza"));
    setApplicationName(QStringLiteral("Vivenza"));
    setDesktopFileName(QStringLiteral("vivenza"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/128/app.png")));
    // Only quitting ends the program: not the last image window closing,
    // nor an alert whose window was the only one shown.
    setQuitOnLastWindowClosed(false);
    installTranslations();
    QLInitDefaults();
    QLError::installApplicationReporter(PanelResources::bugReportAddress());
    // Last, because it builds the tools, panels and menus: the names, translations, defaults and
    // error reporter are set up before any of them exists.
    awakeFromNib();
}

// The documents go in the destructor's body, while the menus, history, tools and host still exist;
// members are destroyed after the body ends. Whatever a closing document calls back on the
// application therefore still finds them.
Vivenza::~Vivenza() { m_documents.deleteAll(); }

// Null when there is no application object or it is of another class.
Vivenza *Vivenza::instance() { return qobject_cast<Vivenza *>(QCoreApplication::instance()); }

ModuleHost &Vivenza::host() { return *m_host; }

// The order matters: the inspector comes before the placement and the panes that use it, and
// m_home and m_inspector must be set before documentsChanged. One index links m_tools, m_panes and
// the inspector's buttons, and toolTitle relies on it, so tools have to be added to all three in
// the same order.
void Vivenza::awakeFromNib()
{
    m_strings = StringTable::fromResource(QStringLiteral("Main"));
    m_inspector = &ToolInspector::sharedInstance(*m_host);
    m_panelPlacement = std::make_unique<ToolPanelPlacement>(m_inspector->panel());
    // The tools in the panel's fixed order, the catalogue's.
    for (const ToolDescription *description : toolCatalog()) {
        std::unique_ptr<Module> tool = description->make(*m_host);
        // A plain pointer for the callback, since the unique_ptr is moved into m_tools below. The
        // move leaves the tool at its address, so the pointer stays good as long as the tool
        // lives.
        Module *reporting = tool.get();
        tool->setCommitProgress(
            [this, reporting](int done, int rows) { m_work.commitProgress(reporting, done, rows); });
        m_panes.push_back(makeToolPane(*tool));
        m_tools.push_back(std::move(tool));
    }
    for (size_t i = 0; i < m_tools.size(); ++i)
        m_inspector->addInspector(m_panes[i].get(), m_tools[i].get());
    m_menus.make();
    if (QLayout *column = m_inspector->panel()->layout())
        column->setMenuBar(makeMenuBar(m_inspector->panel()));
    // The well gets a function instead of a text, so each call gives the record of the tool active
    // at that moment.
    m_inspector->setActionWell(new ActionDragView([this] { return quillaryActionRepresentation(); }));
    m_home = new HomePane;
    m_inspector->setHomePane(m_home);
    // The three signals take different ways: openChosen brings up the open dialog, recentChosen
    // loads the path at once, and openRequested goes through applicationOpenFile with its delay.
    connect(m_home, &HomePane::openChosen, this, &Vivenza::loadImage);
    connect(m_home, &HomePane::recentChosen, this, [this](const QString &path) { loadFile(path); });
    connect(m_home, &HomePane::openRequested, this, [this](const QString &path) { applicationOpenFile(path); });
    m_inspector->setInspectorIndex(0);
    // No document is open yet, so this fills the recent files and shows the home pane.
    documentsChanged();
    m_inspector->showPanel();
    // A click anywhere in the panel gives it the keyboard (Escape, Ctrl+Z).
    takeKeyboardOnClick(m_inspector->panel());
    // The panel and the inspector view share this one filter; eventFilter tells them apart by the
    // watched object.
    m_inspector->panel()->installEventFilter(this);
    // Records dropped on the box go into the panel; image files open.
    if (m_inspector->inspectorView())
        m_inspector->inspectorView()->installEventFilter(this);
    connect(m_inspector, &ToolInspector::openRequested, this,
            [this](const QString &path) { applicationOpenFile(path); });
    connect(&Preferences::sharedInstance(*m_host), &Preferences::undoMemoryChanged, this, &Vivenza::applyUndoBudget);
    // aboutToQuit comes before the application's destructor, so the host passed here still exists.
    connect(this, &QCoreApplication::aboutToQuit, this, [this] { Preferences::sharedInstance(*m_host).die(); });
}

// --- requests -----------------------------------------------------------

BitmapWindow *Vivenza::documentWindow() const { return m_activeWindow.data(); }

ImageFile *Vivenza::activeImageFile() const
{
    BitmapWindow *window = documentWindow();
    // Null both without a front window and when the window's owner is not an ImageFile, so callers
    // must check.
    return window ? qobject_cast<ImageFile *>(window->owner()) : nullptr;
}

std::shared_ptr<CompactBitmap> Vivenza::activeBitmap() const
{
    ImageFile *document = activeImageFile();
    return document ? document->bitmap() : nullptr;
}

Module *Vivenza::activeModule() const
{
    // The inspector's active owner may be something other than a Module; the cast then gives null,
    // and currentBitmap and quillaryActionRepresentation return their empty values.
    return m_inspector ? qobject_cast<Module *>(m_inspector->activeOwner()) : nullptr;
}

void Vivenza::drawMainWindow()
{
    if (ImageFile *document = activeImageFile())
        document->view()->update();
}

void Vivenza::drawAllWindows()
{
    // update() schedules a repaint instead of painting at once, so several calls before control
    // returns to the event loop end in one repaint per view.
    for (ImageFile *document : m_documents.list())
        if (document->view())
            document->view()->update();
}

bool Vivenza::eventFilter(QObject *watched, QEvent *event)
{
    // The event type is tested before presetDragEvent is called, so that it sees drags alone. A
    // drag it takes is the one case here that stops the event; the others go on to the panel.
    if (m_inspector && watched == m_inspector->inspectorView()
        && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove || event->type() == QEvent::Drop)
        && m_history.presetDragEvent(event))
        return true;
    if (m_inspector && watched == m_inspector->panel()
        && (event->type() == QEvent::Hide || event->type() == QEvent::Show))
        drawAllWindows();
    // With no image open, closing the tool panel quits (once it is closed;
    // quitting closes it too).
    if (m_inspector && watched == m_inspector->panel() && event->type() == QEvent::Close && m_documents.list().isEmpty()
        && !m_documents.isTerminating())
        QTimer::singleShot(0, this, [this] {
            // Asked again because the timer fires after the close event has been handled: a
            // document may have opened by then, or the panel may still be visible.
            if (m_documents.list().isEmpty() && !m_inspector->panel()->isVisible())
                terminate();
        });
    return QApplication::eventFilter(watched, event);
}

double Vivenza::zoom() const
{
    ImageFile *document = activeImageFile();
    return document ? document->zoom() : 1.0;
}

QRectF Vivenza::visibleRectangle() const
{
    ImageFile *document = activeImageFile();
    return document ? document->view()->visibleRect() : QRectF();
}

std::shared_ptr<CompactBitmap> Vivenza::currentBitmap() const
{
    Module *tool = activeModule();
    return tool ? tool->currentBitmap() : nullptr;
}

QString Vivenza::quillaryActionRepresentation() const
{
    Module *tool = activeModule();
    return tool ? tool->quillaryActionRepresentation() : QString();
}

QClipboard *Vivenza::pasteboard() const { return QGuiApplication::clipboard(); }

QString Vivenza::localizedString(const QString &key) const
{
    if (m_strings.contains(key))
        return m_strings.value(key);
    std::fprintf(stderr, "Unknown localized string %s requested\n", qPrintable(key));
    return key;
}

// --- documents ----------------------------------------------------------

void Vivenza::setAlertHandler(AlertHandler handler) { m_alertHandler = std::move(handler); }

namespace {

// The tool panel floats above the image windows, so an alert, a question or
// a file panel asks to be kept above too: shown after the panel, the window
// manager stacks it over it, and the panel never covers what waits for an
// answer.
void keepAboveThePanel(QWidget &dialog) { dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true); }

} // namespace

// The texts name files and quote libraries: their control characters are
// shown escaped, as vivenza-batch shows them.
void Vivenza::alert(const QString &title, const QString &givenText) const
{
    const QString text = withControlsEscaped(givenText);
    if (m_alertHandler)
        m_alertHandler(title, text);
    else {
        AlertBox box(title, text);
        // Set before the box is shown, since changing the window flags of a visible widget hides
        // it.
        keepAboveThePanel(box);
        box.exec();
    }
}

void Vivenza::setQuestionHandler(QuestionHandler handler) { m_questionHandler = std::move(handler); }

// Returns an index into `buttons`, whatever order the platform lays them out in. For Revert and
// Cancel with cancelButton 1, Revert gets AcceptRole, while Cancel gets RejectRole, the default
// and Escape, so Escape returns 1. With three buttons and cancelButton -1, the first is the
// default and Escape returns 2.
int Vivenza::ask(const QString &title, const QString &givenText, const QStringList &buttons, QWidget *parent,
                 int cancelButton, const QString &givenInformative) const
{
    const QString text = withControlsEscaped(givenText);
    const QString informative = withControlsEscaped(givenInformative);
    if (m_questionHandler)
        return m_questionHandler(title, informative.isEmpty() ? text : text + QStringLiteral("\n\n") + informative,
                                 buttons);
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
    box.setInformativeText(informative);
    QList<QAbstractButton *> made;
    const QMessageBox::ButtonRole roles[] = {QMessageBox::AcceptRole, QMessageBox::DestructiveRole,
                                             QMessageBox::RejectRole};
    // Without a cancel button the roles go by place: accept, destructive, then reject for the
    // third and every later one, as the index is capped at 2.
    for (int i = 0; i < buttons.size(); ++i)
        made << box.addButton(buttons[i], i == cancelButton ? QMessageBox::RejectRole : roles[std::min(i, 2)]);
    // An index outside the list counts as no cancel button, which keeps the access to `made` in
    // range.
    if (cancelButton >= 0 && cancelButton < made.size()) {
        box.setDefaultButton(qobject_cast<QPushButton *>(made[cancelButton]));
        box.setEscapeButton(made[cancelButton]);
    } else {
        if (!made.isEmpty())
            box.setDefaultButton(qobject_cast<QPushButton *>(made.first()));
        if (made.size() > 2)
            box.setEscapeButton(made[2]);
    }
    keepAboveThePanel(box);
    box.exec();
    // `made` keeps the caller's order, so the position is the caller's index; indexOf gives -1
    // when no button was clicked.
    return int(made.indexOf(box.clickedButton()));
}

void Vivenza::setPanelHandler(PanelHandler handler) { m_panelHandler = std::move(handler); }

bool Vivenza::runPanel(QFileDialog &dialog)
{
    // The handler replaces the modal run entirely, and its result stands for the dialog's
    // acceptance.
    if (m_panelHandler)
        return m_panelHandler(dialog);
    keepAboveThePanel(dialog);
    return dialog.exec() == QDialog::Accepted;
}

// --- start-up and panels ----------------------------------------------------

bool Vivenza::notify(QObject *receiver, QEvent *event)
{
    // Long work under way: input waits for nothing, it is dropped.
    if (m_work.isBusy() && VivenzaWork::isInput(event))
        return true;
    // Not taken by the field: the menu's key goes through.
    if (event->type() == QEvent::ShortcutOverride && isHistoryKeyForMenu(receiver, event))
        return false;
    // Reached by events that were neither dropped nor left to the menu above.
    return QLException::deliverCatching([&] { return QApplication::notify(receiver, event); });
}

// For example, the undo key in a panel field with nothing typed: isUndoAvailable() is false, so
// this returns true, notify withholds the event from the field, and the key goes on to the menu.
// Once something is typed it returns false and the field undoes its own typing. Fields outside the
// panel and other keys give false.
bool Vivenza::isHistoryKeyForMenu(QObject *receiver, const QEvent *event) const
{
    auto *field = qobject_cast<QLineEdit *>(receiver);
    if (!field || !m_inspector || !m_inspector->panel() || !m_inspector->panel()->isAncestorOf(field))
        return false;
    // Valid only for key events: notify calls this for ShortcutOverride alone, which Qt delivers
    // as a QKeyEvent. Keep that check ahead of any new call.
    const auto *key = static_cast<const QKeyEvent *>(event);
    const QKeySequence pressed(key->keyCombination());
    if (m_menus.undoAction() && m_menus.undoAction()->shortcuts().contains(pressed))
        return !field->isUndoAvailable();
    if (m_menus.redoAction() && m_menus.redoAction()->shortcuts().contains(pressed))
        return !field->isRedoAvailable();
    return false;
}

void Vivenza::applicationWillFinishLaunching() { QLLauncher::applicationWillFinishLaunching(); }

void Vivenza::applicationDidFinishLaunching() { QLLauncher::applicationDidFinishLaunching(); }

void Vivenza::openInspector() { m_inspector->showPanel(); }

void Vivenza::documentsChanged()
{
    const bool none = m_documents.list().isEmpty();
    // The list is refreshed just before the home pane is shown; while documents are open it is
    // left as it was.
    if (none && m_home)
        m_home->setRecentFiles(RecentFiles::paths());
    m_inspector->setShowsHome(none);
    // Closing the last image window leaves the panel to go on from; it
    // takes the keyboard so that Ctrl+O and Ctrl+Q reach the menus.
    if (none && !m_documents.isTerminating())
        m_inspector->showPanel();
}

void Vivenza::showPreferences() { Preferences::sharedInstance(*m_host).showPanel(); }

void Vivenza::showInfoPanel()
{
    QLAppInfo::showInfoPanel(localizedString(QStringLiteral("Version")), localizedString(QStringLiteral("AppVersion")));
}

QString Vivenza::toolTitle(const Module *tool) const
{
    // As the tool panel's button names it.
    for (size_t i = 0; i < m_tools.size(); ++i)
        if (m_tools[i].get() == tool)
            if (const QLRadioButton *button = m_inspector->radioButton(int(i)))
                return button->text();
    // For a tool not in m_tools, or one whose button does not exist. `tool` must not be null here.
    return tool->nibName();
}

// "ContextSwitch" once when a window becomes main and once when one resigns.
void Vivenza::newContext(BitmapWindow *window)
{
    // While long work holds the change back, nothing below runs and the present window stays
    // active.
    if (m_work.deferContext(window))
        return;
    // The same window reported twice causes no second signal.
    if (m_activeWindow == window)
        return;
    // The old window is retired while it is still the active one, or noContext would ignore it.
    // Going from window A to B thus emits contextSwitch twice: first with no window in front, then
    // with B.
    if (m_activeWindow)
        noContext(m_activeWindow);
    m_activeWindow = window;
    if (m_panelPlacement)
        m_panelPlacement->frontWindowChanged(window);
    Q_EMIT m_host->contextSwitch();
    validateMenus();
}

void Vivenza::noContext(BitmapWindow *window)
{
    // A late resignation is ignored: if B has already replaced A, A's notice must not clear B.
    if (m_activeWindow != window)
        return;
    // Cleared before the repaint and the signal, so whoever asks for the active document meanwhile
    // gets null. The document below is therefore reached through `window`, a plain pointer that
    // clearing the member does not touch.
    m_activeWindow = nullptr;
    if (m_panelPlacement)
        m_panelPlacement->frontWindowChanged(nullptr);
    // Out of the tool's hands: the window shows its own picture again.
    if (auto *document = qobject_cast<ImageFile *>(window->owner()))
        if (document->view())
            document->view()->update();
    Q_EMIT m_host->contextSwitch();
    validateMenus();
}
