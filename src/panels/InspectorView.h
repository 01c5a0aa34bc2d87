#pragma once
// The box of an inspector panel that shows one pane at a time. A pane is
// borrowed: it is taken from the widget it lives in (or from nowhere) and put
// back there when another pane is shown. Image files dropped on the box are
// opened a moment later as ordinary open requests.

#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QWidget>

class QDropEvent;
class QMimeData;

class InspectorView : public QWidget {
    Q_OBJECT
public:
    explicit InspectorView(QWidget *parent = nullptr);
    // Puts the shown pane back where it came from.
    ~InspectorView() override;

    // Shows the pane, aligned by the codes, and returns the pane shown so far
    // to its widget. The pane shown already: nothing. None: the box empties.
    void setInspector(QWidget *pane);
    QWidget *inspector() const { return m_currBox; }
    // Returns the shown pane to the widget it came from.
    void invalidate();

    // 0 centres the pane, 1 aligns it to the origin (left; bottom, as the
    // codes count y upwards), 2 to the far edge (right; top).
    void setHorAlignment(int code);
    void setVertAlignment(int code);
    int horAlignment() const { return m_hor; }
    int vertAlignment() const { return m_vert; }

    // The local files among the dropped ones whose extension (in any case)
    // is a readable image type.
    static QStringList imageFilesIn(const QMimeData *data);
    // Asks for each path to be opened (openRequested).
    void openEntries(const QStringList &paths);

    // Room for the largest pane shown so far.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // How long after a drop the dropped files are opened, in milliseconds.
    static constexpr int kOpenDelay = 100;

Q_SIGNALS:
    // An image file dropped on the box: open it as if it had been named to
    // the program.
    void openRequested(const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void placeCurrentBox();
    void returnCurrentBox();
    void acceptImageFiles(QDropEvent *event);

    QPointer<QWidget> m_currBox;
    QPointer<QWidget> m_boxMother;
    QPoint m_homePosition; // where the pane stood in its mother
    bool m_wasVisible = false;
    int m_hor = 0;
    int m_vert = 0;
    QSize m_largest;
};
