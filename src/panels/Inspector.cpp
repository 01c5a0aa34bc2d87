/*
 * Keeps four parallel lists (panes, owners, titles, shortcuts) in which one index stands for one
 * pane, and uses that index as the chooser's tag. A choice runs from the chooser through
 * newSelected and setInspectorIndex to setAsInspector, which tells the old owner, asks the new one
 * what to show, and hands the result to the box. m_newTag moves ahead at the start of a switch
 * while m_insTag still names the old owner, so the two differ until the switch is done.
 */
#include "Inspector.h"

#include "InspectorView.h"
#include "Module.h"
#include "QLRadioButton.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace {

constexpr int kTagRole = Qt::UserRole;

} // namespace

void InspectorOwner::inspectorWillEnd(Inspector *, QWidget *) {}

QWidget *InspectorOwner::inspectorWillChangeTo(Inspector *, QWidget *proposedView) { return proposedView; }

void InspectorOwner::inspectorDidChangeTo(Inspector *, QWidget *) {}

Inspector::Inspector(QObject *parent) : QObject(parent) {}

Inspector::Inspector(InspectorView *view, QWidget *popup, bool shortcuts, QObject *parent)
    : QObject(parent), m_inspector(view), m_shortcut(shortcuts)
{
    setPopup(popup);
}

Inspector::~Inspector()
{
    // The shortcuts are children of the pop-up, which may have deleted them already; their
    // pointers are then null and deleting them does nothing.
    for (const QPointer<QShortcut> &shortcut : m_shortcuts)
        delete shortcut.data();
}

bool Inspector::addInspector(QWidget *pane, QObject *owner)
{
    if (!pane || indexOfPane(pane) >= 0)
        return false;
    m_force = true;
    m_inss << pane;
    m_owns << owner;
    m_titles << QString();
    m_shortcuts << nullptr;
    m_force = false;
    return true;
}

bool Inspector::addInspectorNamedOwner(QWidget *pane, const QString &title, QObject *owner)
{
    auto *popup = qobject_cast<QComboBox *>(m_popup.data());
    if (!pane || indexOfPane(pane) >= 0 || (popup && popup->findText(title) >= 0))
        return false;
    m_force = true;
    const int index = count();
    QShortcut *shortcut = nullptr;
    if (popup) {
        if (index == 0)
            popup->clear();
        popup->addItem(title, index);
        if (m_shortcut) {
            const QString alternatives = qApp ? qApp->property("alternatives").toString() : QString();
            // Without a long enough "alternatives" string, index 0 gives Ctrl+1 and index 2 gives
            // Ctrl+3.
            const QChar key = alternatives.size() > index ? alternatives.at(index) : QChar(u'1' + index);
            shortcut = new QShortcut(
                QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(key.toUpper().unicode()))), popup);
            // The shortcut holds the pane, not its index, because removing an earlier pane shifts
            // the indexes. A deleted pane reads as null, for which indexOfPane answers -1.
            QPointer<QWidget> chosen = pane;
            connect(shortcut, &QShortcut::activated, this, [this, chosen, popup] {
                const int at = indexOfPane(chosen);
                if (at < 0)
                    return;
                popup->setCurrentIndex(popup->findData(at, kTagRole));
                // Setting the current index from code does not emit activated, so the switch has
                // to be asked for here.
                newSelected(popup);
            });
        }
    }
    m_inss << pane;
    m_owns << owner;
    m_titles << title;
    m_shortcuts << shortcut;
    m_force = false;
    return true;
}

void Inspector::removeInspector(QWidget *pane)
{
    const int index = indexOfPane(pane);
    if (index < 0)
        return;
    // The active pane is ended while its entry is still in the lists, since ownerAt needs it. An
    // owner already ended by closing the panel is not told a second time.
    if (index == m_insTag) {
        if (!m_ended)
            sendWillEnd(ownerAt(index), m_actIns);
        if (m_inspector)
            m_inspector->invalidate();
        m_actIns = nullptr;
        m_insTag = m_newTag = -1;
        m_ended = false;
    } else if (index < m_insTag) {
        // The active pane moves down one place: with index 2 active, removing index 0 makes it
        // index 1. No owner is told, as the pane shown stays the same.
        --m_insTag;
        m_newTag = m_insTag;
    }
    if (auto *popup = qobject_cast<QComboBox *>(m_popup.data()); popup && !m_titles[index].isEmpty()) {
        const int item = popup->findText(m_titles[index]);
        if (item >= 0)
            popup->removeItem(item);
    }
    delete m_shortcuts[index].data();
    m_inss.removeAt(index);
    m_owns.removeAt(index);
    m_titles.removeAt(index);
    m_shortcuts.removeAt(index);
    // Has to follow the removals above, because the new tags are read from the shortened title
    // list.
    retagPopupItems();
}

// Matches items by title instead of by row, because panes added without a title take an index but
// have no item. With A, B and C tagged 0, 1 and 2, removing A leaves B with 0 and C with 1.
void Inspector::retagPopupItems()
{
    auto *popup = qobject_cast<QComboBox *>(m_popup.data());
    if (!popup)
        return;
    for (int item = 0; item < popup->count(); ++item) {
        const int index = m_titles.indexOf(popup->itemText(item));
        if (index >= 0)
            popup->setItemData(item, index, kTagRole);
    }
}

void Inspector::setInspectorIndex(int index)
{
    if (index < 0 || index >= count())
        return;
    // Set before the switch because setAsInspector copies it to m_insTag, and m_insTag must name
    // the old owner until that owner has been told.
    m_newTag = index;
    setAsInspector(paneAt(index), ownerAt(index));
    chooserSelectTag(index);
    m_insTag = index;
}

// The comparison keeps a repeated choice of the active item from ending and restarting its owner;
// setInspectorIndex itself makes no such check.
void Inspector::newSelected(QObject *)
{
    const int tag = chooserSelectedTag();
    if (tag != m_insTag)
        setInspectorIndex(tag);
}

// Called directly, this leaves the active index as it was, since m_newTag is set by
// setInspectorIndex and not here.
void Inspector::setAsInspector(QWidget *pane, QObject *owner)
{
    if (m_insTag >= 0 && !m_ended)
        sendWillEnd(activeOwner(), m_actIns);
    m_ended = false;

    bool responded = false;
    QWidget *answer = sendWillChangeTo(owner, pane, &responded);
    QWidget *shown = responded ? answer : pane;
    // An owner that answers with no view gets its proposed pane. If that pane is the one shown
    // already, shown stays null and the box is left alone.
    if (!shown && (m_force || pane != m_actIns))
        shown = pane;
    if (shown) {
        m_actIns = shown;
        if (m_inspector)
            m_inspector->setInspector(shown);
    }
    // Updated before the owner hears of the change, so that activeOwner and activeTag already give
    // the new pair during the callback.
    m_insTag = m_newTag;
    sendDidChangeTo(owner, m_actIns);
    Q_EMIT inspectorChanged(this);
}

void Inspector::setInspectorBox(QWidget *pane)
{
    const int index = indexOfPane(pane);
    if (index >= 0)
        setInspectorIndex(index);
}

void Inspector::setInspectorOwner(QObject *owner)
{
    for (int index = 0; index < count(); ++index)
        if (owner && ownerAt(index) == owner) {
            setInspectorIndex(index);
            return;
        }
}

QObject *Inspector::activeOwner() const { return ownerAt(m_insTag); }

QWidget *Inspector::paneAt(int index) const { return index >= 0 && index < count() ? m_inss[index].data() : nullptr; }

QObject *Inspector::ownerAt(int index) const { return index >= 0 && index < count() ? m_owns[index].data() : nullptr; }

int Inspector::indexOfPane(const QWidget *pane) const
{
    for (int index = 0; index < count(); ++index)
        if (pane && m_inss[index] == pane)
            return index;
    return -1;
}

// Only the owner is told; the pane stays in the box and the index is kept. m_ended stops a second
// close, a later switch or a removal from ending the same owner twice.
void Inspector::windowWillClose()
{
    if (m_insTag < 0 || m_ended)
        return;
    sendWillEnd(activeOwner(), m_actIns);
    m_ended = true;
}

// Does nothing at a show that no close came before. The owner is not asked for a view again,
// because its pane is still in place.
void Inspector::windowDidShow()
{
    if (!m_ended)
        return;
    m_ended = false;
    sendDidChangeTo(activeOwner(), m_actIns);
}

void Inspector::setPopup(QWidget *popup)
{
    m_popup = popup;
    if (auto *button = qobject_cast<QLRadioButton *>(popup)) {
        for (QLRadioButton *member : button->members())
            connect(member, &QLRadioButton::action, this, &Inspector::newSelected, Qt::UniqueConnection);
    } else if (auto *box = qobject_cast<QComboBox *>(popup)) {
        // A lambda connection cannot be made unique, so the earlier one is dropped first;
        // otherwise setting the same box twice would run newSelected twice for one choice.
        disconnect(box, &QComboBox::activated, this, nullptr);
        connect(box, &QComboBox::activated, this, [this, box] { newSelected(box); });
    }
}

void Inspector::setPanel(QWidget *panel)
{
    if (m_panel)
        m_panel->removeEventFilter(this);
    m_panel = panel;
    if (panel)
        panel->installEventFilter(this);
}

bool Inspector::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel) {
        if (event->type() == QEvent::Close)
            windowWillClose();
        else if (event->type() == QEvent::Show)
            windowDidShow();
    }
    // The base class answers false, so the panel still gets its close and show events.
    return QObject::eventFilter(watched, event);
}

int Inspector::chooserSelectedTag() const
{
    if (auto *button = qobject_cast<QLRadioButton *>(m_popup.data()))
        return button->selectedTag();
    if (auto *box = qobject_cast<QComboBox *>(m_popup.data())) {
        const QVariant tag = box->currentData(kTagRole);
        // An item without a tag, or an empty box, gives -1, which setInspectorIndex ignores.
        return tag.isValid() ? tag.toInt() : -1;
    }
    return -1;
}

void Inspector::chooserSelectTag(int tag)
{
    if (auto *button = qobject_cast<QLRadioButton *>(m_popup.data()))
        button->selectCellWithTag(tag);
    else if (auto *box = qobject_cast<QComboBox *>(m_popup.data())) {
        const int item = box->findData(tag, kTagRole);
        // A pane without an item leaves the box's selection as it is.
        if (item >= 0)
            box->setCurrentIndex(item);
    }
}

void Inspector::sendWillEnd(QObject *owner, QWidget *pane)
{
    // InspectorOwner is not a QObject, so it is reached by a dynamic_cast across the owner's
    // bases. A null owner fails both casts and nothing is sent.
    if (auto *tool = qobject_cast<Module *>(owner))
        tool->inspectorWillEnd(this, pane);
    else if (auto *other = dynamic_cast<InspectorOwner *>(owner))
        other->inspectorWillEnd(this, pane);
}

// responded tells an owner that answered with no view from one that speaks neither protocol; a
// tool's answer that is not a widget counts as no view.
QWidget *Inspector::sendWillChangeTo(QObject *owner, QWidget *proposed, bool *responded)
{
    *responded = true;
    if (auto *tool = qobject_cast<Module *>(owner))
        return qobject_cast<QWidget *>(tool->inspectorWillChangeTo(this, proposed));
    if (auto *other = dynamic_cast<InspectorOwner *>(owner))
        return other->inspectorWillChangeTo(this, proposed);
    *responded = false;
    return nullptr;
}

void Inspector::sendDidChangeTo(QObject *owner, QWidget *pane)
{
    if (auto *tool = qobject_cast<Module *>(owner))
        tool->inspectorDidChangeTo(this, pane);
    else if (auto *other = dynamic_cast<InspectorOwner *>(owner))
        other->inspectorDidChangeTo(this, pane);
}
