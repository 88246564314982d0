#pragma once
// The recipients book: the consignees of shipments, edited in place, searched by name.
#include "books/BookForm.h"

class QFrame;
class QLabel;
class QLineEdit;

// The ID of the row that was current when the book was last closed (-1: never opened).
extern int LastRecipientId;

class TwndRecipientForm : public TBookForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TwndRecipientForm(QWidget* parent = nullptr);
    ~TwndRecipientForm() override;

    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* edtName = nullptr;

    void FormCreate();
    void FormShow();
    void FormDestroy();
    void ApplyNameFilter();
    void edtNameChange();

    // The filter condition for a search text (empty for an empty text).
    static QString NameCondition(const QString& text);

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool m_shown = false;
};
