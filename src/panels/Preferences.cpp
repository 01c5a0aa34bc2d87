/*
 * Builds a floating settings panel whose controls hold the live values, and moves those values to
 * and from the defaults store. The constructor gives the controls their built-in values, lets
 * stored ones replace them, then connects the handlers. Changes can act while the panel is still
 * open, so Cancel has to undo them: showPanel notes the shown values in m_opened, and reject or a
 * plain window close sends them back through showValues. accept commits typing, stores through die
 * and moves m_opened forward. m_closing tells the event filter that accept or reject is closing
 * the window.
 */
#include "Preferences.h"

#include "Defaults.h"
#include "ImageRep.h"
#include "ModuleHost.h"
#include "Panel.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QSettings>
#include <QHBoxLayout>
#include <QLabel>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <functional>

namespace {

const QString kShowsLabels = QStringLiteral("ShowsLabels");
const QString kShowDivider = QStringLiteral("ShowDivider");
const QString kUndoMemory = QStringLiteral("UndoMemoryMB");
constexpr int kDefaultUndoMemoryMB = 1024;
const QString kJPEGQuality = QStringLiteral("JPEGSaveQuality");
constexpr int kDefaultJPEGQuality = 75;
const QString kDisplayProfile = QStringLiteral("DisplayProfile");
const QString kImageMemory = QStringLiteral("MaxImageMemoryMB");

// A spin box that lets anything be typed and, when the typing is done,
// refuses what is not a value of its range as a whole: it goes back to the
// value it had and names the refused text (without the suffix), instead of
// dropping single keys unnoticed ("-5" would become 5, "1.5" 15) or taking
// the maximum for a number past it.
class RefusingSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    // Called with the refused text each time one is refused.
    std::function<void(const QString &)> refused;

    // Turns Invalid into Intermediate, which makes Qt keep the keystroke and put off the decision
    // until editing ends, when it calls fixup. Text such as "1.5" thus stays visible while it is
    // typed.
    QValidator::State validate(QString &input, int &pos) const override
    {
        const QValidator::State state = QSpinBox::validate(input, pos);
        bool isNumber = false;
        // Sixty-four bits let an entry past the int range, such as 3000000000, still parse and
        // compare as too large. Text that is no whole number leaves isNumber false and relies on
        // the state from QSpinBox.
        const qint64 number = withoutSuffix(input).toLongLong(&isNumber);
        if (state == QValidator::Invalid || (isNumber && number > maximum()))
            return QValidator::Intermediate;
        return state;
    }

    // What Qt calls with a text that is not acceptable when the typing is
    // done, before it goes back to the value it had.
    void fixup(QString &input) const override
    {
        // The input is left uncorrected, so the box falls back to its previous value, which is
        // Qt's default correction mode. The handler is empty until the panel's constructor sets
        // it.
        if (refused)
            refused(withoutSuffix(input));
    }

private:
    // With the suffix " MB", "9000 MB" gives "9000". An empty suffix chops nothing, and text typed
    // without the suffix is only trimmed.
    QString withoutSuffix(const QString &text) const
    {
        return (text.endsWith(suffix()) ? text.chopped(suffix().size()) : text).trimmed();
    }
};

} // namespace

Preferences::Preferences(ModuleHost &host, QObject *parent) : QObject(parent), m_host(host)
{
    m_panel = new Panel;
    m_panel->setWindowTitle(tr("Preferences"));
    auto *column = new QVBoxLayout(m_panel);
    m_showsLabels = new QCheckBox(tr("Show labels"), m_panel);
    m_showsDivider = new QCheckBox(tr("Show divider"), m_panel);
    m_showsLabels->setChecked(true);
    m_showsDivider->setChecked(true);
    // At their own width: a switch takes clicks on its box and its text.
    column->addWidget(m_showsLabels, 0, Qt::AlignLeft);
    column->addWidget(m_showsDivider, 0, Qt::AlignLeft);
    auto *memoryRow = new QHBoxLayout;
    m_undoMemory = new QSpinBox(m_panel);
    m_undoMemory->setRange(0, 1 << 20);
    m_undoMemory->setSuffix(tr(" MB"));
    m_undoMemory->setValue(kDefaultUndoMemoryMB);
    m_undoMemory->setAccessibleName(tr("Memory for undo"));
    m_undoMemory->setAccessibleDescription(
        tr("Copies of earlier pictures up to this size; older ones are worked out again when needed"));
    // The box's own field is what the keyboard reaches.
    if (auto *typed = m_undoMemory->findChild<QLineEdit *>())
        typed->setAccessibleName(m_undoMemory->accessibleName());
    auto *memoryLabel = new QLabel(tr("Memory for undo:"), m_panel);
    memoryLabel->setBuddy(m_undoMemory);
    memoryRow->addWidget(memoryLabel);
    memoryRow->addWidget(m_undoMemory);
    column->addLayout(memoryRow);
    auto *qualityRow = new QHBoxLayout;
    m_jpegQuality = new QSpinBox(m_panel);
    m_jpegQuality->setRange(0, 100);
    // 0 stands for the quality estimated from the file as it was read.
    m_jpegQuality->setSpecialValueText(tr("As read"));
    m_jpegQuality->setValue(kDefaultJPEGQuality);
    m_jpegQuality->setAccessibleName(tr("JPEG quality"));
    m_jpegQuality->setAccessibleDescription(
        tr("The quality Save writes a JPEG at, 1 to 100; As read keeps the quality the file had"));
    if (auto *typed = m_jpegQuality->findChild<QLineEdit *>())
        typed->setAccessibleName(m_jpegQuality->accessibleName());
    auto *qualityLabel = new QLabel(tr("JPEG quality:"), m_panel);
    qualityLabel->setBuddy(m_jpegQuality);
    qualityRow->addWidget(qualityLabel);
    qualityRow->addWidget(m_jpegQuality);
    column->addLayout(qualityRow);
    auto *imageMemoryRow = new QHBoxLayout;
    auto *imageMemory = new RefusingSpinBox(m_panel);
    m_imageMemory = imageMemory;
    // More than the machine has bounds nothing; 0 stands for the default.
    const qint64 physicalMB = 4 * defaultImageMemoryMB();
    // The default is a quarter of the memory, so with a default of 4096 MB the maximum is 16384.
    // The spin box holds an int, hence the cap at INT_MAX before the cast.
    m_imageMemory->setRange(0, int(std::min<qint64>(physicalMB, INT_MAX)));
    m_imageMemory->setSuffix(tr(" MB"));
    m_imageMemory->setSpecialValueText(tr("Default (%1 MB)").arg(defaultImageMemoryMB()));
    m_imageMemory->setValue(0);
    // Taken when the typing is done, not at each digit on the way.
    m_imageMemory->setKeyboardTracking(false);
    m_imageMemory->setAccessibleName(tr("Memory for one image"));
    m_imageMemory->setAccessibleDescription(
        tr("Images whose pixels need more memory than this are refused when opened; the default is a quarter "
           "of the memory of this computer"));
    if (auto *typed = m_imageMemory->findChild<QLineEdit *>())
        typed->setAccessibleName(m_imageMemory->accessibleName());
    auto *imageMemoryLabel = new QLabel(tr("Memory for one image:"), m_panel);
    imageMemoryLabel->setBuddy(m_imageMemory);
    imageMemoryRow->addWidget(imageMemoryLabel);
    imageMemoryRow->addWidget(m_imageMemory);
    column->addLayout(imageMemoryRow);
    m_imageMemoryRefusal = new QLabel(m_panel);
    m_imageMemoryRefusal->setWordWrap(true);
    m_imageMemoryRefusal->setAccessibleName(tr("Why the memory was refused"));
    m_imageMemoryRefusal->hide();
    column->addWidget(m_imageMemoryRefusal);
    // Set through the local pointer because m_imageMemory is a plain QSpinBox pointer without this
    // member. The two-argument arg fills both places in one pass, so a "%2" typed by the user is
    // shown as typed.
    imageMemory->refused = [this](const QString &text) {
        m_imageMemoryRefusal->setText(
            tr("“%1” is refused: the memory for one image is a whole number of megabytes from 1 to %2 (all of this "
               "computer's memory), or 0 for the default")
                .arg(text, QString::number(m_imageMemory->maximum())));
        m_imageMemoryRefusal->show();
    };
    auto *profileRow = new QHBoxLayout;
    m_displayProfile = new QLineEdit(m_panel);
    m_displayProfile->setPlaceholderText(tr("sRGB"));
    m_displayProfile->setAccessibleName(tr("Display profile"));
    m_displayProfile->setAccessibleDescription(
        tr("The ICC profile file of the display the pictures are converted to; empty for sRGB"));
    auto *profileLabel = new QLabel(tr("Display profile:"), m_panel);
    profileLabel->setBuddy(m_displayProfile);
    auto *choose = new QPushButton(tr("Choose…"), m_panel);
    connect(choose, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(m_panel, tr("Display Profile"), m_displayProfile->text(),
                                                          tr("ICC profiles (*.icc *.icm);;All files (*)"));
        // A cancelled dialog returns an empty path, which must not wipe the present profile.
        if (!path.isEmpty()) {
            m_displayProfile->setText(path);
            // setText does not emit editingFinished, so the redraw is asked for here.
            showChanges(m_displayProfile);
        }
    });
    profileRow->addWidget(profileLabel);
    profileRow->addWidget(m_displayProfile);
    profileRow->addWidget(choose);
    column->addLayout(profileRow);
    // The buttons in the desktop's own order.
    m_buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults, m_panel);
    // Named in the program's own translations, as the panel's other texts.
    m_buttons->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    m_buttons->button(QDialogButtonBox::RestoreDefaults)->setText(tr("Restore Defaults"));
    column->addSpacing(6);
    column->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &Preferences::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &Preferences::reject);
    connect(m_buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
            &Preferences::restoreDefaults);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_panel);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &Preferences::reject);
    m_panel->installEventFilter(this);
    m_panel->adjustSize();
    // setChecked does not emit clicked, so loading or putting back values does not redraw through
    // these two connections.
    connect(m_showsLabels, &QCheckBox::clicked, this, [this] { showChanges(m_showsLabels); });
    connect(m_showsDivider, &QCheckBox::clicked, this, [this] { showChanges(m_showsDivider); });

    m_panel->setFrameAutosaveName(QStringLiteral("Prefs"));
    m_panel->setFloatingPanel(true);
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &Preferences::die);
    // Loading comes after the built-in values, since a key with nothing stored leaves its control
    // alone, and before the valueChanged connections, so that it announces no change.
    initBoolIn(kShowsLabels, m_showsLabels);
    initBoolIn(kShowDivider, m_showsDivider);
    initIntIn(kUndoMemory, m_undoMemory);
    initIntIn(kJPEGQuality, m_jpegQuality);
    initIntIn(kImageMemory, m_imageMemory);
    // The budget handler is not connected yet, so the loaded value is handed to the decoders here.
    setMaximumImageMemoryMB(m_imageMemory->value());
    initStringIn(kDisplayProfile, m_displayProfile);
    connect(m_displayProfile, &QLineEdit::editingFinished, this, [this] { showChanges(m_displayProfile); });
    connect(m_undoMemory, &QSpinBox::valueChanged, this, &Preferences::undoMemoryChanged);
    // The decoders take the budget at once, for the next image opened.
    connect(m_imageMemory, &QSpinBox::valueChanged, this, [this](int megabytes) {
        // A refused entry leaves the value as it was and emits nothing, so the message stays until
        // an accepted change arrives here or showValues hides it.
        m_imageMemoryRefusal->hide();
        setMaximumImageMemoryMB(megabytes);
    });
    // Gives reject values to put back even if showPanel was never called.
    m_opened = shownValues();
}

Preferences::~Preferences() { delete m_panel; }

Preferences &Preferences::sharedInstance(ModuleHost &host)
{
    // Runs once. The store must be taken before the constructor reads it, and a store taken
    // earlier is kept. The object is never deleted, so the first host must live as long as it
    // does, and a host passed later is ignored.
    static Preferences *const shared = [&host] {
        if (!defaultsStore())
            useStandardDefaults();
        return new Preferences(host);
    }();
    return *shared;
}

void Preferences::die()
{
    registerBoolFrom(kShowsLabels, m_showsLabels);
    registerBoolFrom(kShowDivider, m_showsDivider);
    registerIntFrom(kUndoMemory, m_undoMemory);
    registerIntFrom(kJPEGQuality, m_jpegQuality);
    registerIntFrom(kImageMemory, m_imageMemory);
    registerStringFrom(kDisplayProfile, m_displayProfile);
    // The program is about to end: write now rather than at exit.
    if (QSettings *store = defaultsStore())
        store->sync();
}

void Preferences::showPanel()
{
    // Calling this on a panel already open keeps the earlier note, so Cancel still undoes the
    // changes made since it was opened.
    if (!m_panel->isVisible())
        m_opened = shownValues();
    // With the keyboard, as a dialog: Escape is Cancel at once.
    m_panel->makeKeyAndOrderFront();
}

Preferences::Values Preferences::shownValues() const
{
    return {m_showsLabels->isChecked(), m_showsDivider->isChecked(), m_undoMemory->value(),
            m_jpegQuality->value(),     m_imageMemory->value(),      m_displayProfile->text()};
}

void Preferences::showValues(const Values &values)
{
    m_showsLabels->setChecked(values.showsLabels);
    m_showsDivider->setChecked(values.showsDivider);
    // Each box tells of a change itself (the undo budget, the decoders' budget).
    m_undoMemory->setValue(values.undoMemoryMB);
    m_jpegQuality->setValue(values.jpegQuality);
    m_imageMemory->setValue(values.imageMemoryMB);
    // setValue emits nothing when the value is unchanged, so the budget is set and the refusal
    // hidden outright rather than left to the handler.
    setMaximumImageMemoryMB(values.imageMemoryMB);
    m_imageMemoryRefusal->hide();
    m_displayProfile->setText(values.displayProfile);
    showChanges(this);
}

// interpretText commits pending text at once. The image memory box needs it most: without keyboard
// tracking, value() still gives the old number while a new one is being typed.
void Preferences::takeTyping()
{
    // A refused text goes back to the value, as leaving the box does.
    for (QSpinBox *box : {m_undoMemory, m_jpegQuality, m_imageMemory})
        box->interpretText();
}

void Preferences::accept()
{
    // Typing has to be committed before die stores the values.
    takeTyping();
    showChanges(m_displayProfile);
    die();
    m_opened = shownValues();
    // close() delivers its event before returning, so the flag needs to stand only around the
    // call; without it eventFilter would apply m_opened again.
    m_closing = true;
    m_panel->close();
    m_closing = false;
}

void Preferences::reject()
{
    showValues(m_opened);
    m_closing = true;
    m_panel->close();
    m_closing = false;
}

void Preferences::restoreDefaults()
{
    // The members not set below already hold their defaults: both switches on, image memory 0 and
    // an empty profile for sRGB. m_opened is untouched, so Cancel can still go back.
    Values defaults;
    defaults.undoMemoryMB = kDefaultUndoMemoryMB;
    defaults.jpegQuality = kDefaultJPEGQuality;
    showValues(defaults);
}

bool Preferences::eventFilter(QObject *watched, QEvent *event)
{
    // Only a close that accept or reject did not start counts as Cancel. The event is passed on,
    // so the window still closes.
    if (watched == m_panel && event->type() == QEvent::Close && !m_closing)
        showValues(m_opened);
    return QObject::eventFilter(watched, event);
}

bool Preferences::showsLabels() const { return m_showsLabels->isChecked(); }

bool Preferences::showsDivider() const { return m_showsDivider->isChecked(); }

int Preferences::undoMemoryMB() const { return m_undoMemory->value(); }

int Preferences::jpegSaveQuality() const { return m_jpegQuality->value(); }

int Preferences::imageMemoryMB() const { return m_imageMemory->value(); }

QString Preferences::displayProfile() const { return m_displayProfile->text(); }

void Preferences::showChanges(QObject *sender)
{
    // The display profile bears on each picture, so its field asks for all windows; another
    // sender, including the controller itself from showValues, asks for the main one.
    sender == m_displayProfile ? m_host.drawAllWindows() : m_host.drawMainWindow();
}
