#pragma once
// A radio button whose group is every sibling (same parent widget) of the
// same class, itself included, in the parent's child order. Unlike Qt's own
// exclusive buttons, a group may have none on.

#include <QList>
#include <QRadioButton>

class QLRadioButton : public QRadioButton {
    Q_OBJECT
public:
    explicit QLRadioButton(const QString &text = QString(), QWidget *parent = nullptr);

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // 1 when on, 0 when off.
    int state() const { return isChecked() ? 1 : 0; }

    // A non-zero state first turns every member off.
    void setState(int state);
    // Sets this button's state only.
    void setStateNoDeselect(int state);
    // Turns on each member with the tag and off every other; always true.
    bool selectCellWithTag(int tag);
    // The tag of the first member that is on; 0 when none is.
    int selectedTag() const;
    // Enables or disables every member (hides QWidget::setEnabled).
    void setEnabled(bool flag);
    // Enables or disables this button only.
    void setSingleEnabled(bool flag);
    // Turns every member off.
    void resetPeers();
    // Sends the button's action (the action signal) with the button.
    void sendAction();
    // The group, in sibling order.
    QList<QLRadioButton *> members() const;

Q_SIGNALS:
    // The button's action: it was clicked, or sendAction.
    void action(QLRadioButton *sender);

protected:
    // A press turns the group off; the click that follows turns this one on.
    void mousePressEvent(QMouseEvent *event) override;
    // A click (mouse or keyboard) leaves this button on, the others off.
    void nextCheckState() override;

private:
    int m_tag = 0;
};
