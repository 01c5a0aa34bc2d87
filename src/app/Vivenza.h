#pragma once
// The application object: the tool panel and the tools, the documents and
// the window in front, the string table, and the requests the tools and
// views make of the application.

#include "ModuleHost.h"
#include "StringTable.h"

#include <QApplication>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <vector>

class BitmapWindow;
class CompactBitmap;
class Divider;
class ImageFile;
class Module;
class QClipboard;
class ToolInspector;

class Vivenza : public QApplication {
    Q_OBJECT
public:
    Vivenza(int &argc, char **argv);
    ~Vivenza() override;

    static Vivenza *instance();

    // --- requests from tools and views -----------------------------------
    ImageFile *activeImageFile() const;
    std::shared_ptr<CompactBitmap> activeBitmap() const;
    Module *activeModule() const;
    void drawMainWindow();
    // The front document's zoom, 1.0 without one.
    double zoom() const;
    // The visible rectangle of the front document's view, all zero without one.
    QRectF visibleRectangle() const;
    std::shared_ptr<CompactBitmap> currentBitmap() const;
    QString quillaryActionRepresentation() const;
    QClipboard *pasteboard() const;
    // The text for the key; a missing key is logged and shown as itself.
    QString localizedString(const QString &key) const;

    // What the tools see of the application.
    ModuleHost &host();
    ToolInspector &toolInspector() const { return *m_inspector; }
    const std::vector<std::unique_ptr<Module>> &tools() const { return m_tools; }
    const QList<ImageFile *> &documents() const { return m_documents; }

    // --- opening ----------------------------------------------------------
    // Opens the file as a document; a file that cannot be opened is named in
    // an alert with the reason, and nothing else changes.
    ImageFile *openFile(const QString &path);
    // A document from the clipboard's image.
    ImageFile *newDocumentFromPasteboard();
    // Where alerts go: a message box, unless tests catch them.
    using AlertHandler = std::function<void(const QString &title, const QString &text)>;
    void setAlertHandler(AlertHandler handler);
    void alert(const QString &title, const QString &text) const;

private:
    void awakeFromNib();
    void adopt(ImageFile *document);
    void newContext(BitmapWindow *window);
    void noContext(BitmapWindow *window);
    BitmapWindow *documentWindow() const;

    class Host;
    std::unique_ptr<Host> m_host;
    StringTable m_strings;
    ToolInspector *m_inspector = nullptr;
    std::vector<std::unique_ptr<Module>> m_tools;
    std::vector<std::unique_ptr<QWidget>> m_panes;
    QList<ImageFile *> m_documents;
    QPointer<BitmapWindow> m_activeWindow;
    AlertHandler m_alertHandler;
};
