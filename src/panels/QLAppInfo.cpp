/*
 * Shows one floating information panel with a program name and a version line. showInfoPanel makes
 * the shared instance, hands it the line and shows the panel; the line waits in m_dateString until
 * showPanel copies it into the view.
 */
#include "QLAppInfo.h"

#include "Panel.h"
#include "PanelResources.h"
#include "QLShadowTextView.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

QLShadowTextView *textView(QWidget *parent, const QRect &frame, int size)
{
    auto *view = new QLShadowTextView(parent);
    view->setGeometry(frame);
    QFont font(QStringLiteral("Helvetica"), size, QFont::Bold);
    font.setPointSizeF(size);
    view->setFont(font);
    view->setTitleColor(PanelResources::white());
    view->setShadowColor(PanelResources::black());
    return view;
}

} // namespace

// The table is read once, on first use, and never freed; a strings path set after that has no
// effect here.
const PanelResources &QLAppInfo::resources()
{
    static const PanelResources *shared = new PanelResources(PanelResources::stringsPath());
    return *shared;
}

QLAppInfo &QLAppInfo::sharedInstance()
{
    static QLAppInfo *instance = [] {
        resources();
        return new QLAppInfo;
    }();
    return *instance;
}

QString QLAppInfo::dateStringFrom(const QString &version, const QString &appVersion)
{
    // "Vivenza" and "2.0" give "Vivenza 2.0 of 03/17/99", unless a translation reorders the parts.
    return tr("%1 %2 of %3", "program name, version, build date").arg(version, appVersion, QLatin1String(kBuildDate));
}

void QLAppInfo::showInfoPanel(const QString &version, const QString &appVersion)
{
    QLAppInfo &info = sharedInstance();
    info.setDateString(dateStringFrom(version, appVersion));
    info.showPanel();
}

QLAppInfo::QLAppInfo()
{
    // The "Info.nib" layout: a floating panel of 380 x 150 points.
    m_panel = new Panel;
    m_panel->setWindowTitle(tr("Info"));
    m_panel->setFixedSize(380, 150);
    m_panel->setFloatingPanel(true);
    m_panel->setAutoFillBackground(true);
    QPalette palette = m_panel->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.32f, 0.38f, 0.5f));
    m_panel->setPalette(palette);

    QLShadowTextView *name = textView(m_panel, QRect(20, 16, 340, 50), 32);
    name->setTitle(QStringLiteral("Vivenza"));

    m_date = textView(m_panel, QRect(20, 76, 340, 24), 14);
    m_date->setTitle(QString());
}

QString QLAppInfo::localizedString(const QString &key) const { return resources().localizedString(key); }

void QLAppInfo::setDateString(const QString &text) { m_dateString = text; }

void QLAppInfo::showPanel()
{
    m_date->setTitle(m_dateString);
    // Without a screen the panel stays where it is. The frame includes the title bar, so the whole
    // window is centred: a 380 x 180 frame on a 1920 x 1040 area at 0,0 goes to 770,430.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = m_panel->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_panel->move(frame.topLeft());
    }
    m_panel->makeKeyAndOrderFront();
}
