#include "Preferences.h"

#include "Defaults.h"
#include "ModuleHost.h"
#include "Panel.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QSettings>
#include <QVBoxLayout>

namespace {

const QString kShowsLabels = QStringLiteral("ShowsLabels");
const QString kShowDivider = QStringLiteral("ShowDivider");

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
    column->addWidget(m_showsLabels);
    column->addWidget(m_showsDivider);
    connect(m_showsLabels, &QCheckBox::clicked, this, [this] { showChanges(m_showsLabels); });
    connect(m_showsDivider, &QCheckBox::clicked, this, [this] { showChanges(m_showsDivider); });

    m_panel->setFrameAutosaveName(QStringLiteral("Prefs"));
    m_panel->setFloatingPanel(true);
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &Preferences::die);
    initBoolIn(kShowsLabels, m_showsLabels);
    initBoolIn(kShowDivider, m_showsDivider);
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
    // The program is about to end: write now rather than at exit.
    if (QSettings *store = defaultsStore())
        store->sync();
}

void Preferences::showPanel() { m_panel->orderFront(); }

bool Preferences::showsLabels() const { return m_showsLabels->isChecked(); }

bool Preferences::showsDivider() const { return m_showsDivider->isChecked(); }

void Preferences::showChanges(QObject *) { m_host.drawMainWindow(); }
