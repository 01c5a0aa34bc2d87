#pragma once
// The information panel: a floating panel with the program's name, version
// and build date, shown from the application's info menu item. One shared instance, kept for the life of the program.

#include <QCoreApplication>
#include <QString>

class Panel;
class PanelResources;
class QLShadowTextView;

class QLAppInfo {
    Q_DECLARE_TR_FUNCTIONS(QLAppInfo)

public:
    // The fixed build date shown in the version line.
    static constexpr const char *kBuildDate = "03/17/99";

    // Makes the class-wide values and the instance on first use.
    static QLAppInfo &sharedInstance();
    // The version line: "<version> <appVersion> of 03/17/99".
    static QString dateStringFrom(const QString &version, const QString &appVersion);
    // The application's info menu item: the version line from the texts of
    // "Version" and "AppVersion", then the panel.
    static void showInfoPanel(const QString &version, const QString &appVersion);

    // Builds the floating panel and styles its views; no date string yet.
    QLAppInfo();
    QLAppInfo(const QLAppInfo &) = delete;
    QLAppInfo &operator=(const QLAppInfo &) = delete;

    // The text for the key from the panel's own string table.
    QString localizedString(const QString &key) const;
    // Keeps a copy of the version line.
    void setDateString(const QString &text);
    QString dateString() const { return m_dateString; }
    // Puts the version line into its view, centres the panel and shows it
    // in front.
    void showPanel();

    Panel *panel() const { return m_panel; }
    QLShadowTextView *date() const { return m_date; }

    // The string table and colours all information panels share.
    static const PanelResources &resources();

private:
    QLShadowTextView *m_date = nullptr;
    Panel *m_panel = nullptr; // top level, kept for the life of the program
    QString m_dateString;
};
