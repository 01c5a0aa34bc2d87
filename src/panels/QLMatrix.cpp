/*
 * Gives a grid of ordinary widgets a string value per cell and a selection found by tag. The
 * selection is not stored: it is read from and written to the checked state of the button cells,
 * while the tags sit in a second table of the same shape. Positions outside the grid read as null,
 * -1 or an empty string and are ignored on writing.
 */
#include "QLMatrix.h"

#include "ControlValue.h"

#include <QAbstractButton>

QLWidgetMatrix::QLWidgetMatrix(std::vector<std::vector<QWidget *>> cells) : m_cells(std::move(cells))
{
    const size_t columns = m_cells.empty() ? 0 : m_cells[0].size();
    for (size_t row = 0; row < m_cells.size(); ++row) {
        // Shorter rows are padded with null and longer ones cut, so both tables take the same
        // indexes.
        m_cells[row].resize(columns, nullptr);
        std::vector<int> tags(columns);
        // With 3 columns, row 1, column 2 gets 1 * 3 + 2 = 5.
        for (size_t column = 0; column < columns; ++column)
            tags[column] = int(row * columns + column);
        m_tags.push_back(std::move(tags));
    }
}

QWidget *QLWidgetMatrix::cellAt(int row, int column) const
{
    if (row < 0 || row >= numberOfRows() || column < 0 || column >= numberOfColumns())
        return nullptr;
    return m_cells[size_t(row)][size_t(column)];
}

int QLWidgetMatrix::tagAt(int row, int column) const
{
    if (row < 0 || row >= numberOfRows() || column < 0 || column >= numberOfColumns())
        return -1;
    return m_tags[size_t(row)][size_t(column)];
}

void QLWidgetMatrix::setTag(int row, int column, int tag)
{
    if (row >= 0 && row < numberOfRows() && column >= 0 && column < numberOfColumns())
        m_tags[size_t(row)][size_t(column)] = tag;
}

QString QLWidgetMatrix::cellStringValue(int row, int column) const
{
    QWidget *cell = cellAt(row, column);
    return cell ? controlStringValue(cell) : QString();
}

void QLWidgetMatrix::setCellStringValue(int row, int column, const QString &value)
{
    if (QWidget *cell = cellAt(row, column))
        setControlStringValue(cell, value);
}

int QLWidgetMatrix::selectedTag() const
{
    // If several buttons are on, the first in row order wins.
    for (int row = 0; row < numberOfRows(); ++row)
        for (int column = 0; column < numberOfColumns(); ++column)
            if (auto *button = qobject_cast<QAbstractButton *>(cellAt(row, column)); button && button->isChecked())
                return tagAt(row, column);
    return -1;
}

bool QLWidgetMatrix::selectCellWithTag(int tag)
{
    // A cell with the right tag that is no button is passed over. Without a match the method
    // returns before any button has changed.
    QAbstractButton *chosen = nullptr;
    for (int row = 0; row < numberOfRows() && !chosen; ++row)
        for (int column = 0; column < numberOfColumns() && !chosen; ++column)
            if (tagAt(row, column) == tag)
                chosen = qobject_cast<QAbstractButton *>(cellAt(row, column));
    if (!chosen)
        return false;
    for (int row = 0; row < numberOfRows(); ++row)
        for (int column = 0; column < numberOfColumns(); ++column)
            if (auto *button = qobject_cast<QAbstractButton *>(cellAt(row, column)); button && button != chosen)
                button->setChecked(false);
    chosen->setChecked(true);
    return true;
}
