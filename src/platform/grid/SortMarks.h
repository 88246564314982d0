#pragma once
// The sort marks of a grid's titles and the rules of clicking them. A plain click makes the
// column the only marked one (a further plain click on it flips its direction) and the order
// applies at once. A click with Ctrl held adds the column, a second one flips it, a third
// removes its mark; such changes apply when Ctrl is released.
#include "platform/grid/GridColumn.h"

#include <QList>

class SortMarks {
public:
    enum class Apply { Now, OnCtrlRelease, Nothing };

    // firstAscending: the direction of the column's first mark.
    Apply click(const QString& field, bool firstAscending, bool ctrl);

    const QList<SortMark>& marks() const { return m_marks; }
    int indexOf(const QString& field) const;   // place in the order, -1 when unmarked
    void clear() { m_marks.clear(); m_first.clear(); }

private:
    QList<SortMark> m_marks;
    QList<bool> m_first;    // each mark's first direction (ascending)
};
