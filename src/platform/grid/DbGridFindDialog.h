#pragma once
// The grid's text-search dialog: a text, where to look (one column or all of them) and
// "Найти далее", which moves the grid to the next cell holding the text, ignoring letter case
// and going on from the top after the last row.
#include <QDialog>

class DbGrid;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class DbGridFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit DbGridFindDialog(DbGrid* grid);

    QLineEdit* edtText = nullptr;
    QComboBox* cmbWhere = nullptr;    // "Во всех полях", then the columns as the titles read
    QPushButton* btnFindNext = nullptr;
    QPushButton* btnClose = nullptr;
    QLabel* lblResult = nullptr;

    void btnFindNextClick();

private:
    DbGrid* m_grid;
};
