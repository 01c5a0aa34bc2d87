// Draws the program's icons as PNG files: "app" (the application) and
// "gif" (documents of that type), each at the given sizes in pixels.
// Usage: make-icons FOLDER SIZE...  (writes FOLDER/<size>/app.png, gif.png)

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>
#include <cstdlib>

namespace {

// A photograph split by the before/after line: muted on the left, vivid on
// the right, the white line between them.
void drawPicture(QPainter &p, const QRectF &r)
{
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0, QColor(70, 140, 230));
    sky.setColorAt(0.6, QColor(250, 200, 90));
    sky.setColorAt(1, QColor(60, 150, 70));
    p.fillRect(r, sky);
    // The sun sits right of centre and a little above it. Its outer stop has alpha 0, so filling
    // the whole rectangle leaves the sky beyond the radius as it was.
    QRadialGradient sun(r.center() + QPointF(r.width() * 0.15, -r.height() * 0.12), r.width() * 0.22);
    sun.setColorAt(0, QColor(255, 250, 210));
    sun.setColorAt(1, QColor(255, 200, 80, 0));
    p.fillRect(r, sun);
    // The untouched side: the same picture, greyed.
    const QRectF left(r.x(), r.y(), r.width() / 2, r.height());
    // Alpha 150 of 255 lets about 41% of the picture's own colour show through the grey.
    p.fillRect(left, QColor(128, 128, 128, 150));
    // The width has a floor of one pixel: in a 16-pixel icon the picture is 10 wide, and 10 / 24
    // would give a line too faint to see.
    QPen line(Qt::white, std::max(1.0, r.width() / 24));
    p.setPen(line);
    p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
}

QImage appIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // All insets are multiples of a sixteenth of the side. At size 32, m is 2, the dark plate
    // spans 2 to 30 and the picture 6 to 26.
    const double m = size / 16.0;
    const QRectF frame(m, m, size - 2 * m, size - 2 * m);
    QPainterPath rounded;
    rounded.addRoundedRect(frame, size / 6.0, size / 6.0);
    p.fillPath(rounded, QColor(40, 44, 52));
    p.setClipPath(rounded);
    drawPicture(p, frame.adjusted(2 * m, 2 * m, -2 * m, -2 * m));
    return image;
}

QImage documentIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size * 0.72;
    const double x = (size - w) / 2;
    const double fold = w * 0.25;
    QPainterPath page;
    // Half a pixel in from the top and bottom, a one-pixel outline falls wholly inside the image.
    page.moveTo(x, 0.5);
    page.lineTo(x + w - fold, 0.5);
    page.lineTo(x + w, fold);
    page.lineTo(x + w, size - 0.5);
    page.lineTo(x, size - 0.5);
    page.closeSubpath();
    p.fillPath(page, Qt::white);
    p.setPen(QPen(QColor(90, 90, 90), std::max(1.0, size / 48.0)));
    p.drawPath(page);
    p.drawLine(QPointF(x + w - fold, 0.5), QPointF(x + w - fold, fold));
    p.drawLine(QPointF(x + w - fold, fold), QPointF(x + w, fold));
    // A small indexed-colour picture: a few flat bands.
    const QRectF picture(x + w * 0.12, size * 0.38, w * 0.76, size * 0.48);
    const QColor bands[] = {QColor(220, 60, 60), QColor(240, 190, 40), QColor(60, 170, 80), QColor(50, 110, 210)};
    // Each band reaches half a pixel into the next, which is painted over it, so no white page
    // shows through the antialiased seams.
    for (int i = 0; i < 4; ++i)
        p.fillRect(
            QRectF(picture.x(), picture.y() + i * picture.height() / 4, picture.width(), picture.height() / 4 + 0.5),
            bands[i]);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    // Constructed before the count is checked, because Qt takes the options it recognises out of
    // argc and argv.
    QGuiApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: make-icons FOLDER SIZE...\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        // Text that isn't a number gives 0 from atoi and is refused here. Sizes are handled one by
        // one, so icons for those before a bad one are already written.
        if (size < 16 || size > 1024) {
            std::fprintf(stderr, "make-icons: size %s out of range\n", argv[i]);
            return 2;
        }
        const QString folder = QString::number(size);
        // mkpath also succeeds when the folder exists, so a repeated run overwrites the icons. The
        // first step to fail skips the rest and ends the run.
        if (!root.mkpath(folder) || !appIcon(size).save(root.filePath(folder + QStringLiteral("/app.png")))
            || !documentIcon(size).save(root.filePath(folder + QStringLiteral("/gif.png")))) {
            std::fprintf(stderr, "make-icons: cannot write in %s\n", qPrintable(root.filePath(folder)));
            return 1;
        }
    }
    return 0;
}
