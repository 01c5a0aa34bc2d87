#pragma once
// A pane switcher: a list of (pane, owner) pairs, a chooser that picks one,
// and the box (InspectorView) that shows the chosen pane. Owners are told
// when they gain or lose the panel: a tool (Module) by its own protocol,
// any other owner when it implements InspectorOwner.
//
// The chooser is a QLRadioButton of a group (any member serves: the group
// answers as a whole) or a QComboBox whose items carry their tags.

#include "InspectorView.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class Inspector;
class QShortcut;

// What an owner that is not a tool may answer; an owner that implements
// this is told all three.
class InspectorOwner {
public:
    virtual ~InspectorOwner() = default;
    // The owner's pane is about to leave the panel.
    virtual void inspectorWillEnd(Inspector *inspector, QWidget *view);
    // The pane to show for the proposed one; none shows the proposed pane.
    virtual QWidget *inspectorWillChangeTo(Inspector *inspector, QWidget *proposedView);
    // The owner's pane is shown.
    virtual void inspectorDidChangeTo(Inspector *inspector, QWidget *view);
};

class Inspector : public QObject {
    Q_OBJECT
public:
    // No panes, nothing active (activeTag -1), shortcuts on.
    explicit Inspector(QObject *parent = nullptr);
    // The same, set up with a box and a chooser.
    Inspector(InspectorView *view, QWidget *popup, bool shortcuts, QObject *parent = nullptr);
    ~Inspector() override;

    // Appends the pair; false when the pane is registered already. The
    // chooser is left alone.
    virtual bool addInspector(QWidget *pane, QObject *owner);
    // For a pop-up chooser: false when an item with the title exists.
    // Otherwise adds an item with the title and tag = index (the first pane
    // clears the pop-up), gives it a key equivalent (Ctrl with the
    // character at that index of the application's "alternatives" property
    // when it is long enough, else the digit '1' + index) when shortcuts are
    // on, and appends the pair.
    bool addInspectorNamedOwner(QWidget *pane, const QString &title, QObject *owner);
    // Removes the pane's pop-up item and its pair. The items after it take
    // their new indexes as tags; a removed active pane is ended first.
    void removeInspector(QWidget *pane);

    // Activates the pair at the index and selects its chooser cell; indexes
    // outside the list are ignored.
    void setInspectorIndex(int index);
    // The chooser's action: activates the chooser's selected tag when it is
    // not the active one.
    void newSelected(QObject *sender);
    // The switch: ends the old owner, shows the pane, starts the owner,
    // then emits inspectorChanged.
    void setAsInspector(QWidget *pane, QObject *owner);
    // Activate the pair of that pane or owner, if registered.
    void setInspectorBox(QWidget *pane);
    void setInspectorOwner(QObject *owner);

    // The owner at the active index (the active tool), or none.
    QObject *activeOwner() const;
    // The pane now shown, or none.
    QWidget *activeInspector() const { return m_actIns; }
    // The index being activated (the active one once the switch is done).
    int activeTag() const { return m_newTag; }

    // The panel is closing: the active owner's pane leaves it, though the
    // owner stays the active one.
    void windowWillClose();
    // The panel is shown again: an owner ended by closing starts again.
    void windowDidShow();

    void setInspectorView(InspectorView *view) { m_inspector = view; }
    InspectorView *inspectorView() const { return m_inspector; }
    // Makes the switcher the chooser's target with newSelected.
    void setPopup(QWidget *popup);
    QWidget *popup() const { return m_popup; }
    void setUsesShortcuts(bool flag) { m_shortcut = flag; }
    bool usesShortcuts() const { return m_shortcut; }
    // The panel whose closing and showing are followed.
    void setPanel(QWidget *panel);
    QWidget *panel() const { return m_panel; }

    int count() const { return int(m_inss.size()); }
    QWidget *paneAt(int index) const;
    QObject *ownerAt(int index) const;
    int indexOfPane(const QWidget *pane) const;

Q_SIGNALS:
    // "InspectorChanged": after every pane change.
    void inspectorChanged(Inspector *inspector);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sendWillEnd(QObject *owner, QWidget *pane);
    QWidget *sendWillChangeTo(QObject *owner, QWidget *proposed, bool *responded);
    void sendDidChangeTo(QObject *owner, QWidget *pane);
    int chooserSelectedTag() const;
    void chooserSelectTag(int tag);
    void retagPopupItems();

    QPointer<InspectorView> m_inspector;
    QPointer<QWidget> m_panel;
    QPointer<QWidget> m_popup;
    QPointer<QWidget> m_actIns;
    QList<QPointer<QWidget>> m_inss;
    QList<QPointer<QObject>> m_owns;
    QList<QString> m_titles;                // pop-up titles, empty without
    QList<QPointer<QShortcut>> m_shortcuts; // pop-up key equivalents
    int m_insTag = -1;
    int m_newTag = -1;
    bool m_shortcut = true;
    bool m_force = false;
    bool m_ended = false; // the active owner was ended by closing the panel
};
