// The application's menus, shared by the menu bar of every window.

#include "VivenzaMenus.h"

#include "Vivenza.h"

#include "HistoryPanel.h"
#include "HomePane.h"
#include "ImageFile.h"
#include "Q3SView.h"
#include "RecentFiles.h"
#include "ToolInspector.h"
#include "ToolPanelPlacement.h"
#include "ZoomFactor.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace {

// The zoom factors of the View menu, x 1000 (the pop-up's items).
constexpr int kZoomTags[] = {125, 250, 500, 1000, 2000, 4000};

} // namespace

// Only the reference is kept here. Until make() has run there are no menus, no tagged actions, and
// the action pointers are null, which validate() and updateRecentMenu() check for.
VivenzaMenus::VivenzaMenus(Vivenza &app) : m_app(app) {}

// Defined here because the header only forward declares QMenu, and destroying the owning pointers
// needs the complete type.
VivenzaMenus::~VivenzaMenus() = default;

// The order in which menus are made is their order in every menu bar. To be called once, before
// makeMenuBar(): a second call would append a second set of menus to the first.
void VivenzaMenus::make()
{
    Vivenza *app = &m_app;
    // Makes a top-level menu owned by m_menus. Opening it validates all tagged items first, so
    // what the user sees matches the front document at that moment.
    auto menu = [this, app](const QString &title) {
        m_menus.push_back(std::make_unique<QMenu>(title));
        QMenu *made = m_menus.back().get();
        QObject::connect(made, &QMenu::aboutToShow, app, &Vivenza::validateMenus);
        return made;
    };
    // Adds one command. A tag other than 0 puts it under validate(), which sets its enabled state
    // and tick; a command with tag 0 stays enabled, so its slot must cope with there being no
    // document.
    auto command = [this, app](QMenu *in, const QString &text, QKeySequence keys, int tag, auto &&slot) {
        QAction *action = in->addAction(text);
        action->setShortcut(keys);
        // Every window's menu bar shows these menus: the keys work wherever
        // the program is active.
        action->setShortcutContext(Qt::ApplicationShortcut);
        // With the application as context object, the connection ends when the application object
        // goes.
        QObject::connect(action, &QAction::triggered, app, slot);
        if (tag) {
            action->setProperty("tag", tag);
            m_taggedActions << action;
        }
        return action;
    };

    QMenu *file = menu(tr("&File"));
    command(file, tr("Open…"), QKeySequence::Open, 0, [app] { app->loadImage(); });
    m_recentMenu = file->addMenu(tr("Open Recent"));
    QObject::connect(m_recentMenu, &QMenu::aboutToShow, app, &Vivenza::updateRecentMenu);
    updateRecentMenu();
    command(file, tr("New from Clipboard"), QKeySequence(), 0, [app] { app->newDocument(); });
    file->addSeparator();
    command(file, tr("Save"), QKeySequence::Save, 11, [app] { app->saveImage(); });
    // Save As and Save a Copy call the same function and differ only in the number passed, which
    // is also the item's own tag.
    command(file, tr("Save As…"), QKeySequence(QStringLiteral("Ctrl+Shift+S")), 11,
            [app] { app->saveImageAs(app->activeImageFile(), 11); });
    command(file, tr("Save a Copy…"), QKeySequence(), 12, [app] { app->saveImageAs(app->activeImageFile(), 12); });
    command(file, tr("Revert"), QKeySequence(), 10, [app] { app->revertImage(); });
    command(file, tr("Export History…"), QKeySequence(), 33, [app] { app->exportHistory(); });
    command(file, tr("Load Preset…"), QKeySequence(), 0, [app] { app->loadPreset(); });
    command(file, tr("Show in File Manager"), QKeySequence(), 13, [app] { app->showInFileManager(); });
    file->addSeparator();
    // Closes whichever window is active, not necessarily a document's; with no active window
    // nothing happens.
    command(file, tr("Close"), QKeySequence::Close, 0, [app] {
        if (QWidget *window = QApplication::activeWindow())
            window->close();
    });
    command(file, tr("Quit"), QKeySequence::Quit, 0, [app] { app->terminate(); });

    QMenu *edit = menu(tr("&Edit"));
    m_undoAction = command(edit, tr("Undo"), QKeySequence::Undo, 30, [app] { app->undo(); });
    m_redoAction =
        command(edit, tr("Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), 31, [app] { app->redo(); });
    // Replaces the single key set by command(), so that key has to be listed again. The first one
    // is the key shown in the menu.
    m_redoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    edit->addSeparator();
    command(edit, tr("Copy"), QKeySequence::Copy, 0, [app] {
        if (ImageFile *document = app->activeImageFile())
            if (auto *view = qobject_cast<Q3SView *>(document->view()))
                view->copy();
    });

    QMenu *view = menu(tr("&View"));
    // Each of these zooms through the document's pop-up and its factors.
    auto zoom = [app](void (BitmapController::*how)()) {
        // The member pointer is copied into the slot, since zoom() has long returned when the item
        // is chosen. The document is looked up only then, so the command follows the front
        // document.
        return [app, how] {
            if (ImageFile *document = app->activeImageFile())
                (document->*how)();
        };
    };
    QAction *in =
        command(view, tr("Zoom In"), QKeySequence(Qt::CTRL | Qt::Key_Plus), 20, zoom(&BitmapController::zoomIn));
    // On keyboards where plus is the shifted equals key, Ctrl+= zooms in without Shift.
    in->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    command(view, tr("Zoom Out"), QKeySequence(Qt::CTRL | Qt::Key_Minus), 21, zoom(&BitmapController::zoomOut));
    command(view, tr("Fit in Window"), QKeySequence(Qt::CTRL | Qt::Key_0), 22, zoom(&BitmapController::fitInWindow));
    command(view, tr("Actual Pixels"), QKeySequence(Qt::CTRL | Qt::Key_1), 23, zoom(&BitmapController::actualPixels));
    command(view, tr("Print Size"), QKeySequence(Qt::CTRL | Qt::Key_2), 26, zoom(&BitmapController::printSize));
    view->addSeparator();
    // These numbers are factors, not validation tags: 125 gives 0.125 and 4000 gives 4.0. The
    // division must stay in floating point, as 125 / 1000 in integers would be 0.
    for (int tag : kZoomTags)
        command(view, ZoomFactor::text(tag / 1000.0), QKeySequence(), 0, [app, tag] {
            if (ImageFile *document = app->activeImageFile())
                document->zoomToFactor(tag / 1000.0, false);
        });
    view->addSeparator();
    command(view, tr("Show Original"), QKeySequence(Qt::Key_Backslash), 25, [app] {
        app->toggleOriginal();
    })->setCheckable(true);
    command(view, tr("Full Screen"), QKeySequence(Qt::Key_F11), 24, [app] {
        app->toggleFullScreen();
    })->setCheckable(true);
    command(view, tr("Single Window"), QKeySequence(), 27, [app] { app->toggleSingleWindow(); })->setCheckable(true);

    QMenu *tools = menu(tr("&Tools"));
    command(tools, tr("Show Tools"), QKeySequence(), 0, [app] { app->openInspector(); });
    // The panel's Commit, from any of the program's windows.
    command(tools, tr("Commit"), QKeySequence(Qt::CTRL | Qt::Key_Return), 32, [app] {
        app->toolInspector().commit(app->toolInspector().commitButton());
    })->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    command(tools, tr("History"), QKeySequence(), 0, [app] { app->showHistoryPanel(); });
    tools->addSeparator();
    command(tools, tr("Preferences…"), QKeySequence::Preferences, 0, [app] { app->showPreferences(); });

    QMenu *help = menu(tr("&Help"));
    command(help, tr("About Vivenza"), QKeySequence(), 0, [app] { app->showInfoPanel(); });
    // Shortcuts work without a menu being opened, so the items need their right state from the
    // start.
    validate();
}

// The bar belongs to the window, but adding a menu does not hand it over: the menus stay owned by
// m_menus. Since the bars share the same actions, one validate() updates them all.
QMenuBar *VivenzaMenus::makeMenuBar(QWidget *window) const
{
    auto *bar = new QMenuBar(window);
    for (const std::unique_ptr<QMenu> &menu : m_menus)
        bar->addMenu(menu.get());
    return bar;
}

// Compares the full translated text, including any "&" or "…", and returns the first match. Items
// inside Open Recent are not searched. Undo and Redo change their text with the history, so
// undoAction() and redoAction() are the reliable way to them.
QAction *VivenzaMenus::action(const QString &text) const
{
    for (const std::unique_ptr<QMenu> &menu : m_menus)
        for (QAction *action : menu->actions())
            if (action->text() == text)
                return action;
    return nullptr;
}

// Every listed tag needs a front document. Tags not listed, such as 27 for Single Window, can
// always be chosen.
bool VivenzaMenus::validateItem(int tag) const
{
    const ImageFile *document = m_app.activeImageFile();
    switch (tag) {
    case 10:
    case 13: return document && document->isRevertable();
    case 11:
    case 12:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26: return document != nullptr;
    // Commit, like Undo and Redo below, is withheld during long work; VivenzaWork::end() validates
    // the menus again when the work is over.
    case 32: return document && !m_app.isBusy();
    // Undoing back to state 0 disables the export, even if steps remain to be redone.
    case 33: return document && document->history().current() > 0;
    case 30: return document && !m_app.isBusy() && document->history().canUndo();
    case 31: return document && !m_app.isBusy() && document->history().canRedo();
    // A result of zero or less counts as no further factor, which greys the item at the end of the
    // range.
    case 20: return document && document->zoomInFactor(document->factor()) > 0.0;
    case 21: return document && document->zoomOutFactor(document->factor()) > 0.0;
    default: return true;
    }
}

bool VivenzaMenus::isItemChecked(int tag) const
{
    const ImageFile *document = m_app.activeImageFile();
    switch (tag) {
    case 24: return document && document->isFullScreen();
    case 25: return document && document->showsOriginal();
    case 27: return m_app.panelPlacement().singleWindow();
    default: return false;
    }
}

// Run after anything that changes the front document, its history or a ticked state.
void VivenzaMenus::validate()
{
    for (QAction *action : m_taggedActions) {
        const int tag = action->property("tag").toInt();
        action->setEnabled(validateItem(tag));
        // setChecked() does not emit triggered, so setting the tick here cannot run the toggle
        // command again.
        if (action->isCheckable())
            action->setChecked(isItemChecked(tag));
    }
    const ImageFile *document = m_app.activeImageFile();
    const QString undone = document ? document->history().undoTitle() : QString();
    const QString redone = document ? document->history().redoTitle() : QString();
    // A step titled "Blur" gives "Undo Blur"; with no document or no step the plain word returns.
    if (m_undoAction)
        m_undoAction->setText(undone.isEmpty() ? tr("Undo") : tr("Undo %1").arg(undone));
    if (m_redoAction)
        m_redoAction->setText(redone.isEmpty() ? tr("Redo") : tr("Redo %1").arg(redone));
    // The history panel follows the front document and its steps.
    if (HistoryPanel *panel = m_app.historyPanel())
        panel->showHistory(m_app.activeImageFile() ? &m_app.activeImageFile()->history() : nullptr);
}

// Choosing a checkable item flips its tick by itself. Validating afterwards, even without a
// document, sets the tick back to the real state.
void VivenzaMenus::toggleOriginal()
{
    if (ImageFile *document = m_app.activeImageFile())
        document->setShowsOriginal(!document->showsOriginal());
    validate();
}

void VivenzaMenus::toggleFullScreen()
{
    if (ImageFile *document = m_app.activeImageFile())
        document->setFullScreen(!document->isFullScreen());
    validate();
}

// Unlike the two toggles above, this one belongs to the panel's placement and works without a
// document.
void VivenzaMenus::toggleSingleWindow()
{
    ToolPanelPlacement &placement = m_app.panelPlacement();
    placement.setSingleWindow(!placement.singleWindow());
    validate();
}

// --- File > Open Recent ------------------------------------------------------

void VivenzaMenus::updateRecentMenu()
{
    if (!m_recentMenu)
        return;
    // An item may be the one being chosen right now: deleted later.
    for (QAction *old : m_recentMenu->actions()) {
        // Removing takes the item out of the menu at once, so old and new entries never show
        // together while deletion waits for the event loop.
        m_recentMenu->removeAction(old);
        old->deleteLater();
    }
    const QStringList paths = RecentFiles::paths();
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // "&" would mark a shortcut letter.
        QString text = tr("%1 — %2", "window title: file name — folder")
                           .arg(info.fileName(), QDir::toNativeSeparators(info.absolutePath()));
        // Done after the name and folder are joined, so both are covered: "R&D.png" becomes
        // "R&&D.png" and is displayed as "R&D.png".
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction *action = m_recentMenu->addAction(text);
        // The untouched path is kept with the item, because its text has doubled ampersands and
        // native separators.
        action->setData(path);
        // A file that is gone stays in the list, greyed, until it is cleared.
        action->setEnabled(info.exists());
        QObject::connect(action, &QAction::triggered, &m_app, [app = &m_app, path] { app->loadFile(path); });
    }
    m_recentMenu->addSeparator();
    QAction *clear = m_recentMenu->addAction(tr("Clear Menu"));
    clear->setEnabled(!paths.isEmpty());
    QObject::connect(clear, &QAction::triggered, &m_app, &Vivenza::clearRecentFiles);
    // The tool panel's home pane lists the same files.
    if (HomePane *home = m_app.homePane())
        home->setRecentFiles(paths);
}

void VivenzaMenus::clearRecentFiles()
{
    // The list is emptied before the rebuild, which reads it again and also passes the empty list
    // to the home pane.
    RecentFiles::clear();
    updateRecentMenu();
}
