#pragma once
// The application's long work: a tool's commit or a save that runs longer
// than the progress delay shows its progress beside the zoom pop-up of the
// document's window, under a busy cursor, while input to the program is
// dropped and a change of the front document waits for the end.

#include "ExportType.h"

#include <QCoreApplication>
#include <QString>

#include <memory>

class BitmapWindow;
class ImageFile;
class Module;
class QEvent;
class Vivenza;

class VivenzaWork {
    // Its texts are the application's.
    Q_DECLARE_TR_FUNCTIONS(Vivenza)

public:
    explicit VivenzaWork(Vivenza &app);
    ~VivenzaWork();
    VivenzaWork(const VivenzaWork &) = delete;
    VivenzaWork &operator=(const VivenzaWork &) = delete;

    bool isBusy() const { return m_work != nullptr; }
    // The delay in milliseconds: 500 unless tests set another.
    static int progressDelay();
    static void setProgressDelay(int milliseconds);
    // Whether the event is user input, which long work drops.
    static bool isInput(const QEvent *event);
    // During long work: keeps the window to make the front one at its end.
    bool deferContext(BitmapWindow *window);

    // A tool's commit reports its rows here (done = 0 begins it, done =
    // rows ends it).
    void commitProgress(Module *tool, int done, int rows);
    // Saves the document's picture, with its metadata, on a worker thread
    // and shows the progress meanwhile once the delay has passed; false
    // with the reason when nothing was written. `quality` (1 ... 100) is the
    // JPEG quality of the JPEG types; 0 takes Save's (jpegQualityForSave),
    // which *qualityUsed is set to when given.
    bool writeShowingProgress(ImageFile *document, const QString &path, ExportType type, QString *error,
                              int quality = 0, int *qualityUsed = nullptr);

private:
    struct Work;
    void begin(BitmapWindow *window, const QString &text);
    void show(double fraction);
    void end();

    Vivenza &m_app;
    std::shared_ptr<Work> m_work;
};
