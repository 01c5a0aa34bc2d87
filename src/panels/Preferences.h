#pragma once
// The preferences panel: two switches for the divider display, "Show
// labels" ("ShowsLabels") and "Show divider" ("ShowDivider"), and the memory
// for undo in megabytes ("UndoMemoryMB", 1024 unless stored) and the quality
// Save writes a JPEG at ("JPEGSaveQuality", 1 ... 100, or 0 for the quality
// the file was read with; 75 unless stored), the memory budget of one
// image's pixel buffers ("MaxImageMemoryMB", 1 up to the physical memory in
// megabytes, or 0 for the default, a quarter of it; what the decoders refuse
// an image past) and the display's ICC profile ("DisplayProfile", a file
// path; empty for sRGB). They are read
// from the defaults when the panel is made and stored when the program
// ends or OK is chosen. A change shows at once (a switch or the profile
// redraws the image window in front); OK keeps the changes and closes the
// panel, Cancel, Escape and closing the window put back every value as it
// was when the panel was opened, and Restore Defaults shows the defaults
// (for OK or Cancel to settle).

#include <QObject>
#include <QString>

class ModuleHost;
class Panel;
class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QSpinBox;

class Preferences : public QObject {
    Q_OBJECT
public:
    // Builds the floating panel (frame kept under "Prefs"), sets the
    // switches from the defaults where something is stored (both start on
    // otherwise) and stores them when the application is about to quit.
    explicit Preferences(ModuleHost &host, QObject *parent = nullptr);
    ~Preferences() override;

    // The one preferences controller, made on first use with the host of
    // that call; the first call also takes the user's defaults store for the
    // application's defaults functions unless one was taken already.
    static Preferences &sharedInstance(ModuleHost &host);

    // Stores the switches and the fields in the defaults.
    void die();
    // Brings the panel to the front as the active window; opening it notes
    // the values Cancel puts back.
    void showPanel();
    // The buttons' actions. OK takes what is being typed, stores every value
    // and closes the panel; Cancel puts back the values noted when the panel
    // was opened (made, if it never was), shows them and closes the panel;
    // Restore Defaults shows the defaults and leaves the panel open.
    void accept();
    void reject();
    void restoreDefaults();
    // The switches' states, read each time.
    bool showsLabels() const;
    bool showsDivider() const;
    // The megabytes the documents' copies of earlier states may take.
    int undoMemoryMB() const;
    // The JPEG quality Save writes at: 1 ... 100, or 0 for the file's own.
    int jpegSaveQuality() const;
    // The memory budget of one image in megabytes, or 0 for the default;
    // the decoders follow every change at once.
    int imageMemoryMB() const;
    // The path of the display's ICC profile; empty for sRGB.
    QString displayProfile() const;
    // The switches' action: redraws the image window in front.
    void showChanges(QObject *sender);

    Panel *panel() const { return m_panel; }
    QCheckBox *labelsSwitch() const { return m_showsLabels; }
    QCheckBox *dividerSwitch() const { return m_showsDivider; }
    QSpinBox *undoMemoryField() const { return m_undoMemory; }
    QSpinBox *jpegQualityField() const { return m_jpegQuality; }
    QSpinBox *imageMemoryField() const { return m_imageMemory; }
    // Says why a typed memory budget was refused; hidden otherwise.
    QLabel *imageMemoryRefusal() const { return m_imageMemoryRefusal; }
    QLineEdit *displayProfileField() const { return m_displayProfile; }
    QDialogButtonBox *buttons() const { return m_buttons; }

Q_SIGNALS:
    // The undo memory was changed in the panel.
    void undoMemoryChanged();

protected:
    // Closing the panel's window is Cancel.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Every value the panel sets, as its controls show them.
    struct Values {
        bool showsLabels = true;
        bool showsDivider = true;
        int undoMemoryMB = 0;
        int jpegQuality = 0;
        int imageMemoryMB = 0;
        QString displayProfile;
    };
    Values shownValues() const;
    // Shows the values and applies them as a user's change would.
    void showValues(const Values &values);
    // Takes the typing in progress in the number fields.
    void takeTyping();

    ModuleHost &m_host;
    QDialogButtonBox *m_buttons = nullptr;
    Values m_opened;        // as the panel was opened
    bool m_closing = false; // closed by OK or Cancel already
    Panel *m_panel = nullptr;
    QCheckBox *m_showsLabels = nullptr;
    QCheckBox *m_showsDivider = nullptr;
    QSpinBox *m_undoMemory = nullptr;
    QSpinBox *m_jpegQuality = nullptr;
    QSpinBox *m_imageMemory = nullptr;
    QLabel *m_imageMemoryRefusal = nullptr;
    QLineEdit *m_displayProfile = nullptr;
};
