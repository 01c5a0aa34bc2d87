#pragma once
// A matrix of cells as the defaults functions see it: rows x columns of
// cells with a string value each, and a selected cell known by its tag.

#include <QString>

#include <vector>

class QWidget;

class QLMatrix {
public:
    virtual ~QLMatrix() = default;

    virtual int numberOfRows() const = 0;
    virtual int numberOfColumns() const = 0;
    virtual QString cellStringValue(int row, int column) const = 0;
    virtual void setCellStringValue(int row, int column, const QString &value) = 0;
    // The tag of the selected cell, -1 when none is selected.
    virtual int selectedTag() const = 0;
    // Selects the cell with the tag; false when no cell has it.
    virtual bool selectCellWithTag(int tag) = 0;
};

// A matrix over widgets laid out by the caller, row by row. A cell's value
// is its control value (ControlValue.h); a cell is selected when it is a
// button that is on. Tags start as row x columns + column.
class QLWidgetMatrix : public QLMatrix {
public:
    // Every row must have as many widgets as the first; a null widget is an
    // empty cell (string value "", never selected).
    explicit QLWidgetMatrix(std::vector<std::vector<QWidget *>> cells);

    int numberOfRows() const override { return int(m_cells.size()); }
    int numberOfColumns() const override { return m_cells.empty() ? 0 : int(m_cells[0].size()); }
    QString cellStringValue(int row, int column) const override;
    void setCellStringValue(int row, int column, const QString &value) override;
    int selectedTag() const override;
    // Turns the tagged button on and every other button cell off.
    bool selectCellWithTag(int tag) override;

    QWidget *cellAt(int row, int column) const;
    int tagAt(int row, int column) const;
    void setTag(int row, int column, int tag);

private:
    std::vector<std::vector<QWidget *>> m_cells;
    std::vector<std::vector<int>> m_tags;
};
