#pragma once
// What the tools ask of the application: the front document's bitmap and
// divider, redrawing its window and marking it edited. The application
// object implements it; so do vivenza-batch and the tests.

#include <QObject>

#include <memory>

class CompactBitmap;
class Divider;
class Module;

class ModuleHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The compact bitmap of the document window in front, or none.
    virtual std::shared_ptr<CompactBitmap> activeBitmap() = 0;
    // The divider of the document in front, or none.
    virtual Divider *activeImageFile() = 0;
    // Redisplays the document view of the window in front, if any.
    virtual void drawMainWindow() = 0;
    // Redisplays every document view (something all of them show changed,
    // such as the display profile); the one in front unless the host has
    // more.
    virtual void drawAllWindows() { drawMainWindow(); }
    // Marks the document of the window in front as edited.
    virtual void markMainDocumentEdited() = 0;
    // Around the tool's commit to the bitmap in front: before the first row
    // changes (the tool still has the settings being committed) and after
    // the last (the document has been marked edited; the tool is not reset
    // yet). A commit that ends by an exception is not followed by
    // didCommit. Nothing by default.
    virtual void willCommit(Module &tool) { (void)tool; }
    virtual void didCommit(Module &tool) { (void)tool; }

Q_SIGNALS:
    // "ContextSwitch": the document in front changed.
    void contextSwitch();
};

// The host of a tool that runs without a window (vivenza-batch, replaying an
// edit): its one bitmap is the document in front; nothing to draw or mark.
class BitmapOnlyHost : public ModuleHost {
    Q_OBJECT
public:
    explicit BitmapOnlyHost(std::shared_ptr<CompactBitmap> bitmap = nullptr) : m_bitmap(std::move(bitmap)) {}
    void setBitmap(std::shared_ptr<CompactBitmap> bitmap) { m_bitmap = std::move(bitmap); }

    std::shared_ptr<CompactBitmap> activeBitmap() override { return m_bitmap; }
    Divider *activeImageFile() override { return nullptr; }
    void drawMainWindow() override {}
    void markMainDocumentEdited() override {}

private:
    std::shared_ptr<CompactBitmap> m_bitmap;
};
