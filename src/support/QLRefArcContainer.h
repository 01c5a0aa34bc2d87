#pragma once
// A list of 32-bit references (object identifiers) that archives as a list
// of their decimal texts.

#include <QDataStream>
#include <QStringList>

#include <cstdint>
#include <vector>

class QLRefArcContainer {
public:
    // A new, empty container.
    static QLRefArcContainer container() { return QLRefArcContainer(); }

    void addObject(int32_t reference) { m_references.push_back(reference); }
    void addObjectsFromArray(const std::vector<int32_t> &references);
    const std::vector<int32_t> &allObjects() const { return m_references; }

    // The archive form: one "%d" text per reference.
    QStringList archivedTexts() const;
    // Each text's integer value (its leading integer, 0 when it has none,
    // limited to the 32-bit range).
    static QLRefArcContainer fromArchivedTexts(const QStringList &texts);

    void encodeWithCoder(QDataStream &stream) const { stream << archivedTexts(); }
    static QLRefArcContainer initWithCoder(QDataStream &stream);

private:
    std::vector<int32_t> m_references;
};
