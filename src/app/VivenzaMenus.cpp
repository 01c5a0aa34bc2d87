// The application's menus, shared by the menu bar of every window.

#include "Vivenza.h"

#include "HistoryPanel.h"
#include "ImageFile.h"
#include "Q3SView.h"
#include "RecentFiles.h"
#include "ToolInspector.h"

#include <QAction>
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

void Vivenza::makeMenus()
{
    auto menu = [this](const QString &title) {
        m_menus.push_back(std::make_unique<QMenu>(title));
        QMenu *made = m_menus.back().get();
        connect(made, &QMenu::aboutToShow, this, &Vivenza::validateMenus);
        return made;
    };
    auto command = [this](QMenu *in, const QString &text, QKeySequence keys, int tag, auto &&slot) {
        QAction *action = in->addAction(text);
        action->setShortcut(keys);
        // Every window's menu bar shows these menus: the keys work wherever
        // the program is active.
        action->setShortcutContext(Qt::ApplicationShortcut);
        connect(action, &QAction::triggered, this, slot);
        if (tag) {
            action->setProperty("tag", tag);
            m_taggedActions << action;
        }
        return action;
    };

    QMenu *file = menu(tr("&File"));
    command(file, tr("Open…"), QKeySequence::Open, 0, [this] { loadImage(); });
    m_recentMenu = file->addMenu(tr("Open Recent"));
    connect(m_recentMenu, &QMenu::aboutToShow, this, &Vivenza::updateRecentMenu);
    updateRecentMenu();
    command(file, tr("New from Clipboard"), QKeySequence(), 0, [this] { newDocument(); });
    file->addSeparator();
    command(file, tr("Save"), QKeySequence::Save, 11, [this] { saveImage(); });
    command(file, tr("Save As…"), QKeySequence(QStringLiteral("Ctrl+Shift+S")), 11,
            [this] { saveImageAs(activeImageFile(), 11); });
    command(file, tr("Save a Copy…"), QKeySequence(), 12, [this] { saveImageAs(activeImageFile(), 12); });
    command(file, tr("Revert"), QKeySequence(), 10, [this] { revertImage(); });
    command(file, tr("Export History…"), QKeySequence(), 33, [this] { exportHistory(); });
    command(file, tr("Load Preset…"), QKeySequence(), 0, [this] { loadPreset(); });
    command(file, tr("Show in File Manager"), QKeySequence(), 13, [this] { showInFileManager(); });
    file->addSeparator();
    command(file, tr("Close"), QKeySequence::Close, 0, [this] {
        if (QWidget *window = activeWindow())
            window->close();
    });
    command(file, tr("Quit"), QKeySequence::Quit, 0, [this] { terminate(); });

    QMenu *edit = menu(tr("&Edit"));
    m_undoAction = command(edit, tr("Undo"), QKeySequence::Undo, 30, [this] { undo(); });
    m_redoAction = command(edit, tr("Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), 31, [this] { redo(); });
    m_redoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    edit->addSeparator();
    command(edit, tr("Copy"), QKeySequence::Copy, 0, [this] {
        if (ImageFile *document = activeImageFile())
            if (auto *view = qobject_cast<Q3SView *>(document->view()))
                view->copy();
    });

    QMenu *view = menu(tr("&View"));
    // Each of these zooms through the document's pop-up and its factors.
    auto zoom = [this](void (BitmapController::*how)()) {
        return [this, how] {
            if (ImageFile *document = activeImageFile())
                (document->*how)();
        };
    };
    QAction *in =
        command(view, tr("Zoom In"), QKeySequence(Qt::CTRL | Qt::Key_Plus), 20, zoom(&BitmapController::zoomIn));
    in->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    command(view, tr("Zoom Out"), QKeySequence(Qt::CTRL | Qt::Key_Minus), 21, zoom(&BitmapController::zoomOut));
    command(view, tr("Fit in Window"), QKeySequence(Qt::CTRL | Qt::Key_0), 22, zoom(&BitmapController::fitInWindow));
    command(view, tr("Actual Pixels"), QKeySequence(Qt::CTRL | Qt::Key_1), 23, zoom(&BitmapController::actualPixels));
    view->addSeparator();
    for (int tag : kZoomTags)
        command(view, QString::asprintf("%d%%", tag / 10), QKeySequence(), 0, [this, tag] {
            if (ImageFile *document = activeImageFile())
                document->zoomToFactor(tag / 1000.0, false);
        });
    view->addSeparator();
    command(view, tr("Show Original"), QKeySequence(Qt::Key_Backslash), 25, [this] {
        toggleOriginal();
    })->setCheckable(true);
    command(view, tr("Full Screen"), QKeySequence(Qt::Key_F11), 24, [this] { toggleFullScreen(); })->setCheckable(true);

    QMenu *tools = menu(tr("&Tools"));
    command(tools, tr("Show Tools"), QKeySequence(), 0, [this] { openInspector(); });
    // The panel's Commit, from any of the program's windows.
    command(tools, tr("Commit"), QKeySequence(Qt::CTRL | Qt::Key_Return), 32, [this] {
        m_inspector->commit(m_inspector->commitButton());
    })->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    command(tools, tr("History"), QKeySequence(), 0, [this] { showHistoryPanel(); });
    tools->addSeparator();
    command(tools, tr("Preferences…"), QKeySequence::Preferences, 0, [this] { showPreferences(); });

    QMenu *help = menu(tr("&Help"));
    command(help, tr("About Vivenza"), QKeySequence(), 0, [this] { showInfoPanel(); });
    validateMenus();
}

QMenuBar *Vivenza::makeMenuBar(QWidget *window)
{
    auto *bar = new QMenuBar(window);
    for (const std::unique_ptr<QMenu> &menu : m_menus)
        bar->addMenu(menu.get());
    return bar;
}

QAction *Vivenza::menuAction(const QString &text) const
{
    for (const std::unique_ptr<QMenu> &menu : m_menus)
        for (QAction *action : menu->actions())
            if (action->text() == text)
                return action;
    return nullptr;
}

bool Vivenza::validateMenuItem(int tag) const
{
    const ImageFile *document = activeImageFile();
    switch (tag) {
    case 10:
    case 13: return document && document->isRevertable();
    case 11:
    case 12:
    case 22:
    case 23:
    case 24:
    case 25: return document != nullptr;
    case 32: return document && !isBusy();
    case 33: return document && document->history().current() > 0;
    case 30: return document && !isBusy() && document->history().canUndo();
    case 31: return document && !isBusy() && document->history().canRedo();
    case 20: return document && document->zoomInFactor(document->zoom()) > 0.0;
    case 21: return document && document->zoomOutFactor(document->zoom()) > 0.0;
    default: return true;
    }
}

bool Vivenza::isMenuItemChecked(int tag) const
{
    const ImageFile *document = activeImageFile();
    switch (tag) {
    case 24: return document && document->isFullScreen();
    case 25: return document && document->showsOriginal();
    default: return false;
    }
}

void Vivenza::validateMenus()
{
    for (QAction *action : m_taggedActions) {
        const int tag = action->property("tag").toInt();
        action->setEnabled(validateMenuItem(tag));
        if (action->isCheckable())
            action->setChecked(isMenuItemChecked(tag));
    }
    const ImageFile *document = activeImageFile();
    const QString undone = document ? document->history().undoTitle() : QString();
    const QString redone = document ? document->history().redoTitle() : QString();
    if (m_undoAction)
        m_undoAction->setText(undone.isEmpty() ? tr("Undo") : tr("Undo %1").arg(undone));
    if (m_redoAction)
        m_redoAction->setText(redone.isEmpty() ? tr("Redo") : tr("Redo %1").arg(redone));
    // The history panel follows the front document and its steps.
    if (m_historyPanel)
        m_historyPanel->showHistory(activeImageFile() ? &activeImageFile()->history() : nullptr);
}

void Vivenza::toggleOriginal()
{
    if (ImageFile *document = activeImageFile())
        document->setShowsOriginal(!document->showsOriginal());
    validateMenus();
}

void Vivenza::toggleFullScreen()
{
    if (ImageFile *document = activeImageFile())
        document->setFullScreen(!document->isFullScreen());
    validateMenus();
}

// --- File > Open Recent ------------------------------------------------------

void Vivenza::updateRecentMenu()
{
    if (!m_recentMenu)
        return;
    // An item may be the one being chosen right now: deleted later.
    for (QAction *old : m_recentMenu->actions()) {
        m_recentMenu->removeAction(old);
        old->deleteLater();
    }
    const QStringList paths = RecentFiles::paths();
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // "&" would mark a shortcut letter.
        QString text = tr("%1 — %2", "window title: file name — folder")
                           .arg(info.fileName(), QDir::toNativeSeparators(info.absolutePath()));
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction *action = m_recentMenu->addAction(text);
        action->setData(path);
        // A file that is gone stays in the list, greyed, until it is cleared.
        action->setEnabled(info.exists());
        connect(action, &QAction::triggered, this, [this, path] { loadFile(path); });
    }
    m_recentMenu->addSeparator();
    QAction *clear = m_recentMenu->addAction(tr("Clear Menu"));
    clear->setEnabled(!paths.isEmpty());
    connect(clear, &QAction::triggered, this, &Vivenza::clearRecentFiles);
}

void Vivenza::clearRecentFiles()
{
    RecentFiles::clear();
    updateRecentMenu();
}
