/*
 * Builds the pane shown while no image is open: an open button, a list of recent files and a hint.
 * It opens nothing itself but reports each choice through a signal. Drags are accepted when
 * InspectorView finds image files in them, and the same test serves entering, moving and dropping.
 */
#include "HomePane.h"

#include "InspectorView.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

HomePane::HomePane(QWidget *parent) : QWidget(parent)
{
    setAcceptDrops(true);
    setAccessibleName(tr("No image is open"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);

    m_open = new QPushButton(tr("Open…"), this);
    m_open->setAccessibleDescription(tr("Chooses image files to open"));
    m_open->setDefault(true);
    connect(m_open, &QPushButton::clicked, this, &HomePane::openChosen);
    column->addWidget(m_open, 0, Qt::AlignLeft);
    column->addSpacing(12);

    m_recentTitle = new QLabel(tr("Open Recent"), this);
    QFont bold = m_recentTitle->font();
    bold.setBold(true);
    m_recentTitle->setFont(bold);
    column->addWidget(m_recentTitle);
    // A layout of its own lets setRecentFiles add buttons at its end while the hint stays below.
    m_recentColumn = new QVBoxLayout;
    m_recentColumn->setSpacing(0);
    column->addLayout(m_recentColumn);
    m_noRecent = new QLabel(tr("No image opened yet"), this);
    m_noRecent->setEnabled(false);
    m_recentColumn->addWidget(m_noRecent);
    column->addStretch(1);

    m_hint = new QLabel(tr("Open an image or drop one here"), this);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    QFont larger = m_hint->font();
    larger.setPointSizeF(larger.pointSizeF() * 1.25);
    m_hint->setFont(larger);
    QPalette palette = m_hint->palette();
    // The hint takes the disabled text colour but stays an enabled label.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Disabled, QPalette::WindowText));
    m_hint->setPalette(palette);
    column->addWidget(m_hint);
    column->addStretch(1);
}

void HomePane::setRecentFiles(const QStringList &paths)
{
    // A button may be the one being chosen right now: deleted later.
    for (QAbstractButton *old : m_recent) {
        // deleteLater acts only once control is back in the event loop, so without hiding, the old
        // buttons would show beside the new ones until then.
        old->hide();
        old->deleteLater();
    }
    // Forgetting the old buttons keeps the next call from touching them after they are deleted.
    m_recent.clear();
    for (const QString &path : paths) {
        const QFileInfo info(path);
        auto *button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // "&" would mark a shortcut letter.
        button->setText(info.fileName().replace(QLatin1Char('&'), QStringLiteral("&&")));
        button->setToolTip(QDir::toNativeSeparators(path));
        button->setAccessibleDescription(tr("Opens %1").arg(QDir::toNativeSeparators(path)));
        // A file that is gone stays in the list, greyed, as in the menu.
        button->setEnabled(info.exists());
        // The path is captured by value, since the list it came from may be gone by the time of
        // the click.
        connect(button, &QToolButton::clicked, this, [this, path] { Q_EMIT recentChosen(path); });
        m_recentColumn->addWidget(button, 0, Qt::AlignLeft);
        m_recent << button;
    }
    m_noRecent->setVisible(paths.isEmpty());
}

void HomePane::acceptImageFiles(QDropEvent *event)
{
    if (InspectorView::imageFilesIn(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    // Copy is set whatever the source proposed: after a move, a file manager could remove the
    // user's originals.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void HomePane::dragEnterEvent(QDragEnterEvent *event) { acceptImageFiles(event); }

void HomePane::dragMoveEvent(QDragMoveEvent *event) { acceptImageFiles(event); }

void HomePane::dropEvent(QDropEvent *event)
{
    // The paths are taken now because the event's data isn't available once the drop has ended;
    // the timer works on its own copy.
    const QStringList paths = InspectorView::imageFilesIn(event->mimeData());
    acceptImageFiles(event);
    // The drag source is still waiting for the drop to finish.
    QTimer::singleShot(InspectorView::kOpenDelay, this, [this, paths] {
        for (const QString &path : paths)
            Q_EMIT openRequested(path);
    });
}
