#include "AlertBox.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

AlertBox::AlertBox(const QString &title, const QString &reason, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(title);
    auto *grid = new QGridLayout(this);
    auto *sign = new QLabel(this);
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    sign->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(side, side));
    sign->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    grid->addWidget(sign, 0, 0, 2, 1);

    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    grid->addWidget(m_title, 0, 1);

    // A text view rather than a label: a label breaks only between words,
    // so a long path would be cut at the window's edge.
    m_reason = new QTextEdit(this);
    m_reason->setReadOnly(true);
    m_reason->setPlainText(reason);
    m_reason->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_reason->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_reason->setLineWrapMode(QTextEdit::WidgetWidth);
    m_reason->setFrameShape(QFrame::NoFrame);
    m_reason->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_reason->viewport()->setAutoFillBackground(false);
    m_reason->setAccessibleName(tr("Reason"));
    m_reason->document()->setDocumentMargin(0);
    grid->addWidget(m_reason, 1, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    grid->addWidget(buttons, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    // The box is as large as what it shows, no larger.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Ok)->setFocus();

    fitReason();
}

void AlertBox::fitReason()
{
    // Measured on a document of its own: the view lays its document out at
    // the view's width of the moment, which is not yet the one chosen here.
    QTextDocument measure;
    measure.setDefaultFont(m_reason->font());
    measure.setDocumentMargin(m_reason->document()->documentMargin());
    QTextOption wrapping = measure.defaultTextOption();
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    measure.setDefaultTextOption(wrapping);
    measure.setPlainText(m_reason->toPlainText());
    QTextDocument *document = &measure;
    const QFontMetrics metrics(m_reason->font());
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int widest = std::min(metrics.averageCharWidth() * kLineLength, area.width() * 4 / 5);
    document->setTextWidth(-1);
    const int wanted = int(std::ceil(document->idealWidth())) + 2;
    const int width =
        std::clamp(std::max(wanted, m_title->sizeHint().width()), kMinimumWidth, std::max(widest, kMinimumWidth));
    document->setTextWidth(width);
    const int tallest = int(area.height() * kMostOfScreen);
    int height = int(std::ceil(document->size().height())) + 2;
    if (height > tallest) {
        // The scroll bar takes its width from the text.
        height = tallest;
        m_reason->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    } else {
        m_reason->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    m_reason->setFixedSize(width, height);
}
