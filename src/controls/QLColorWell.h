#pragma once
// A control that holds one colour: it shows the colour's swatch, takes
// colours dropped on it, and lets its colour be dragged out (a press and a
// move of 3 points); a plain click emits clicked().

#include <QColor>
#include <QWidget>

class QLColorWell : public QWidget {
    Q_OBJECT
public:
    explicit QLColorWell(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    // Shows the colour; emits colorChanged when it differs. An invalid
    // colour is ignored.
    void setColor(const QColor &color);

    QSize sizeHint() const override;

Q_SIGNALS:
    void colorChanged(const QColor &color);
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QColor m_color = Qt::white;
};
