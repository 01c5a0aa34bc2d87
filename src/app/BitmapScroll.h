#pragma once
// The document scroll area: scroll bars only where the picture does not fit
// (none while the whole picture is visible), a one-pixel line border, the image view as its widget. An image smaller
// than the area sits in its middle, as a zoom out leaves it. Every scroll repaints the whole visible area and emits
// docScrolled().

#include <QScrollArea>

class BitmapView;

class BitmapScroll : public QScrollArea {
    Q_OBJECT
public:
    // Shows `view` (a plain BitmapView when none is given), which it owns.
    explicit BitmapScroll(BitmapView *view = nullptr, QWidget *parent = nullptr);
    ~BitmapScroll() override;

    BitmapView *image() const { return m_image; }

    // On: the view follows a dragged scroll bar at once; off: only when the
    // bar is released.
    void setScrollsDynamically(bool on);
    bool scrollsDynamically() const;

Q_SIGNALS:
    // After every scroll ("DocScrolled").
    void docScrolled();
    // A window shown for the first time with a picture that does not fit
    // it: the scroll bars that came took this much of the viewport.
    void barsTookRoom(QSize room);

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    // The first time: the room the bars will take where the picture does
    // not fit (barsTookRoom).
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // No bars while the whole picture fits the area without them; as
    // needed otherwise. (QScrollArea alone keeps a bar it once showed as
    // long as the picture passes the area the bars leave.)
    void updateScrollBarPolicies();

    BitmapView *m_image;
    bool m_shownOnce = false;
};
