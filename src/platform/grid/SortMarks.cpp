/*
 * Keeps the marks in order with a parallel list of each mark's first direction, which click uses
 * to tell a second Ctrl click, which flips, from a third, which removes.
 */
#include "platform/grid/SortMarks.h"

int SortMarks::indexOf(const QString& field) const
{
    for (int i = 0; i < m_marks.size(); ++i) {
        if (m_marks[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

SortMarks::Apply SortMarks::click(const QString& field, bool firstAscending, bool ctrl)
{
    const int i = indexOf(field);
    if (!ctrl) {
        SortMark mark{field, firstAscending};
        // A plain click on a marked column flips it, even when other columns were marked too.
        if (i >= 0)
            mark.ascending = !m_marks[i].ascending;
        m_marks = {mark};
        m_first = {firstAscending};
        return Apply::Now;
    }
    if (i < 0) {
        m_marks.append(SortMark{field, firstAscending});
        m_first.append(firstAscending);
    } else if (m_marks[i].ascending == m_first[i]) {
        m_marks[i].ascending = !m_marks[i].ascending;
    } else {
        m_marks.removeAt(i);
        m_first.removeAt(i);
    }
    return Apply::OnCtrlRelease;
}
