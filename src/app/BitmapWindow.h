#pragma once
// The document window: the scroll area filling it above a bottom row that
// holds the zoom pop-up. It knows how large it must be to show a whole
// document, and limits its own size to that.
//
// Frame sizes here are the window's size without the window manager's
// decorations, which are not known before the window is first shown.

#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QWidget>

class BitmapScroll;
class BitmapView;
class QMenuBar;
class QComboBox;
class QLabel;

class BitmapWindow : public QWidget {
    Q_OBJECT
public:
    // The window's image view is `view` (a plain BitmapView when none is
    // given); the window owns it.
    explicit BitmapWindow(BitmapView *view = nullptr, QWidget *parent = nullptr);
    ~BitmapWindow() override;

    BitmapScroll *scroll() const { return m_scroll; }
    // Items carry their zoom factor x 1000 as data (tag), titled "%d%%".
    QComboBox *zoomPopup() const { return m_zoomPopup; }
    QObject *owner() const { return m_owner; }
    void setOwner(QObject *owner) { m_owner = owner; }

    // Frame size of a window that shows a document of docSize view units
    // whole (border included; no scroll bars are needed then); also makes
    // that the largest size the window may take, unless it is full screen.
    QSize getFrameSize(QSizeF docSize);
    // The same frame size, the window's limits left alone.
    QSize frameSizeFor(QSizeF docSize) const;
    // Gives the window this frame size, cut to what the screen's available
    // area leaves beside the decorations and raised to at least its minimum.
    void sizeFrameFromDoc(QSize frameSize);
    // The frame size the screen's available area holds, less the
    // decorations of the program's shown windows.
    QSize availableFrameSize() const;
    // The available area of the window's screen (the primary one for a
    // window not shown), in screen pixels; a screen size that tests set
    // (BitmapController::setScreenSize) counts as all available.
    static QRect availableArea(const QWidget *window);
    // Puts the menu bar at the top; the window's sizes make room for it.
    void setMenuBar(QMenuBar *bar);
    // Passed on to the scroll area's dynamic scrolling.
    void setLiveScrollers(bool on);

    // Long work in the window: the progress pie filled to the fraction
    // (0 ... 1) with the text beside the zoom pop-up, until hideProgress.
    void showProgress(double fraction, const QString &text);
    void hideProgress();
    bool progressShown() const;
    QLabel *progressPie() const { return m_progressPie; }
    QLabel *progressText() const { return m_progressText; }

    // Tag of a pop-up item (zoom factor x 1000), -1 for none; the title
    // for a tag.
    static int zoomTag(const QComboBox *popup, int index);
    static QString zoomTitle(int tag);

Q_SIGNALS:
    // The window became the active window ("ContextSwitch").
    void becameMain();
    // It stopped being the active window.
    void resignedMain();
    // A close was accepted.
    void closing();

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    BitmapScroll *m_scroll;
    QComboBox *m_zoomPopup;
    QLabel *m_progressPie;
    QLabel *m_progressText;
    QObject *m_owner = nullptr;
    int m_bottomHeight = 0;
    int m_topHeight = 0;
};
