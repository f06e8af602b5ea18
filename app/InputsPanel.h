#pragma once

#include <QFrame>

class QCheckBox;
class QLineEdit;
class TSimpleLabel;

// The texts and options of a run: Find Text, Replace Text and the three option boxes, in their
// tab order, on a raised panel.
class TInputsPanel : public QFrame {
    Q_OBJECT
public:
    explicit TInputsPanel(QWidget* parent);

    TSimpleLabel* findLabel;
    QLineEdit* FindEdit;
    TSimpleLabel* replaceLabel;
    QLineEdit* ReplaceEdit;
    QCheckBox* WholeCheckBox;
    QCheckBox* CaseCheckBox;
    QCheckBox* BackUpCheckBox;
    QCheckBox* RegexCheckBox;
};
