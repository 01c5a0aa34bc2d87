/*
 * Keeps radio buttons exclusive by switching the whole group off before one goes on. The group is
 * looked up among the parent's children on each call, so buttons added or removed later need no
 * registration.
 */
#include "QLRadioButton.h"

#include <QMouseEvent>

QLRadioButton::QLRadioButton(const QString &text, QWidget *parent) : QRadioButton(text, parent)
{
    // Qt refuses to uncheck the checked button of an exclusive group, which would defeat
    // resetPeers.
    setAutoExclusive(false);
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT action(this); });
}

QList<QLRadioButton *> QLRadioButton::members() const
{
    QList<QLRadioButton *> group;
    QWidget *parent = parentWidget();
    if (!parent) {
        // Without a parent the button is a group of its own.
        group << const_cast<QLRadioButton *>(this);
        return group;
    }
    for (QObject *child : parent->children()) {
        auto *button = qobject_cast<QLRadioButton *>(child);
        // The exact class counts: a subclass with its own meta-object forms a separate group.
        if (button && button->metaObject() == metaObject())
            group << button;
    }
    return group;
}

void QLRadioButton::setState(int state)
{
    if (state != 0)
        resetPeers();
    setChecked(state != 0);
}

void QLRadioButton::setStateNoDeselect(int state) { setChecked(state != 0); }

bool QLRadioButton::selectCellWithTag(int tag)
{
    for (QLRadioButton *member : members())
        member->setChecked(member->tag() == tag);
    return true;
}

int QLRadioButton::selectedTag() const
{
    for (QLRadioButton *member : members())
        if (member->isChecked())
            return member->tag();
    return 0;
}

void QLRadioButton::setEnabled(bool flag)
{
    for (QLRadioButton *member : members())
        member->setSingleEnabled(flag);
}

void QLRadioButton::setSingleEnabled(bool flag) { QWidget::setEnabled(flag); }

void QLRadioButton::resetPeers()
{
    for (QLRadioButton *member : members())
        member->setChecked(false);
}

void QLRadioButton::sendAction() { Q_EMIT action(this); }

void QLRadioButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && isEnabled())
        resetPeers();
    QRadioButton::mousePressEvent(event);
}

void QLRadioButton::nextCheckState()
{
    // Clicking a button that is on leaves it on. Qt emits clicked afterwards, so receivers of
    // action see the final state.
    resetPeers();
    setChecked(true);
}
