#include "InputsPanel.h"

#include "SimpleLabel.h"
#include "WindowFonts.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

// A line copied whole comes with its line break, which the field shows as a blank: a find text
// holding it would never be found, and a replace text would split every line it goes into. So
// pasted text keeps its first line only, as a single-line field on Windows does.
void keepFirstLine(QLineEdit* edit, const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("[\\r\\n]"));
    const qsizetype at = text.indexOf(lineBreak);
    if (at < 0)
        return;
    // The break came with the pasted text, which ends at the cursor; what follows is the field's.
    const QString rest = text.mid(std::max<qsizetype>(edit->cursorPosition(), at));
    edit->setText(text.left(at) + QString(rest).remove(lineBreak));
    edit->setCursorPosition(int(at));
}

}

TInputsPanel::TInputsPanel(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("inputsPanel"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    using WindowFonts::length;

    findLabel = new TSimpleLabel(tr("Find Text"), this);
    replaceLabel = new TSimpleLabel(tr("Replace Text"), this);
    for (TSimpleLabel* label : {findLabel, replaceLabel})
        label->setFont(WindowFonts::sans(13, true));

    FindEdit = new QLineEdit(this);
    ReplaceEdit = new QLineEdit(this);
    for (QLineEdit* edit : {FindEdit, ReplaceEdit}) {
        edit->setMaxLength(std::numeric_limits<int>::max());
        edit->setMinimumWidth(length(255));
        // As drawn, unless the style needs more room for the font.
        edit->setFixedHeight(std::max(length(22), edit->sizeHint().height()));
    }
    // The edits are named by the labels above them, for the keyboard and screen readers alike.
    findLabel->setBuddy(FindEdit);
    replaceLabel->setBuddy(ReplaceEdit);
    FindEdit->setAccessibleName(tr("Find Text"));
    ReplaceEdit->setAccessibleName(tr("Replace Text"));
    for (QLineEdit* edit : {FindEdit, ReplaceEdit})
        connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) { keepFirstLine(edit, text); });

    WholeCheckBox = new QCheckBox(tr("Match whole words only"), this);
    CaseCheckBox = new QCheckBox(tr("Match case"), this);
    BackUpCheckBox = new QCheckBox(tr("Backup files to *.BAK"), this);
    RegexCheckBox = new QCheckBox(tr("Re&gular expression"), this);
    RegexCheckBox->setToolTip(tr("Find Text is a regular expression; Replace Text may use $1 to $9, ${name} and $$"));
    for (QCheckBox* box : {WholeCheckBox, CaseCheckBox, BackUpCheckBox, RegexCheckBox}) {
        box->setFont(WindowFonts::sans(11, true));
        box->setStyleSheet(QStringLiteral("QCheckBox { spacing: %1px; }").arg(length(4)));
    }

    // The drawing's gaps, grown with the font; the controls take the heights their fonts need.
    auto* layout = new QVBoxLayout(this);
    // Gaps measured from the panel's outer edge, as drawn, not from inside its raised frame.
    const int edge = frameWidth();
    layout->setContentsMargins(length(6) - edge, length(4) - edge, length(8) - edge, length(4) - edge);
    layout->setSpacing(0);
    layout->addWidget(findLabel);
    layout->addSpacing(length(1));
    layout->addWidget(FindEdit);
    layout->addSpacing(length(6));
    layout->addWidget(replaceLabel);
    layout->addSpacing(length(1));
    layout->addWidget(ReplaceEdit);
    layout->addSpacing(length(4));
    for (QCheckBox* box : {WholeCheckBox, CaseCheckBox, BackUpCheckBox, RegexCheckBox}) {
        // As wide as its text: a check box reacts to clicks on its text and mark only.
        layout->addWidget(box, 0, Qt::AlignLeft);
        layout->addSpacing(length(4));
    }
    layout->addStretch(1);

    setTabOrder(FindEdit, ReplaceEdit);
    setTabOrder(ReplaceEdit, WholeCheckBox);
    setTabOrder(WholeCheckBox, CaseCheckBox);
    setTabOrder(CaseCheckBox, BackUpCheckBox);
    setTabOrder(BackUpCheckBox, RegexCheckBox);
}
