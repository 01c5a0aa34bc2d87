#pragma once
// The launch panel: shown while the application starts, with the name, the
// version, a status line and a progress bar; closed a few
// seconds after start-up has finished. One shared instance, made in a memory
// zone of its own and kept for the life of the program.

#include <QString>

class Panel;
class QObject;
class PanelResources;
class QLProgressBar;
class QLShadowTextView;

class QLLauncher {
public:
    // Seconds between delayedClosePanel and the panel closing.
    static constexpr double kCloseDelay = 3.0;

    // Makes the class-wide values and the instance on first use.
    static QLLauncher &sharedInstance();
    // The application's launch hooks: show the panel, then close it later.
    static void applicationWillFinishLaunching();
    static void applicationDidFinishLaunching();

    // Builds the panel and styles its views; one step to go.
    QLLauncher();
    QLLauncher(const QLLauncher &) = delete;
    QLLauncher &operator=(const QLLauncher &) = delete;

    // The text for the key from the panel's own string table.
    QString localizedString(const QString &key) const;

    // Centres the panel on the screen and shows it in front at once; it
    // stays above the program's other windows until it closes.
    void showPanel();
    // Shows the text of "Done" and closes the panel kCloseDelay seconds later.
    void delayedClosePanel();
    void closePanel();

    // The bar counts steps (at least 1) and starts from none done.
    void setWillHaveSteps(int steps);
    void resetSteps();
    // One more step done; the bar shows step / steps at once.
    void nextStep();
    // The status line's text, shown at once.
    void setTitle(const QString &title);
    void nextStepWithTitle(const QString &title);

    int steps() const { return m_steps; }
    int step() const { return m_step; }
    Panel *panel() const { return m_panel; }
    QLShadowTextView *comment() const { return m_comment; }
    QLShadowTextView *version() const { return m_version; }
    QLProgressBar *progress() const { return m_progress; }

    // The string table and colours all launch panels share.
    static const PanelResources &resources();

private:
    QLShadowTextView *m_comment = nullptr;
    Panel *m_panel = nullptr; // top level, kept for the life of the program
    QLShadowTextView *m_version = nullptr;
    QLProgressBar *m_progress = nullptr;
    QObject *m_stayInFront = nullptr; // while the panel is up
    int m_steps = 1;
    int m_step = 0;
};
