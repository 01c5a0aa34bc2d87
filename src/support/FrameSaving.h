#pragma once
// Numbered window-frame names: windows of one kind get the autosave names
// "Image.0", "Image.1", ... and a closed window's number is given to the
// next one, smallest first.

#include <QString>

#include <vector>

class QWidget;

// The numbers in use under one root name.
class Occupancy {
public:
    explicit Occupancy(QString rootName) : m_rootName(std::move(rootName)) {}

    const QString &rootName() const { return m_rootName; }
    // The smallest freed number, or the next new one (numbers start at 0).
    int takeNextFree();
    // Gives a taken number back; nothing for a number that is not taken.
    void freeNumber(int number);

    const std::vector<int> &taken() const { return m_taken; }
    const std::vector<int> &freeNumbers() const { return m_free; }

private:
    std::vector<int> m_taken;
    std::vector<int> m_free;
    QString m_rootName;
};

// The record for a root name, made on first use; records live as long as
// the program.
Occupancy &occupancyForRoot(const QString &root);

// A window's frame autosave name ("" when it has none).
QString frameAutosaveName(const QWidget *window);
// Sets the name; refused (false) when another top-level window has it.
// An empty name is always accepted and clears it.
bool setFrameAutosaveName(QWidget *window, const QString &name);

// Gives the window the name "root.n" with the next free number of root;
// answers whether the name was accepted.
bool setFrameAutosaveNameRoot(QWidget *window, const QString &root);
// Frees the number of the window's "root.n" name and clears the name.
void unsetFrameAutosave(QWidget *window);
