#pragma once
// Checks over a window's widgets for what every user meets: each control a
// user can operate has a name that assistive technology reads out, and each
// text the window shows went through the translation (it is a source text
// of the template lupdate writes).

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QWidget>

namespace widget_audit {

// "QPushButton "Commit" in Tools" and the like, for failure messages.
inline QString describe(const QWidget *widget)
{
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        text += QStringLiteral(" \"%1\"").arg(button->text());
    if (!widget->objectName().isEmpty())
        text += QStringLiteral(" (%1)").arg(widget->objectName());
    if (const QWidget *window = widget->window(); window && window != widget)
        text += QStringLiteral(" in ") + window->metaObject()->className() + QStringLiteral(" \"")
            + window->windowTitle() + QLatin1Char('"');
    return text;
}

// Roles of things a user acts on; a scroll bar says what it is by its role.
inline bool isControlRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::SpinBox:
    case QAccessible::EditableText:
    case QAccessible::ColorChooser:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonMenu: return true;
    default: return false;
    }
}

inline bool isUnder(const QWidget *widget, const QList<QWidget *> &roots)
{
    for (const QWidget *root : roots)
        if (root && (widget == root || root->isAncestorOf(widget)))
            return true;
    return false;
}

// The widgets of the window a user can operate: those that take the
// keyboard focus, take drops, or whose accessible role is a control's. Only
// what shows when the window does; the subtrees under `skip` are left out.
inline QList<QWidget *> operableWidgets(QWidget *window, const QList<QWidget *> &skip = {})
{
    QList<QWidget *> found;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (widget->isWindow() || !widget->isVisibleTo(window) || isUnder(widget, skip))
            continue;
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
        const bool control =
            (face && isControlRole(face->role())) || widget->focusPolicy() != Qt::NoFocus || widget->acceptDrops();
        if (control)
            found << widget;
    }
    return found;
}

// What a screen reader calls the widget: the label that names it (a QLabel
// whose buddy it is), else its accessible name, its text (a button's) or its
// buddy label's. On Linux Qt gives a pop-up's current item as its name and
// drops the accessible name set on it: a name that is only the value says
// what the control holds, not what it is for, and counts as none.
inline QString spokenName(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    if (!face)
        return QString();
    for (const auto &[other, relation] : face->relations(QAccessible::Label)) {
        const QString label = other->text(QAccessible::Name).trimmed();
        if (!label.isEmpty())
            return label;
    }
    const QString name = face->text(QAccessible::Name).trimmed();
    if (name == face->text(QAccessible::Value).trimmed())
        return QString();
    return name;
}

// The operable widgets a screen reader has no name for; empty when all
// have one.
inline QStringList unnamedControls(QWidget *window, const QList<QWidget *> &skip = {})
{
    QStringList unnamed;
    for (QWidget *widget : operableWidgets(window, skip))
        if (spokenName(widget).isEmpty())
            unnamed << describe(widget);
    return unnamed;
}

// A text with a letter in it: numbers such as "100%" are not translated.
inline bool hasWords(const QString &text)
{
    static const QRegularExpression letter(QStringLiteral("\\p{L}"));
    return text.contains(letter);
}

inline void collectMenuTexts(const QMenu *menu, QStringList &texts)
{
    texts << menu->title();
    for (const QAction *action : menu->actions()) {
        if (action->isSeparator())
            continue;
        if (action->menu())
            collectMenuTexts(action->menu(), texts);
        else if (!QDir::isAbsolutePath(action->data().toString()))
            // An item that names a file (Open Recent) shows the file's
            // name, which is no text of the program's.
            texts << action->text() << action->toolTip();
    }
}

// The texts the window and its widgets show or speak: the window's title
// (when asked), buttons' and labels' texts, accessible names and descriptions, tool
// tips, and the menus of its menu bar. The subtrees under `skip` are left out.
inline QStringList shownTexts(QWidget *window, bool withTitle, const QList<QWidget *> &skip = {})
{
    QStringList texts;
    if (withTitle)
        texts << window->windowTitle();
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *widget : widgets) {
        if (widget->window() != window || !(widget == window || widget->isVisibleTo(window)) || isUnder(widget, skip))
            continue;
        texts << widget->accessibleName() << widget->accessibleDescription() << widget->toolTip();
        if (const auto *button = qobject_cast<QAbstractButton *>(widget))
            texts << button->text();
        if (const auto *label = qobject_cast<QLabel *>(widget))
            texts << label->text();
        if (const auto *bar = qobject_cast<QMenuBar *>(widget))
            for (const QAction *action : bar->actions())
                if (action->menu())
                    collectMenuTexts(action->menu(), texts);
    }
    return texts;
}

// The shown texts with words that are no source text of the template.
inline QStringList untranslatedTexts(QWidget *window, const QSet<QString> &sources, bool withTitle,
                                     const QList<QWidget *> &skip = {})
{
    QStringList missing;
    for (const QString &text : shownTexts(window, withTitle, skip))
        if (hasWords(text) && !sources.contains(text) && !missing.contains(text))
            missing << text;
    return missing;
}

} // namespace widget_audit
