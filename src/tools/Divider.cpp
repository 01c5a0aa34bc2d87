#include "Divider.h"

#include <cmath>

namespace {

bool isFinite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

} // namespace

Divider::Divider(Owner &owner)
    : m_owner(owner), m_showsDivider(owner.preferenceShowDivider() || owner.preferenceShowsLabels())
{}

void Divider::normalizeDivider()
{
    const bool usable = std::isfinite(m_a) && std::isfinite(m_b) && std::isfinite(m_d) && (m_a != 0.0 || m_b != 0.0);
    if (usable) {
        double length = std::sqrt(m_a * m_a + m_b * m_b);
        // Squares that underflow or overflow: hypot keeps the length.
        if (!(length > 0.0) || !std::isfinite(length))
            length = std::hypot(m_a, m_b);
        const double a = m_a / length, b = m_b / length, d = m_d / length;
        if (std::isfinite(a) && std::isfinite(b) && std::isfinite(d)) {
            m_a = a;
            m_b = b;
            m_d = d;
            return;
        }
    }
    m_a = 1.0;
    m_b = 0.0;
    m_d = 0.0;
}

double Divider::dividerA()
{
    normalizeDivider();
    return m_a;
}

double Divider::dividerB()
{
    normalizeDivider();
    return m_b;
}

double Divider::dividerD()
{
    normalizeDivider();
    const QSizeF size = m_owner.visibleSize();
    return m_d + m_a * size.width() / 2 + m_b * size.height() / 2;
}

bool Divider::isRotationMode(QPointF p)
{
    normalizeDivider();
    const QSizeF size = m_owner.visibleSize();
    const double w = size.width(), h = size.height();
    if (p.x() > w / 6 && p.x() < 5 * w / 6 && p.y() > h / 6 && p.y() < 5 * h / 6)
        return false;
    const double x = p.x() - w / 2, y = h / 2 - p.y();
    return std::fabs(m_a * x + m_b * y - m_d) < 10.0;
}

QPointF Divider::rotationAnchor()
{
    normalizeDivider();
    const QSizeF size = m_owner.visibleSize();
    return QPointF(size.width() / 2 + m_a * m_d, size.height() / 2 - m_b * m_d);
}

void Divider::rotateDividerTo(QPointF p, QPointF anchor)
{
    if (!isFinite(p) || !isFinite(anchor))
        return;
    const QSizeF size = m_owner.visibleSize();
    const double w = size.width(), h = size.height();
    // The anchor and the direction to the mouse are kept in single precision.
    const float qx = float(anchor.x() - w / 2), qy = float(h / 2 - anchor.y());
    const float vx = float(p.x() - w / 2 - qx), vy = float(h / 2 - p.y() - qy);
    if (vx == 0.0f && vy == 0.0f)
        return;
    const double length = std::sqrt(double(vx) * vx + double(vy) * vy);
    double a = vy / length, b = -vx / length;
    if (!std::isfinite(a) || !std::isfinite(b))
        return;
    // Of the two normals take the one nearer the old: the processed side
    // stays where it was while the line turns.
    if (m_a * a + m_b * b < 0.0) {
        a = -a;
        b = -b;
    }
    m_a = a;
    m_b = b;
    m_d = a * qx + b * qy;
    m_owner.drawMainWindow();
}

void Divider::moveDividerTo(QPointF p)
{
    normalizeDivider();
    if (!isFinite(p))
        return;
    const QSizeF size = m_owner.visibleSize();
    const double x = p.x() - size.width() / 2, y = size.height() / 2 - p.y();
    m_d = m_a * x + m_b * y;
    m_owner.drawMainWindow();
}

void Divider::toggleDivider() { m_showsDivider = !m_showsDivider; }

// With both preferences off, or both on, the switch governs line and labels
// together; with one of them on, the other part stays hidden.
bool Divider::showsDivider() const
{
    return m_showsDivider && (m_owner.preferenceShowDivider() || !m_owner.preferenceShowsLabels());
}

bool Divider::showsLabels() const
{
    return m_showsDivider && (m_owner.preferenceShowsLabels() || !m_owner.preferenceShowDivider());
}

void Divider::setLine(double a, double b, double d)
{
    m_a = a;
    m_b = b;
    m_d = d;
}
