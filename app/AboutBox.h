#pragma once

#include <QDialog>

class QLabel;

// "About Orvane": the application's icon, its name, version and what it is for.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QLabel* AppName;
    QLabel* Version;
    QLabel* Description;
};
