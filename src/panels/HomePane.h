#pragma once
// The tool panel's face while no image is open: Open…, Open Recent (one
// button per file opened last, greyed when the file is gone) and a hint.
// Image files dropped on it open as those dropped on the tool panel do.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QDropEvent;
class QLabel;
class QPushButton;
class QVBoxLayout;

class HomePane : public QWidget {
    Q_OBJECT
public:
    explicit HomePane(QWidget *parent = nullptr);

    // The files of Open Recent, most recent first (absolute paths).
    void setRecentFiles(const QStringList &paths);

    QPushButton *openButton() const { return m_open; }
    // One button per recent file, in the list's order.
    const QList<QAbstractButton *> &recentButtons() const { return m_recent; }
    QLabel *hint() const { return m_hint; }

Q_SIGNALS:
    // Open… was chosen.
    void openChosen();
    // A recent file's button was chosen.
    void recentChosen(const QString &path);
    // An image file was dropped on the pane (a moment after the drop).
    void openRequested(const QString &path);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void acceptImageFiles(QDropEvent *event);

    QPushButton *m_open = nullptr;
    QLabel *m_recentTitle = nullptr;
    QLabel *m_noRecent = nullptr;
    QVBoxLayout *m_recentColumn = nullptr;
    QList<QAbstractButton *> m_recent;
    QLabel *m_hint = nullptr;
};
