#pragma once
// The action well of the tool panel: the "action" icon on the control
// colour. A press starts a drag at once (copy only) whose data has the one
// type "ActionType"; the record is built only when the drop target asks for
// the data, from the tool active at that moment, and delivered as a
// one-element list holding the record's text, as property-list text. A drop
// that fails lets the icon slide back to the well.

#include <QMimeData>
#include <QPixmap>
#include <QWidget>

#include <functional>

class QDrag;

// The drag data: declares "ActionType" and builds the text on request.
class ActionMimeData : public QMimeData {
    Q_OBJECT
public:
    // `record` gives the active tool's record text when the data is asked for.
    explicit ActionMimeData(std::function<QString()> record);

    QStringList formats() const override; // {"ActionType"}
    bool hasFormat(const QString &type) const override;
    // How many times the record was built.
    int builds() const { return m_builds; }

protected:
    // The pasteboard form for "ActionType" (UTF-8), nothing for any other type.
    QVariant retrieveData(const QString &type, QMetaType preferred) const override;

private:
    std::function<QString()> m_record;
    mutable int m_builds = 0;
};

class ActionDragView : public QWidget {
    Q_OBJECT
public:
    // `record` gives the active tool's record text (the application's
    // quillaryActionRepresentation).
    explicit ActionDragView(std::function<QString()> record, QWidget *parent = nullptr);

    // The type the drag declares.
    static QString actionType();
    // {"ActionType"}.
    static QStringList types();
    // The icon, drawn once in code and kept for the life of the program.
    static const QPixmap &action();
    // Where the icon's corner goes: the bounds' size minus the icon's, halved.
    QPointF imageOrigin() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // A drag is about to run with this data (it lives until the drag ends).
    void dragStarted(ActionMimeData *data);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // The icon flies back from where the drop failed to the well.
    void slideBack(QPoint from);

    std::function<QString()> m_record;
};
