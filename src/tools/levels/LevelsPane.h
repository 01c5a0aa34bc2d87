#pragma once
// The Levels tool's pane: the histogram view with its five marks above five
// fields that show the marks in percent, each with its mark's name as its
// tip. Dragging a mark writes all five fields; a typed value moves the
// marks (spaced) but stays as typed. Titles and names are in the user's
// language.

#include <QWidget>

#include <vector>

class LevelsModule;
class LevelsView;
class QLineEdit;

class LevelsPane : public QWidget {
    Q_OBJECT
public:
    explicit LevelsPane(LevelsModule &engine, QWidget *parent = nullptr);

    LevelsView *levelsView() const { return m_view; }
    // Field i shows mark i; null outside 0 ... 4.
    QLineEdit *field(int index) const;

    // From the view on every step of a drag.
    Q_INVOKABLE void levelValuesUpdated(QObject *sender);

private:
    void textDidChange(int index, const QString &text);
    void showEngineFields();
    void showEngineMarks();
    void showEngineHistogram();

    LevelsModule &m_engine;
    LevelsView *m_view = nullptr;
    std::vector<QLineEdit *> m_fields;
};
