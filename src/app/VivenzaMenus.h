#pragma once
// The application's menus, made once and shared by the menu bar of every
// window: their commands, which items may be chosen now, and File > Open
// Recent.

#include <QList>
#include <QCoreApplication>
#include <QString>

#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class Vivenza;

class VivenzaMenus {
    // Its texts are the application's.
    Q_DECLARE_TR_FUNCTIONS(Vivenza)

public:
    explicit VivenzaMenus(Vivenza &app);
    ~VivenzaMenus();
    VivenzaMenus(const VivenzaMenus &) = delete;
    VivenzaMenus &operator=(const VivenzaMenus &) = delete;

    // File, Edit, View, Tools and Help, their items enabled as they may be.
    void make();
    // A menu bar with the menus for a window.
    QMenuBar *makeMenuBar(QWidget *window) const;
    // The command whose text is `text`; none without one.
    QAction *action(const QString &text) const;
    // Vivenza::validateMenuItem, isMenuItemChecked and validateMenus.
    bool validateItem(int tag) const;
    bool isItemChecked(int tag) const;
    void validate();
    QAction *undoAction() const { return m_undoAction; }
    QAction *redoAction() const { return m_redoAction; }

    QMenu *recentMenu() const { return m_recentMenu; }
    void updateRecentMenu();
    void clearRecentFiles();
    void toggleOriginal();
    void toggleFullScreen();
    void toggleSingleWindow();

private:
    Vivenza &m_app;
    std::vector<std::unique_ptr<QMenu>> m_menus;
    QList<QAction *> m_taggedActions;
    QAction *m_undoAction = nullptr;
    QAction *m_redoAction = nullptr;
    QMenu *m_recentMenu = nullptr;
};
