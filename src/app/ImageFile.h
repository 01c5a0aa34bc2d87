#pragma once
// One open image: its compact bitmap (the only full-resolution copy), its
// window, the name it is saved under, the compression it came with, whether
// it can be reverted, and its before/after divider.

#include "BitmapController.h"
#include "DisplayTransform.h"
#include "Divider.h"
#include "EditHistory.h"
#include "ImageMetadata.h"
#include "ImageRep.h"

#include <QString>

#include <memory>

class Module;
class QMimeData;

class ImageFile : public BitmapController, public Divider::Owner {
    Q_OBJECT
public:
    // A document for the file, or none with the reason (the file is not an
    // image, is CMYK, too large, an EPS Ghostscript cannot render ...). A
    // relative name counts from the current folder; the document keeps the
    // whole path.
    static ImageFile *initWithContentsOfFile(const QString &path, QString *error = nullptr);
    // The absolute, cleaned path of a file name.
    static QString wholePath(const QString &path);
    // A document for the clipboard's image, named by "ServicesDocument".
    static ImageFile *initWithContentsOfPasteboard(const QMimeData *data, QString *error = nullptr);
    // A document for the bitmap under the name; none without a bitmap.
    static ImageFile *initWithBitmap(std::shared_ptr<CompactBitmap> bitmap, const QString &name);

    ~ImageFile() override;

    // The bitmap as openForEditing makes it (a vector picture rendered at
    // its size in points counts as LZW, factor 0); the metadata and the
    // compression found are kept.
    std::shared_ptr<CompactBitmap> bitmapForDecoded(DecodeResult decoded, QString *error = nullptr);
    std::shared_ptr<CompactBitmap> bitmapForFile(const QString &path, QString *error = nullptr);
    // TIFF when the clipboard offers it (the program's own copies keep their
    // compression), else PNG or any image Qt can take from it.
    std::shared_ptr<CompactBitmap> bitmapForPasteboard(const QMimeData *data, QString *error = nullptr);

    void init() override;
    void initBitmap(std::shared_ptr<CompactBitmap> bitmap) override;

    QString filename() const { return m_fname; }
    QString origFilename() const { return m_orig; }
    // Takes the new name, re-titles the window and marks it edited.
    void setFilename(const QString &path);
    bool isRevertable() const { return m_revertable; }
    // After a save: revertable, not edited.
    void makeRevertable();
    void getCompression(int *compression, float *factor) const;
    // What the file carried beside its pixels (profile, EXIF, XMP, IPTC,
    // resolution); a commit never changes it, saving writes it back.
    const ImageMetadata &metadata() const { return m_metadata; }
    // File > Revert: the picture read again from the document's file into
    // this document and its window. A picture of the same size keeps the
    // window's place and size, the zoom and the scrolling; one of another
    // size keeps the place and the zoom, about the same centre. The history
    // starts again from it, and the document is not edited. False with the
    // reason, and nothing changed, when the file cannot be read.
    bool revertToSaved(QString *error = nullptr);
    // Marks the window not edited (so nothing is asked) and closes it.
    void close();
    bool windowShouldClose() const { return true; }
    bool isEdited() const;
    void setEdited(bool edited);

    Divider &divider() { return *m_divider; }
    // The commits made to this document since it was opened.
    EditHistory &history() { return m_history; }
    const EditHistory &history() const { return m_history; }

    // Before and after at a glance: while on, the whole visible area shows
    // the document's own picture instead of the tool's preview. The divider
    // keeps its place; the title says "(Original)", and where labels are
    // shown the "Original" label sits in the lower-left corner.
    bool showsOriginal() const { return m_showsOriginal; }
    void setShowsOriginal(bool on);

    // Pixels converted to the display's colours for drawing since the
    // document was opened; what was drawn unchanged since the paint before
    // came from the conversions kept and is not counted.
    int64_t displayPixelsConverted() const { return m_displayCache.convertedPixels(); }

    // Divider::Owner
    QSizeF visibleSize() const override;
    bool preferenceShowDivider() const override;
    bool preferenceShowsLabels() const override;
    void drawMainWindow() override;

protected:
    // Documents live in ImageWindows.
    BitmapWindow *makeWindow() override;

private:
    explicit ImageFile(const QString &name);
    void finishWithBitmap(std::shared_ptr<CompactBitmap> bitmap);
    void setTitle(const QString &name);
    // Puts the new window where WindowPlacement says: cascaded from the
    // window in front, on its screen, clear of the tool panel.
    void placeWindow();
    // Whether the tool previews this document: it is active, holds this
    // document's picture, and this document is in front.
    bool isToolDocument(const Module *tool) const;
    // The view's drawing: the visible area through the tool when it
    // previews this document, else the plain picture. Whether it covered
    // the visible rectangle.
    bool drawVisible(QPainter &painter, const QRectF &visible);
    // The visible area of the picture as it is, at screen resolution;
    // none without a picture or an area.
    std::unique_ptr<CompactBitmap> visiblePicture(const QRectF &visible) const;
    // The cut picture as the screen takes it: an 8-bit opaque one converted
    // in place (itself handed back), a deep one or one with alpha as a new
    // 8-bit bitmap in the display's colours, the transparent parts over the
    // checkerboard.
    std::unique_ptr<CompactBitmap> screenPicture(std::unique_ptr<CompactBitmap> picture, const QRectF &visible);
    // The colour of a picture at either depth as a new 8-bit opaque bitmap
    // in the display's colours (through the kept conversions when there is
    // a transform); its alpha is left out.
    std::unique_ptr<CompactBitmap> screenColour(const CompactBitmap &picture, const DisplayTransform *transform);
    // The visible part of the picture as it is, with this document's line
    // and labels as its switch and the preferences say.
    bool drawPlain(QPainter &painter, const QRectF &visible);
    // The visible area of the document's own picture, labelled "Original".
    bool drawOriginal(QPainter &painter, const QRectF &visible);
    // The conversion of drawn pixels from the document's profile to the
    // DisplayProfile preference, made again only when either changes; null
    // when both are sRGB (nothing is converted).
    const DisplayTransform *displayTransform();

    bool m_revertable = false;
    bool m_showsOriginal = false;
    QString m_fname;
    QString m_orig;
    std::unique_ptr<Divider> m_divider;
    ImageMetadata m_metadata;
    std::unique_ptr<DisplayTransform> m_displayTransform;
    DisplayCache m_displayCache; // the last painted picture, as drawn and converted
    bool m_displayTransformMade = false;
    QString m_displayPath;      // the display profile it was made for
    QByteArray m_displaySource; // the document profile it was made for
    EditHistory m_history;
    int m_orgCompression = 5;
    float m_orgFactor = 0.0f;
};
