#pragma once
// The document scroll area: both scroll bars always shown, a one-pixel line
// border, the image view as its widget. An image smaller than the area sits
// at the lower-left corner (the origin of view space). Every scroll repaints
// the whole visible area and emits docScrolled().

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

protected:
    void scrollContentsBy(int dx, int dy) override;

private:
    BitmapView *m_image;
};
