// The application's menus, shared by the menu bar of every window.

#include "Vivenza.h"

#include "ImageFile.h"
#include "Q3SView.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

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
    command(file, tr("New from Clipboard"), QKeySequence(), 0, [this] { newDocument(); });
    file->addSeparator();
    command(file, tr("Save"), QKeySequence::Save, 11, [this] { saveImage(); });
    command(file, tr("Save As…"), QKeySequence(QStringLiteral("Ctrl+Shift+S")), 11,
            [this] { saveImageAs(activeImageFile(), 11); });
    command(file, tr("Save a Copy…"), QKeySequence(), 12,
            [this] { saveImageAs(activeImageFile(), 12); });
    command(file, tr("Revert"), QKeySequence(), 10, [this] { revertImage(); });
    command(file, tr("Show in File Manager"), QKeySequence(), 13, [this] { showInFileManager(); });
    file->addSeparator();
    command(file, tr("Close"), QKeySequence::Close, 0, [this] {
        if (QWidget *window = activeWindow())
            window->close();
    });
    command(file, tr("Quit"), QKeySequence::Quit, 0, [this] { terminate(); });

    QMenu *edit = menu(tr("&Edit"));
    command(edit, tr("Copy"), QKeySequence::Copy, 0, [this] {
        if (ImageFile *document = activeImageFile())
            if (auto *view = qobject_cast<Q3SView *>(document->view()))
                view->copy();
    });

    QMenu *view = menu(tr("&View"));
    for (int tag : kZoomTags)
        command(view, QString::asprintf("%d%%", tag / 10), QKeySequence(), 0, [this, tag] {
            if (ImageFile *document = activeImageFile())
                document->zoomToFactor(tag / 1000.0, false);
        });

    QMenu *tools = menu(tr("&Tools"));
    command(tools, tr("Show Tools"), QKeySequence(), 0, [this] { openInspector(); });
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
    case 13:
        return document && document->isRevertable();
    case 11:
    case 12:
        return document != nullptr;
    default:
        return true;
    }
}

void Vivenza::validateMenus()
{
    for (QAction *action : m_taggedActions)
        action->setEnabled(validateMenuItem(action->property("tag").toInt()));
}
