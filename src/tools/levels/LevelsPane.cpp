/*
 * Joins the level marks' view, five text fields and the engine, which holds the values that both
 * show. A drag comes in through the view's delegate call and a typed text through a field's
 * signal; each is stored in the engine before the engine is told to act on it. Changes come back
 * through the engine's signals, which copy its texts, marks or histogram into the widgets.
 */
#include "LevelsPane.h"

#include "LevelsModule.h"
#include "LevelsView.h"
#include "ToolDescription.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

LevelsPane::LevelsPane(LevelsModule &engine, QWidget *parent) : QWidget(parent), m_engine(engine)
{
    const ToolDescription &tool = LevelsModule::toolDescription();
    setWindowTitle(tool.shownTitle());
    auto *layout = new QVBoxLayout(this);
    m_view = new LevelsView(this);
    m_view->setAccessibleName(tr("Histogram and level marks"));
    m_view->setAccessibleDescription(tr("Drag a mark to move its level; the fields below show the marks"));
    // A little wider than the design area, so the end marks show whole.
    m_view->setFixedSize(LevelsView::kDesignWidth + 10, LevelsView::kDesignHeight);
    m_view->setDelegate(this);
    layout->addWidget(m_view, 0, Qt::AlignHCenter);
    auto *row = new QHBoxLayout;
    for (int i = 0; i < LevelsModule::kMarkCount; ++i) {
        auto *field = new QLineEdit(this);
        // The marks' names, as the tool's description gives them: no
        // label shows them, so they are the fields' tips and names.
        const QString name = tool.fields[size_t(i)].shownLabel();
        field->setToolTip(name);
        field->setAccessibleName(name);
        field->setMaximumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("-000.00")) + 16);
        row->addWidget(field);
        m_fields.push_back(field);
        // textEdited reports only the user's typing, so the setText calls in showEngineFields
        // don't come back here as typed values.
        connect(field, &QLineEdit::textEdited, this, [this, i](const QString &text) { textDidChange(i, text); });
    }
    layout->addLayout(row);
    layout->addStretch(1);

    // The signals connected below tell only of later changes, so the present state is copied once
    // here.
    showEngineFields();
    showEngineMarks();
    showEngineHistogram();
    connect(&m_engine, &Module::fieldsReset, this, &LevelsPane::showEngineFields);
    connect(&m_engine, &LevelsModule::marksChanged, this, &LevelsPane::showEngineMarks);
    connect(&m_engine, &LevelsModule::histogramChanged, this, &LevelsPane::showEngineHistogram);
}

QLineEdit *LevelsPane::field(int index) const
{
    return index >= 0 && index < int(m_fields.size()) ? m_fields[size_t(index)] : nullptr;
}

void LevelsPane::levelValuesUpdated(QObject *sender)
{
    // All five are copied because one drag can move several: with mark 4 at 1, taking mark 0 from
    // 0 to 0.2 moves mark 2 from 0.5 to 0.6.
    for (int i = 0; i < LevelsModule::kMarkCount; ++i)
        m_engine.setMarkPoint(i, m_view->markPoint(i));
    m_engine.levelValuesUpdated(sender);
}

void LevelsPane::textDidChange(int index, const QString &text)
{
    // The text goes in first, as the engine's textDidChange reads every mark from its field.
    m_engine.setFieldText(index, text);
    // The view repaints once after all five marks moved.
    setUpdatesEnabled(false);
    m_engine.textDidChange(this);
    setUpdatesEnabled(true);
    update();
}

void LevelsPane::showEngineFields()
{
    for (int i = 0; i < int(m_fields.size()); ++i)
        m_fields[size_t(i)]->setText(m_engine.fieldText(i));
}

void LevelsPane::showEngineMarks()
{
    for (int i = 0; i < LevelsModule::kMarkCount; ++i)
        m_view->setMarkPoint(i, m_engine.markPoint(i));
}

void LevelsPane::showEngineHistogram() { m_view->setHistogram(m_engine.histogram().data()); }
