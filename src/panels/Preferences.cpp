#include "Preferences.h"

#include "Defaults.h"
#include "ModuleHost.h"
#include "Panel.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QSettings>
#include <QHBoxLayout>
#include <QLabel>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const QString kShowsLabels = QStringLiteral("ShowsLabels");
const QString kShowDivider = QStringLiteral("ShowDivider");
const QString kUndoMemory = QStringLiteral("UndoMemoryMB");
constexpr int kDefaultUndoMemoryMB = 1024;
const QString kJPEGQuality = QStringLiteral("JPEGSaveQuality");
constexpr int kDefaultJPEGQuality = 75;
const QString kDisplayProfile = QStringLiteral("DisplayProfile");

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
        if (!path.isEmpty()) {
            m_displayProfile->setText(path);
            showChanges(m_displayProfile);
        }
    });
    profileRow->addWidget(profileLabel);
    profileRow->addWidget(m_displayProfile);
    profileRow->addWidget(choose);
    column->addLayout(profileRow);
    m_panel->adjustSize();
    connect(m_showsLabels, &QCheckBox::clicked, this, [this] { showChanges(m_showsLabels); });
    connect(m_showsDivider, &QCheckBox::clicked, this, [this] { showChanges(m_showsDivider); });

    m_panel->setFrameAutosaveName(QStringLiteral("Prefs"));
    m_panel->setFloatingPanel(true);
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &Preferences::die);
    initBoolIn(kShowsLabels, m_showsLabels);
    initBoolIn(kShowDivider, m_showsDivider);
    initIntIn(kUndoMemory, m_undoMemory);
    initIntIn(kJPEGQuality, m_jpegQuality);
    initStringIn(kDisplayProfile, m_displayProfile);
    connect(m_displayProfile, &QLineEdit::editingFinished, this, [this] { showChanges(m_displayProfile); });
    connect(m_undoMemory, &QSpinBox::valueChanged, this, &Preferences::undoMemoryChanged);
}

Preferences::~Preferences() { delete m_panel; }

Preferences &Preferences::sharedInstance(ModuleHost &host)
{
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
    registerStringFrom(kDisplayProfile, m_displayProfile);
    // The program is about to end: write now rather than at exit.
    if (QSettings *store = defaultsStore())
        store->sync();
}

void Preferences::showPanel() { m_panel->orderFront(); }

bool Preferences::showsLabels() const { return m_showsLabels->isChecked(); }

bool Preferences::showsDivider() const { return m_showsDivider->isChecked(); }

int Preferences::undoMemoryMB() const { return m_undoMemory->value(); }

int Preferences::jpegSaveQuality() const { return m_jpegQuality->value(); }

QString Preferences::displayProfile() const { return m_displayProfile->text(); }

void Preferences::showChanges(QObject *) { m_host.drawMainWindow(); }
