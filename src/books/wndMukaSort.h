#pragma once
// The flour-grade book, edited in place.
#include "books/BookForm.h"

// The ID of the row that was current when the book was last closed (-1: never opened).
extern int LastMukaSortId;

class TwndMukaSortForm : public TBookForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TwndMukaSortForm(QWidget* parent = nullptr);
    ~TwndMukaSortForm() override;

    void FormCreate();
    void FormDestroy();
};
