#pragma once
// The before/after divider of one document: the line a x + b y = d in the
// divider frame (origin at the centre of the visible rectangle, x right,
// y down, one unit per screen pixel) and the document's on/off switch.
// Points handed in are relative to the visible rectangle's lower-left
// corner with y up, as mouse locations arrive.

#include <QPointF>
#include <QSizeF>

class Divider {
public:
    // What the divider needs from the document that holds it.
    class Owner {
    public:
        virtual ~Owner() = default;
        // Size of the image view's visible rectangle, in view units.
        virtual QSizeF visibleSize() const = 0;
        // The preferences "ShowDivider" and "ShowsLabels".
        virtual bool preferenceShowDivider() const = 0;
        virtual bool preferenceShowsLabels() const = 0;
        // Redraws the document window.
        virtual void drawMainWindow() = 0;
    };

    // showsDivider starts on when either preference is on.
    explicit Divider(Owner &owner);

    // The zero line becomes the vertical through the centre (processed side
    // on the right); any other line gets a unit normal. A line with a
    // non-finite number is taken as the zero line.
    void normalizeDivider();
    // The unit normal, after normalising.
    double dividerA();
    double dividerB();
    // d in preview pixel coordinates (column, row from the top).
    double dividerD();
    // Whether a press at p turns the line (near it, outside the central box
    // one sixth of the size in from each edge) rather than moving it.
    bool isRotationMode(QPointF p);
    // The point of the line nearest the centre, relative to the visible
    // rectangle with y up.
    QPointF rotationAnchor();
    // Turns the line about `anchor` through p, keeping the processed side
    // that lies nearer the old normal, and redraws. Ignored (no redraw) with
    // p on the anchor or a point that is not finite.
    void rotateDividerTo(QPointF p, QPointF anchor);
    // Moves the line parallel to itself through p and redraws (a point that
    // is not finite is ignored).
    void moveDividerTo(QPointF p);
    // Flips the document's switch (no redraw).
    void toggleDivider();
    // The document's switch combined with the two preferences.
    bool showsDivider() const;
    bool showsLabels() const;

    // The stored numbers, as they are (no normalisation).
    double a() const { return m_a; }
    double b() const { return m_b; }
    double d() const { return m_d; }
    void setLine(double a, double b, double d);
    bool flag() const { return m_showsDivider; }

private:
    Owner &m_owner;
    double m_a = 0.0;
    double m_b = 0.0;
    double m_d = 0.0;
    bool m_showsDivider = false;
};
