#pragma once
// The document window as the program uses it: it gives its image view the
// keyboard whenever it becomes active, and asks before an edited image is
// closed: save, don't save, and (unless the program is quitting) cancel.
// The window stays open when the chosen save does not happen. Image files
// dropped on it open as files dropped on the tool panel do; a record or an
// exported history dropped on it goes where one dropped on the panel goes
// (a history onto the picture in front).

#include "ImageWindow.h"

class ImageFile;
class Q3SView;

class Q3SWindow : public ImageWindow {
    Q_OBJECT
public:
    explicit Q3SWindow(QWidget *parent = nullptr);

    // Whether the close question offers "cancel" (off while quitting).
    static void setCanCancel(bool on);
    static bool canCancel();

    Q3SView *view() const { return m_view; }
    ImageFile *document() const;
    bool isRevertable() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Whether the window may close now (asks when the image is edited).
    bool shouldClose();

    Q3SView *m_view;
    static bool s_cancel;
};
