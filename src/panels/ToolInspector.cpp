/*
 * Builds the tool window and routes its controls to the active tool. Each registered pane gets a
 * radio button whose action goes to Inspector::newSelected; Commit and Reset go to the Module that
 * owns the active pane at the time of the click. The host's contextSwitch signal decides whether
 * these two are enabled. A home pane can take the place of the tool controls, and the choice is
 * remembered even before that pane exists.
 */
#include "ToolInspector.h"

#include "FloatSwitchPanel.h"
#include "InspectorView.h"
#include "Module.h"
#include "ModuleHost.h"
#include "QLRadioButton.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

ToolInspector::ToolInspector(ModuleHost &host, QObject *parent) : Inspector(parent), m_host(host)
{
    m_window = new FloatSwitchPanel;
    m_window->setWindowTitle(tr("Tools"));

    auto *column = new QVBoxLayout(m_window);
    m_chooserRow = new QWidget(m_window);
    m_chooserLayout = new QHBoxLayout(m_chooserRow);
    m_chooserLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_chooserRow);

    auto *box = new InspectorView(m_window);
    box->setAccessibleName(tr("Settings of the chosen tool"));
    column->addWidget(box, 1);
    setInspectorView(box);
    connect(box, &InspectorView::openRequested, this, &ToolInspector::openRequested);

    auto *buttonRow = new QHBoxLayout;
    m_wellPlace = new QHBoxLayout;
    buttonRow->addLayout(m_wellPlace);
    buttonRow->addStretch(1);
    m_reset = new QPushButton(tr("Reset"), m_window);
    m_commit = new QPushButton(tr("Commit"), m_window);
    m_reset->setAccessibleDescription(tr("Puts the tool's settings back"));
    m_commit->setAccessibleDescription(tr("Applies the tool to the whole image"));
    buttonRow->addWidget(m_reset);
    buttonRow->addWidget(m_commit);
    column->addLayout(buttonRow);
    connect(m_commit, &QPushButton::clicked, this, [this] { commit(m_commit); });
    connect(m_reset, &QPushButton::clicked, this, [this] { reset(m_reset); });
    // Escape in the panel is Reset (Ctrl+Return, Commit, is the menus').
    auto *resetKey = new QShortcut(QKeySequence(Qt::Key_Escape), m_window);
    resetKey->setContext(Qt::WindowShortcut);
    connect(resetKey, &QShortcut::activated, this, [this] {
        // The shortcut goes past the button, and reset() does not look at the enabled state, so it
        // is tested here.
        if (m_reset->isEnabled())
            reset(m_reset);
    });

    setPanel(m_window);
    m_window->setBecomesKeyOnlyIfNeeded(true);
    m_window->setFrameAutosaveName(QStringLiteral("Settings"));
    connect(&m_host, &ModuleHost::contextSwitch, this, &ToolInspector::contextSwitch);
    // The signal reports later changes only, so the buttons' first state is set by hand.
    contextSwitch();
}

ToolInspector::~ToolInspector()
{
    // The panes belong to their tools, not to the panel.
    if (InspectorView *box = inspectorView())
        box->invalidate();
    // The window was made without a parent, so nothing else in the object tree deletes it. The box
    // is its child and goes with it, which is why the box is dealt with first.
    delete m_window;
}

ToolInspector &ToolInspector::sharedInstance(ModuleHost &host)
{
    static ToolInspector *const shared = new ToolInspector(host);
    return *shared;
}

bool ToolInspector::addInspector(QWidget *pane, QObject *owner)
{
    // A pane the base class refuses gets no button.
    if (!Inspector::addInspector(pane, owner))
        return false;
    // The pane's own title where it has one (a name for people), else the
    // tool's pane name.
    QString title = pane->windowTitle();
    if (title.isEmpty())
        if (auto *tool = qobject_cast<Module *>(owner))
            title = tool->nibName();
    // count() already includes the new pane: an untitled third pane is called "3" and its button
    // gets tag 2.
    if (title.isEmpty())
        title = QString::number(count());
    auto *button = new QLRadioButton(title, m_chooserRow);
    button->setTag(count() - 1);
    m_chooserLayout->addWidget(button);
    m_buttons << button;
    // One button can stand for the whole row, because QLRadioButton's selectedTag and
    // selectCellWithTag work on all siblings.
    if (!popup())
        setPopup(button);
    connect(button, &QLRadioButton::action, this, &Inspector::newSelected, Qt::UniqueConnection);
    return true;
}

QLRadioButton *ToolInspector::radioButton(int tag) const
{
    for (QLRadioButton *button : m_buttons)
        if (button->tag() == tag)
            return button;
    return nullptr;
}

void ToolInspector::contextSwitch()
{
    const bool image = m_host.activeBitmap() != nullptr;
    m_commit->setEnabled(image);
    m_reset->setEnabled(image);
}

void ToolInspector::showPanel() { m_window->makeKeyAndOrderFront(); }

void ToolInspector::commit(QObject *sender)
{
    // With no active owner, or one that is not a Module, the cast gives null and the click has no
    // effect.
    if (auto *tool = qobject_cast<Module *>(activeOwner()))
        tool->commit(sender);
}

void ToolInspector::reset(QObject *sender)
{
    if (auto *tool = qobject_cast<Module *>(activeOwner()))
        tool->reset(sender);
}

void ToolInspector::setActionWell(QWidget *well)
{
    // Setting the same well again must stop here, or the delete below would destroy the well about
    // to be used.
    if (m_actionWell == well)
        return;
    // The guarded pointer reads as null if the old well was already destroyed elsewhere, and the
    // delete then does nothing.
    delete m_actionWell.data();
    m_actionWell = well;
    if (!well)
        return;
    if (well->accessibleName().isEmpty())
        well->setAccessibleName(tr("Settings of the active tool, to drag out"));
    if (well->accessibleDescription().isEmpty())
        well->setAccessibleDescription(
            tr("Drag it into a program that takes action records to hand over the tool's settings"));
    m_wellPlace->addWidget(well);
}

void ToolInspector::setHomePane(QWidget *home)
{
    // The cast relies on the constructor having given the window a QVBoxLayout.
    auto *column = static_cast<QVBoxLayout *>(m_window->layout());
    column->insertWidget(column->indexOf(inspectorView()) + 1, home, 1);
    m_home = home;
    // The box grows with the largest pane shown, also behind the home pane.
    connect(this, &Inspector::inspectorChanged, home, [this] { setShowsHome(m_showsHome); });
    // Applies a choice made by setShowsHome before there was a home pane.
    setShowsHome(m_showsHome);
}

// Without a home pane the flag is only stored and the tool controls stay visible. In the height
// sum a negative layout spacing counts as 0.
void ToolInspector::setShowsHome(bool shows)
{
    m_showsHome = shows;
    if (!m_home)
        return;
    // The panel keeps its size: the home pane takes the room of the box and
    // the buttons below it.
    m_home->setMinimumHeight(inspectorView()->minimumSizeHint().height() + qMax(0, m_window->layout()->spacing())
                             + m_commit->sizeHint().height());
    // What goes is hidden first, so that the panel never holds both.
    if (!shows)
        m_home->hide();
    // The action well is optional and may be null, hence the test in the loop.
    for (QWidget *part : {static_cast<QWidget *>(inspectorView()), static_cast<QWidget *>(m_reset),
                          static_cast<QWidget *>(m_commit), m_actionWell.data()})
        if (part)
            part->setVisible(!shows);
    if (shows)
        m_home->show();
}
