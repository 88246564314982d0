#pragma once
// The whiteness norm of a flour grade, kept in BL_GRADE_LIMITS beside the grades: a lower and
// an upper limit, either of which may be absent.
#include <QString>
#include <QVariant>
#include <optional>

namespace fb { class FbConnection; class FbDataset; }

struct GradeLimits {
    std::optional<double> lower, upper;
    bool any() const { return lower || upper; }
};

// The norm of one grade (none when it has no row). Reads in a read-only transaction of its
// own; throws fb::FbError.
GradeLimits ReadGradeLimits(fb::FbConnection& db, int gradeId);

// What is wrong with a pair of limits as the grades book holds them (empty values are absent
// limits), or an empty text when they can be stored.
QString GradeLimitsError(const QVariant& lower, const QVariant& upper);

// The warning under a reading outside the grade's norm: "Ниже нормы для «Высший сорт» (от 54,0)"
// or "Выше нормы для «...» (до 56,0)"; empty when the reading is within (a limit counts as
// within) or the grade has no such limit.
QString GradeNormWarning(double belizna, const QString& gradeName, const GradeLimits& limits);

// The lines of the grades book's select and its statements: ID and NAME of BL_MUKA_SORT with
// BELIZNA_MIN and BELIZNA_MAX of the grade's norm; an edited norm is written with the grade,
// and a norm with neither limit leaves no row.
void SetUpGradesWithLimits(fb::FbDataset& ds);
