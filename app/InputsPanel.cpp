#include "InputsPanel.h"

#include "SimpleLabel.h"
#include "WindowFonts.h"

#include <QCheckBox>
#include <QLineEdit>

#include <limits>

TInputsPanel::TInputsPanel(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("inputsPanel"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);

    findLabel = new TSimpleLabel(tr("Find Text"), this);
    replaceLabel = new TSimpleLabel(tr("Replace Text"), this);
    for (TSimpleLabel* label : {findLabel, replaceLabel}) {
        label->setFont(WindowFonts::sans(13, true));
        label->resize(label->sizeHint());
    }
    findLabel->move(6, 4);
    replaceLabel->move(6, 49);

    FindEdit = new QLineEdit(this);
    FindEdit->setGeometry(6, 21, 255, 22);
    ReplaceEdit = new QLineEdit(this);
    ReplaceEdit->setGeometry(6, 67, 255, 22);
    for (QLineEdit* edit : {FindEdit, ReplaceEdit})
        edit->setMaxLength(std::numeric_limits<int>::max());
    // The edits are named by the labels above them, for the keyboard and screen readers alike.
    findLabel->setBuddy(FindEdit);
    replaceLabel->setBuddy(ReplaceEdit);
    FindEdit->setAccessibleName(tr("Find Text"));
    ReplaceEdit->setAccessibleName(tr("Replace Text"));

    WholeCheckBox = new QCheckBox(tr("Match whole words only"), this);
    CaseCheckBox = new QCheckBox(tr("Match case"), this);
    BackUpCheckBox = new QCheckBox(tr("Backup files to *.BAK"), this);
    const int tops[] = {94, 116, 137};
    int i = 0;
    for (QCheckBox* box : {WholeCheckBox, CaseCheckBox, BackUpCheckBox}) {
        box->setFont(WindowFonts::sans(11, true));
        box->setStyleSheet(QStringLiteral("QCheckBox { spacing: 4px; }"));
        box->adjustSize();
        box->move(5, tops[i++]);
    }
    setTabOrder(FindEdit, ReplaceEdit);
    setTabOrder(ReplaceEdit, WholeCheckBox);
    setTabOrder(WholeCheckBox, CaseCheckBox);
    setTabOrder(CaseCheckBox, BackUpCheckBox);
}
