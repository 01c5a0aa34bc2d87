// Draws the small images of the controls and tool panes and writes them as
// TIFF files with alpha (LZW): Knob, Cross, HueRing, CircularSliderOutline,
// CircularSliderKnob and action.
// Usage: make-control-images FOLDER

#include "BalanceModule.h"
#include "BitmapImageRep.h"
#include "FileWriting.h"

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const double kPi = 4.0 * std::atan(1.0);

// Side of the circular slider's ring and of its knob, in pixels.
constexpr int kOutlineSide = 96;
constexpr int kKnobSide = 12;
// The Balance pane's 2-D slider is this many pixels across.
constexpr int kHueRingSide = 150;
constexpr int kIconSize = 32;

// A round handle, 13 pixels across: a white disc in a dark ring with a dark
// centre dot.
QImage knobImage()
{
    QImage image(13, 13, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 40, 40), 1.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(6.5, 6.5), 5.5, 5.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 40, 40));
    painter.drawEllipse(QPointF(6.5, 6.5), 1.5, 1.5);
    return image;
}

// A small dark cross, 9 pixels across, on a light outline so that it shows
// on the wedge and the background alike.
QImage crossImage()
{
    QImage image(9, 9, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRect(3, 0, 3, 9), QColor(255, 255, 255, 160));
    painter.fillRect(QRect(0, 3, 9, 3), QColor(255, 255, 255, 160));
    painter.fillRect(QRect(4, 0, 1, 9), Qt::black);
    painter.fillRect(QRect(0, 4, 9, 1), Qt::black);
    return image;
}

// How much of a pixel at distance r from the centre lies between the two
// radii (a soft edge one pixel wide).
double ringCoverage(double r, double inner, double outer)
{
    return std::clamp(outer - r + 0.5, 0.0, 1.0) * std::clamp(r - inner + 0.5, 0.0, 1.0);
}

// The hue ring of the Balance pane, `diameter` pixels across: red to the
// right, green at 120 degrees and blue at 240, counter-clockwise, as the
// tool's cast colours them.
QImage hueRing(int diameter)
{
    diameter = std::max(diameter, 1);
    QImage image(diameter, diameter, QImage::Format_ARGB32_Premultiplied);
    const double centre = diameter / 2.0;
    const double outer = centre - 1.0;
    const double inner = outer * 0.62;
    for (int row = 0; row < diameter; ++row) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(row));
        for (int column = 0; column < diameter; ++column) {
            // Pixel centres; y counts up from the centre, as in the slider.
            const double dx = column + 0.5 - centre;
            const double dy = centre - (row + 0.5);
            const double alpha = ringCoverage(std::sqrt(dx * dx + dy * dy), inner, outer);
            const double hue = std::atan2(dy, dx) * 180.0 / kPi;
            const double level = 255.0 * alpha;
            line[column] = qRgba(int(std::floor(level * BalanceModule::huePulse(hue) + 0.5)),
                                 int(std::floor(level * BalanceModule::huePulse(hue - 120.0) + 0.5)),
                                 int(std::floor(level * BalanceModule::huePulse(hue - 240.0) + 0.5)),
                                 int(std::floor(level + 0.5)));
        }
    }
    return image;
}

// The circular slider's ring: grey, 3/8 of the side in radius, with a white
// rim outside.
QImage circularSliderOutline()
{
    QImage image(kOutlineSide, kOutlineSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double c = kOutlineSide / 2.0;
    const double r = kOutlineSide * 3.0 / 8.0;
    painter.setPen(QPen(QColor(128, 128, 128), 6));
    painter.drawEllipse(QPointF(c, c), r, r);
    painter.setPen(QPen(QColor(255, 255, 255), 1));
    painter.drawEllipse(QPointF(c, c), r + 3, r + 3);
    return image;
}

// The circular slider's knob: a blue disc in a white ring.
QImage circularSliderKnob()
{
    QImage image(kKnobSide, kKnobSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255), 1));
    painter.setBrush(QColor(32, 32, 160));
    painter.drawEllipse(QRectF(0.5, 0.5, kKnobSide - 1, kKnobSide - 1));
    return image;
}

// The action icon: a tile of three slider lines with an arrow leaving it.
QImage actionIcon()
{
    QImage icon(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient face(0, 0, 0, kIconSize);
    face.setColorAt(0.0, QColor(250, 250, 250));
    face.setColorAt(1.0, QColor(190, 190, 200));
    painter.setPen(QPen(QColor(70, 70, 80), 1.0));
    painter.setBrush(face);
    painter.drawRoundedRect(QRectF(2.5, 6.5, 21, 23), 3, 3);

    // Three slider lines on the tile.
    painter.setPen(QPen(QColor(90, 90, 110), 1.5, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i) {
        const double y = 12.5 + 6 * i;
        painter.drawLine(QPointF(6.5, y), QPointF(19.5, y));
    }
    painter.setBrush(QColor(40, 110, 200));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(10, 12.5), 2.2, 2.2);
    painter.drawEllipse(QPointF(16, 18.5), 2.2, 2.2);
    painter.drawEllipse(QPointF(8, 24.5), 2.2, 2.2);

    // The arrow from the tile to the upper right.
    QPainterPath arc;
    arc.moveTo(17, 9);
    arc.quadTo(19, 3, 27, 4);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(200, 60, 40), 2.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(arc);
    QPainterPath head;
    head.moveTo(30.5, 4.2);
    head.lineTo(25.5, 0.8);
    head.lineTo(25.5, 7.6);
    head.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 60, 40));
    painter.drawPath(head);
    return icon;
}

// The image as an RGBA bitmap with associated alpha, LZW-compressed TIFF.
bool writeImage(const QImage &image, const QString &path)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    auto rep = BitmapImageRep::allocate(rgba.width(), rgba.height(), 8, 4, true, false, ColorSpace::CalibratedRGB);
    if (!rep)
        return false;
    for (int y = 0; y < rgba.height(); ++y)
        std::memcpy(rep->bitmapData() + size_t(y) * size_t(rep->bytesPerRow()), rgba.constScanLine(y),
                    size_t(4) * size_t(rgba.width()));
    QString error;
    const QByteArray tiff = rep->TIFFRepresentationUsingCompression(TIFFCompression::LZW, 0, &error);
    if (tiff.isEmpty() || !writeToFile(tiff, path, &error)) {
        std::fprintf(stderr, "make-control-images: %s: %s\n", qPrintable(path), qPrintable(error));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-control-images FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const struct {
        const char *name;
        QImage image;
    } images[] = {
        {"Knob", knobImage()},
        {"Cross", crossImage()},
        {"HueRing", hueRing(kHueRingSide)},
        {"CircularSliderOutline", circularSliderOutline()},
        {"CircularSliderKnob", circularSliderKnob()},
        {"action", actionIcon()},
    };
    for (const auto &entry : images)
        if (!writeImage(entry.image, folder.filePath(QLatin1String(entry.name) + QStringLiteral(".tiff"))))
            return 1;
    return 0;
}
