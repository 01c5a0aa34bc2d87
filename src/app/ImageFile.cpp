#include "ImageFile.h"

#include "BitmapImageRep.h"
#include "BitmapScroll.h"
#include "BitmapView.h"
#include "BitmapWindow.h"
#include "CompactBitmap.h"
#include "DisplayTransform.h"
#include "DividerPainting.h"
#include "FloatSwitchPanel.h"
#include "HeadlessEdit.h"
#include "ImageRep.h"
#include "Q3SView.h"
#include "Q3SWindow.h"
#include "Module.h"
#include "Preferences.h"
#include "ShownPicture.h"
#include "ToolInspector.h"
#include "Vivenza.h"
#include "WindowPlacement.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QScreen>

#include <cmath>
#include <optional>

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

ImageFile::ImageFile(const QString &name) : m_fname(name), m_orig(name) {}

ImageFile::~ImageFile() = default;

QString ImageFile::wholePath(const QString &path)
{
    return path.isEmpty() ? path : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

ImageFile *ImageFile::initWithContentsOfFile(const QString &file, QString *error)
{
    const QString path = wholePath(file);
    auto *document = new ImageFile(path);
    std::shared_ptr<CompactBitmap> bitmap = document->bitmapForFile(path, error);
    if (!bitmap) {
        delete document;
        return nullptr;
    }
    document->finishWithBitmap(std::move(bitmap));
    document->m_revertable = true;
    document->m_history.setOriginalFile(path);
    return document;
}

ImageFile *ImageFile::initWithContentsOfPasteboard(const QMimeData *data, QString *error)
{
    auto *document = new ImageFile(Vivenza::instance()->localizedString(QStringLiteral("ServicesDocument")));
    std::shared_ptr<CompactBitmap> bitmap = document->bitmapForPasteboard(data, error);
    if (!bitmap) {
        delete document;
        return nullptr;
    }
    document->finishWithBitmap(std::move(bitmap));
    return document;
}

ImageFile *ImageFile::initWithBitmap(std::shared_ptr<CompactBitmap> bitmap, const QString &name)
{
    if (!bitmap)
        return nullptr;
    auto *document = new ImageFile(name);
    document->finishWithBitmap(std::move(bitmap));
    return document;
}

// initWithBitmap:named: once the bitmap is there.
void ImageFile::finishWithBitmap(std::shared_ptr<CompactBitmap> bitmap)
{
    // The tool has the bitmap before the first redraw.
    if (Module *tool = Vivenza::instance()->activeModule())
        tool->setCurrentBitmap(bitmap);
    initBitmap(std::move(bitmap));
    setTitle(m_fname);
    BitmapWindow *w = window();
    placeWindow();
    // Up with its picture drawn once.
    auto *shown = qobject_cast<Q3SView *>(view());
    if (shown)
        shown->disableDisplay();
    w->show();
    w->raise();
    w->activateWindow();
    if (shown)
        shown->reenableDisplay();
    view()->update();
    m_revertable = false;
}

void ImageFile::placeWindow()
{
    Vivenza *app = Vivenza::instance();
    const ImageFile *front = app->activeImageFile();
    const QWidget *frontWindow = front && front != this ? front->window() : nullptr;
    if (frontWindow && !frontWindow->isVisible())
        frontWindow = nullptr;
    const QWidget *panel = app->toolInspector().panel();
    if (panel && !panel->isVisible())
        panel = nullptr;
    const QScreen *screen = frontWindow ? frontWindow->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The decorations of a window not yet shown are not known: those of the
    // shown ones are taken instead (a window that has only just come up may
    // not know its own yet either).
    QSize decorations(0, 0);
    for (const QWidget *shown : {frontWindow, panel})
        if (shown)
            decorations = decorations.expandedTo(shown->frameGeometry().size() - shown->size());
    std::optional<QRect> frontFrame, panelFrame;
    if (frontWindow)
        frontFrame = frontWindow->frameGeometry();
    if (panel)
        panelFrame = panel->frameGeometry();
    window()->move(WindowPlacement::newWindowPosition(window()->size() + decorations, screen->availableGeometry(),
                                                      frontFrame, panelFrame));
}

std::shared_ptr<CompactBitmap> ImageFile::bitmapForDecoded(DecodeResult decoded, QString *error)
{
    OpenedImage opened = openForEditing(std::move(decoded));
    if (!opened) {
        setError(error, opened.error);
        return nullptr;
    }
    m_metadata = std::move(opened.metadata);
    m_orgCompression = opened.compression;
    m_orgFactor = opened.factor;
    return std::move(opened.bitmap);
}

std::shared_ptr<CompactBitmap> ImageFile::bitmapForFile(const QString &path, QString *error)
{
    return bitmapForDecoded(imageRepWithContentsOfFile(path), error);
}

std::shared_ptr<CompactBitmap> ImageFile::bitmapForPasteboard(const QMimeData *data, QString *error)
{
    if (!data) {
        setError(error, Vivenza::instance()->localizedString(QStringLiteral("NoClipboardImage")));
        return nullptr;
    }
    // The first type the decoders read, TIFF and PNG before the others.
    QByteArray bytes;
    for (const QString &type : imagePasteboardTypes())
        if (data->hasFormat(type)) {
            bytes = data->data(type);
            if (!bytes.isEmpty())
                break;
        }
    if (bytes.isEmpty() && data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    if (bytes.isEmpty()) {
        setError(error, Vivenza::instance()->localizedString(QStringLiteral("NoClipboardImage")));
        return nullptr;
    }
    return bitmapForDecoded(imageRepWithData(ImageBytes::fromByteArray(bytes)), error);
}

BitmapWindow *ImageFile::makeWindow()
{
    auto *made = new Q3SWindow;
    if (Vivenza *app = Vivenza::instance())
        made->setMenuBar(app->makeMenuBar(made));
    return made;
}

void ImageFile::init()
{
    BitmapController::init();
    view()->setDrawer([this](QPainter &painter, const QRectF &visible) { return drawVisible(painter, visible); });
    window()->setOwner(this);
    m_revertable = false;
    // The switch starts on when either preference is on.
    m_divider = std::make_unique<Divider>(*this);
}

void ImageFile::initBitmap(std::shared_ptr<CompactBitmap> bitmap)
{
    BitmapController::initBitmap(std::move(bitmap));
    zoomToFactor(autozoomFactor(), true);
    view()->update();
}

void ImageFile::setTitle(const QString &name)
{
    const QFileInfo info(name);
    // Like a represented file: the name, then the folder it is in.
    QString title = info.isAbsolute() ? tr("%1 — %2", "window title: file name — folder")
                                            .arg(info.fileName(), QDir::toNativeSeparators(info.absolutePath()))
                                      : name;
    if (m_showsOriginal)
        title += QStringLiteral(" (%1)").arg(tr("Original"));
    // Samples deeper than the picture keeps were reduced on opening: the
    // title says so rather than letting it pass unseen (a picture kept at
    // its 16 bits says nothing of its depth here).
    const QString depth = m_metadata.reducedToEightBits()
        ? tr(" (%1 bits per sample, reduced to 8)").arg(m_metadata.bitsPerSample)
        : QString();
    // So do the blocks that were damaged and dropped: saving cannot keep
    // them.
    QString dropped;
    for (const QString &note : m_metadata.notes)
        dropped += tr(" — %1", "window title: a note on what was read").arg(note);
    window()->setWindowTitle(title + depth + dropped + QStringLiteral("[*]"));
    window()->setWindowFilePath(info.isAbsolute() ? name : QString());
}

void ImageFile::setFilename(const QString &path)
{
    m_fname = path;
    setTitle(path);
    setEdited(true);
}

void ImageFile::makeRevertable()
{
    m_revertable = true;
    m_history.markSaved();
    setEdited(false);
}

bool ImageFile::revertToSaved(QString *error)
{
    if (!m_revertable)
        return false;
    // What the file carried is taken only with its pixels: a failed read
    // leaves the document as it is.
    std::shared_ptr<CompactBitmap> read = bitmapForFile(m_fname, error);
    if (!read)
        return false;
    const bool sameSize = bitmap() && bitmap()->pixelsWide() == read->pixelsWide()
        && bitmap()->pixelsHigh() == read->pixelsHigh() && bitmap()->frame().size() == read->frame().size();
    if (Module *tool = Vivenza::instance()->activeModule(); tool && isToolDocument(tool))
        tool->setCurrentBitmap(read);
    replaceBitmap(read);
    // The view takes the new size at the zoom it has.
    if (!sameSize)
        zoomToFactor(zoom(), true);
    m_history.clear();
    m_history.setOriginalFile(m_fname);
    setTitle(m_fname);
    setEdited(false);
    return true;
}

void ImageFile::getCompression(int *compression, float *factor) const
{
    if (compression)
        *compression = m_orgCompression;
    if (factor)
        *factor = m_orgFactor;
}

bool ImageFile::isEdited() const { return window() && window()->isWindowModified(); }

void ImageFile::setEdited(bool edited)
{
    if (window())
        window()->setWindowModified(edited);
}

void ImageFile::close()
{
    setEdited(false);
    if (window())
        window()->close();
}

QSizeF ImageFile::visibleSize() const { return view() ? view()->visibleRect().size() : QSizeF(); }

bool ImageFile::preferenceShowDivider() const
{
    return Preferences::sharedInstance(Vivenza::instance()->host()).showsDivider();
}

bool ImageFile::preferenceShowsLabels() const
{
    return Preferences::sharedInstance(Vivenza::instance()->host()).showsLabels();
}

void ImageFile::drawMainWindow() { Vivenza::instance()->drawMainWindow(); }

bool ImageFile::isToolDocument(const Module *tool) const
{
    // The tool holds the front document's picture and reads the front
    // document's divider: it can preview no other.
    return tool && tool->isActive() && bitmap() && tool->currentBitmap() == bitmap()
        && Vivenza::instance()->activeImageFile() == this;
}

void ImageFile::setShowsOriginal(bool on)
{
    if (on == m_showsOriginal)
        return;
    m_showsOriginal = on;
    setTitle(m_fname);
    if (view())
        view()->update();
}

std::unique_ptr<CompactBitmap> ImageFile::visiblePicture(const QRectF &visible) const
{
    const int wide = int(visible.width());
    const int high = int(visible.height());
    if (!bitmap() || wide <= 0 || high <= 0)
        return nullptr;
    // At screen resolution, cut as a tool cuts its preview's source, so that
    // this is the preview's untouched side pixel for pixel.
    const double z = zoom();
    return bitmap()->cutFromRect(
        {float(visible.x() / z), float(visible.y() / z), float(visible.width() / z), float(visible.height() / z)}, wide,
        high);
}

const DisplayTransform *ImageFile::displayTransform()
{
    const QString path = Preferences::sharedInstance(Vivenza::instance()->host()).displayProfile();
    if (!m_displayTransformMade || path != m_displayPath || m_metadata.icc != m_displaySource) {
        m_displayPath = path;
        m_displaySource = m_metadata.icc;
        m_displayTransform = DisplayTransform::make(m_displaySource, displayProfileBytes(path));
        m_displayTransformMade = true;
        // What was kept went through the old transform.
        m_displayCache.clear();
    }
    return m_displayTransform.get();
}

std::unique_ptr<CompactBitmap> ImageFile::screenPicture(std::unique_ptr<CompactBitmap> picture, const QRectF &visible)
{
    const DisplayTransform *transform = displayTransform();
    if (!picture->isDeep() && !picture->hasAlpha()) {
        if (transform)
            m_displayCache.convertInPlace(*transform, *picture);
        return picture;
    }
    std::unique_ptr<CompactBitmap> shown = screenColour(*picture, transform);
    ShownPicture::compositeOverChecks(*shown, *picture, int(std::floor(visible.x())), int(std::floor(visible.y())));
    return shown;
}

std::unique_ptr<CompactBitmap> ImageFile::screenColour(const CompactBitmap &picture, const DisplayTransform *transform)
{
    if (!transform)
        return ShownPicture::eightBitColourOf(picture);
    auto shown = std::make_unique<CompactBitmap>(m_displayCache.convert(*transform, picture));
    shown->setFrame(picture.frame());
    return shown;
}

bool ImageFile::drawOriginal(QPainter &painter, const QRectF &visible)
{
    std::unique_ptr<CompactBitmap> shown = visiblePicture(visible);
    if (!shown)
        return false;
    shown = screenPicture(std::move(shown), visible);
    const CompactBitmap *current = Module::currentLabel();
    const CompactBitmap *original = Module::originalLabel();
    // A line beyond every pixel puts the whole area on the untouched side.
    const int wide = shown->pixelsWide();
    const int high = shown->pixelsHigh();
    if (divider().showsLabels() && current && original)
        insertLabel(*shown, 1.0, 0.0, double(wide) + double(high), LabelCorner::BottomLeft, *current, *original);
    shown->setFrame({float(visible.x()), float(visible.y()), float(wide), float(high)});
    shown->draw(painter);
    return true;
}

bool ImageFile::drawVisible(QPainter &painter, const QRectF &visible)
{
    if (m_showsOriginal)
        return drawOriginal(painter, visible);
    Module *tool = Vivenza::instance()->activeModule();
    if (!isToolDocument(tool))
        return drawPlain(painter, visible);
    const double z = zoom();
    tool->setPixelsWide(int(visible.width()));
    tool->setPixelsHigh(int(visible.height()));
    tool->setFrame(
        {float(visible.x() / z), float(visible.y() / z), float(visible.width() / z), float(visible.height() / z)});
    const DisplayTransform *transform = displayTransform();
    // An 8-bit opaque picture without a transform is drawn by the tool
    // itself, as it made it; anything else is made ready for the screen
    // here first.
    const bool plain = !bitmap()->isDeep() && !bitmap()->hasAlpha();
    tool->drawAt(QPointF(visible.x(), visible.y()), transform || !plain ? nullptr : &painter);
    if (!tool->destination())
        return false;
    const CompactBitmap &preview = *tool->destination();
    // The transparency is the picture's: the preview's own, or else that of
    // the source it was made from (the same pixels of the picture).
    const CompactBitmap *alpha = preview.hasAlpha() ? &preview : nullptr;
    if (!alpha && tool->source() && tool->source()->hasAlpha() && tool->source()->pixelsWide() == preview.pixelsWide()
        && tool->source()->pixelsHigh() == preview.pixelsHigh())
        alpha = tool->source().get();
    if (transform && !preview.isDeep() && !alpha) {
        // The tool's own destination stays in the file's numbers; what is
        // drawn is the conversion kept for it.
        CompactBitmap &shown = m_displayCache.convert(*transform, preview);
        shown.setFrame(preview.frame());
        shown.draw(painter);
    } else if (transform || !plain) {
        std::unique_ptr<CompactBitmap> shown = screenColour(preview, transform);
        if (alpha) {
            // The tool painted its line and labels into the colour, where
            // the picture's alpha would hide them: the same painted on a
            // plain grey says which pixels they cover.
            std::unique_ptr<CompactBitmap> overlay;
            const bool line = divider().showsDivider();
            const CompactBitmap *current = Module::currentLabel();
            const CompactBitmap *original = Module::originalLabel();
            const bool labels = divider().showsLabels() && current && original;
            if (line || labels) {
                overlay = ShownPicture::overlayGround(preview.pixelsWide(), preview.pixelsHigh());
                const auto [a, b, d] = previewLine(divider().dividerA(), divider().dividerB(), divider().dividerD());
                if (line)
                    insertDivider(*overlay, a, b, d);
                if (labels)
                    insertLabels(*overlay, a, b, d, *current, *original);
            }
            ShownPicture::compositeOverChecks(*shown, *alpha, int(std::floor(visible.x())),
                                              int(std::floor(visible.y())), overlay.get());
        }
        shown->setFrame(preview.frame());
        shown->draw(painter);
    }
    return true;
}

bool ImageFile::drawPlain(QPainter &painter, const QRectF &visible)
{
    std::unique_ptr<CompactBitmap> shown = visiblePicture(visible);
    if (!shown)
        return false;
    shown = screenPicture(std::move(shown), visible);
    // The line and the labels where the tool would put them for this
    // document, so that they stay in place when it comes to the front.
    const auto [a, b, d] = previewLine(divider().dividerA(), divider().dividerB(), divider().dividerD());
    if (divider().showsDivider())
        insertDivider(*shown, a, b, d);
    const CompactBitmap *current = Module::currentLabel();
    const CompactBitmap *original = Module::originalLabel();
    if (divider().showsLabels() && current && original)
        insertLabels(*shown, a, b, d, *current, *original);
    shown->setFrame({float(visible.x()), float(visible.y()), float(shown->pixelsWide()), float(shown->pixelsHigh())});
    shown->draw(painter);
    return true;
}
