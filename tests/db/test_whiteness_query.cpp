// The grades' whiteness norms through the grades book's dataset, and the readings the control
// chart reads, on a real database.
#include "support/db/DbFixture.h"
#include "db/GradeLimits.h"
#include "db/WhitenessQuery.h"
#include "platform/fb/FbError.h"

#include <functional>

namespace {

class GradeNorms : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        connect();
        db->exec("INSERT INTO BL_MUKA_SORT (NAME) VALUES ('Высший сорт')"); // 11
        db->exec("INSERT INTO BL_MUKA_SORT (NAME) VALUES ('Первый сорт')"); // 12
        db->exec("INSERT INTO BL_GRADE_LIMITS (MUKA_SORT_ID, BELIZNA_MIN) VALUES (12, 36)");
        // The grades book is opened with each grade's norm beside its name.
        tdm->dsMuka.open();
    }
    // Returns every norm row ordered by grade.
    QVector<QVariantList> norms() { return db->rows("SELECT * FROM BL_GRADE_LIMITS ORDER BY 1"); }
};

} // namespace

// The book shows each grade's norm beside its name; editing a norm writes it with the grade,
// clearing both limits leaves no row, and a new grade's norm goes in with it.
TEST_F(GradeNorms, EditedInTheGradesBook)
{
    fb::FbDataset& ds = tdm->dsMuka;
    ASSERT_TRUE(ds.locate("ID", 12));
    EXPECT_EQ(ds.value("BELIZNA_MIN").toDouble(), 36.0);
    EXPECT_TRUE(ds.value("BELIZNA_MAX").isNull());

    ASSERT_TRUE(ds.locate("ID", 11));
    ds.edit();
    ds.setValue("NAME", QStringLiteral("Высший"));
    ds.setValue("BELIZNA_MIN", 54);
    // A comma decimal separator is accepted and stored as 60.5.
    ds.setValue("BELIZNA_MAX", "60,5");
    // One post writes the name into BL_MUKA_SORT and the limits into BL_GRADE_LIMITS.
    ds.post();
    EXPECT_EQ(norms(), QVector<QVariantList>({{11, 54.0, 60.5}, {12, 36.0, QVariant()}}));
    EXPECT_EQ(db->scalar("SELECT NAME FROM BL_MUKA_SORT WHERE ID = 11").toString(), QStringLiteral("Высший"));
    const GradeLimits read = ReadGradeLimits(tdm->db, 11);
    EXPECT_EQ(read.lower, 54.0);
    EXPECT_EQ(read.upper, 60.5);
    // A grade with no norm row reads back with neither limit set.
    EXPECT_FALSE(ReadGradeLimits(tdm->db, 99).any());

    ASSERT_TRUE(ds.locate("ID", 12));
    ds.edit();
    // Clearing grade 12's only limit removes its norm row rather than keeping one with two nulls.
    ds.setValue("BELIZNA_MIN", QVariant());
    ds.post();
    EXPECT_EQ(norms(), QVector<QVariantList>({{11, 54.0, 60.5}}));

    // A new grade with only an upper limit; its key exists only after the post, so it is read back
    // from the dataset.
    ds.append();
    ds.setValue("NAME", QStringLiteral("Второй сорт"));
    ds.setValue("BELIZNA_MAX", 30);
    ds.post();
    const int id = ds.value("ID").toInt();
    EXPECT_EQ(db->rows(QStringLiteral("SELECT BELIZNA_MIN, BELIZNA_MAX FROM BL_GRADE_LIMITS WHERE MUKA_SORT_ID = %1")
                           .arg(id)),
              QVector<QVariantList>({{QVariant(), 30.0}}));

    // Grade 11's norm is the only one left.
    ds.remove(); // the grade goes, and its norm with it
    EXPECT_EQ(count("BL_GRADE_LIMITS"), 1);
}

// A lower limit above the upper one (or a value the column cannot hold) is refused with the
// operator's text before anything is written; the row keeps what was typed.
TEST_F(GradeNorms, LowerAboveUpperIsRefused)
{
    struct Case {
        QVariant lower, upper;
        const char* says; // empty: accepted
    };
    // Refused cases come first: reversed limits, including 54.25 over 54.2 shown with two
    // decimals, and values outside 0 to 999.99; then equal limits and an upper limit alone are
    // accepted.
    const Case cases[] = {
        {56, 54, "Белизна «от» (56,0) больше, чем «до» (54,0)"},
        {54.25, 54.2, "Белизна «от» (54,25) больше, чем «до» (54,2)"},
        {-1, QVariant(), "Белизна должна быть от 0 до 999,99"},
        {QVariant(), 1000, "Белизна должна быть от 0 до 999,99"},
        {54, 54, ""},
        {QVariant(), 54, ""},
    };
    fb::FbDataset& ds = tdm->dsMuka;
    ASSERT_TRUE(ds.locate("ID", 11));
    // Every case also changes the name, to show that a refused post writes neither the name nor
    // the norm.
    for (const Case& c : cases) {
        ds.edit();
        ds.setValue("NAME", QStringLiteral("Изменён"));
        ds.setValue("BELIZNA_MIN", c.lower);
        ds.setValue("BELIZNA_MAX", c.upper);
        const QString says = QString::fromUtf8(c.says);
        if (says.isEmpty()) {
            // Accepted cases are committed; the last leaves grade 11 with only an upper limit of
            // 54.
            EXPECT_NO_THROW(ds.post()) << c.lower.toString().toStdString();
            continue;
        }
        try {
            ds.post();
            // Reached only if a refused case was posted without throwing.
            ADD_FAILURE() << "accepted " << c.lower.toString().toStdString();
        } catch (const fb::FbError& e) {
            EXPECT_EQ(e.message(), says);
        }
        // After the refusal the dataset stays in edit with the typed name; the database still
        // holds the original name because no accepted case has run yet.
        EXPECT_EQ(ds.state(), fb::FbDataset::State::Edit);
        EXPECT_EQ(ds.value("NAME").toString(), QStringLiteral("Изменён"));
        EXPECT_EQ(db->scalar("SELECT NAME FROM BL_MUKA_SORT WHERE ID = 11").toString(), QStringLiteral("Высший сорт"));
        EXPECT_EQ(count("BL_GRADE_LIMITS WHERE MUKA_SORT_ID = 11"), 0);
        // Discards the edit before the next case starts.
        ds.cancel();
    }
    EXPECT_EQ(norms(), QVector<QVariantList>({{11, QVariant(), 54.0}, {12, 36.0, QVariant()}}));
}

TEST(GradeNormWarning, NamesTheLimitTheReadingMisses)
{
    const QString grade = QStringLiteral("Высший сорт");
    const GradeLimits both{54.0, 56.5};
    struct Case {
        double belizna;
        GradeLimits limits;
        const char* says;
    };
    // Both limits are inclusive; a missing limit never warns on its side; no limits at all never
    // warn; 54.25 is shown with its second decimal, not rounded to one.
    const Case cases[] = {
        {53.99, both, "Ниже нормы для «Высший сорт» (от 54,0)"},
        {54.0, both, ""},
        {56.5, both, ""},
        {56.51, both, "Выше нормы для «Высший сорт» (до 56,5)"},
        {10, GradeLimits{std::nullopt, 56.5}, ""},
        {99, GradeLimits{54.0, std::nullopt}, ""},
        {99, GradeLimits{}, ""},
        {54.2, GradeLimits{54.25, std::nullopt}, "Ниже нормы для «Высший сорт» (от 54,25)"},   // not "54,3"
    };
    for (const Case& c : cases)
        EXPECT_EQ(GradeNormWarning(c.belizna, grade, c.limits), QString::fromUtf8(c.says)) << c.belizna;
}

namespace {

class Readings : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        connect();
        db->exec("INSERT INTO USERS (IDUSER, NAME) VALUES (14, 'Иванова')");
        db->exec("INSERT INTO BL_MUKA_SORT (ID, NAME) VALUES (11, 'Высший сорт')");
        db->exec("INSERT INTO BL_MUKA_SORT (ID, NAME) VALUES (12, 'Первый сорт')");
        // ID, sample time, kind, grade, silo, user, whiteness, comment, withdrawn
        const char* rows[] = {
            "101, '2024-03-02 10:00:00', 0, 11, 3, 14, 55.10, 'утро', NULL",
            "102, '2024-03-01 08:00:00', 1, 11, 4, 14, 54.80, NULL, NULL",          // earlier, listed first
            "103, '2024-03-02 10:00:00', 1, 11, 4, NULL, 55.30, NULL, NULL",        // same time: by key
            "104, '2024-03-03 09:00:00', 2, 11, 3, 14, 53.00, NULL, NULL",          // technological
            "105, '2024-03-03 11:00:00', 0, 12, 3, 14, 40.00, NULL, NULL",          // another grade
            "106, '2024-03-04 12:00:00', 0, 11, 3, 14, 56.00, NULL, '2024-03-04 13:00:00'", // withdrawn
            "107, '2024-03-04 12:30:00', 0, 11, 5, 14, NULL, 'нет показания', NULL",
            "108, '2024-03-05 00:00:00', 0, 11, NULL, 14, 55.00, 'в конце периода', NULL",
            "109, '2024-03-05 00:00:01', 0, 11, 3, 14, 55.50, NULL, NULL",          // after it
            "110, '2024-02-29 23:59:59', 0, 11, 3, 14, 55.60, NULL, NULL",          // before it
        };
        // Each row's values are spliced in before CURRENT_TIMESTAMP, which fills DT.
        for (const char* r : rows)
            db->exec(QStringLiteral("INSERT INTO BL_DATA (ID, DT_PROBE, PROBE_TYPE, MUKA_SORT_ID, SILOS_NUM, "
                                    "USER_ID, BELIZNA, COMMENTS, DT_DELETE, DT) VALUES (%1, CURRENT_TIMESTAMP)")
                         .arg(QString::fromUtf8(r)));
    }
    // The base filter spans 1 March 00:00 to 5 March 00:00 for grade 11, with no kind or silo
    // restriction.
    WhitenessFilter filter() const
    {
        WhitenessFilter f;
        f.from = QDateTime(QDate(2024, 3, 1), QTime(0, 0));
        f.to = QDateTime(QDate(2024, 3, 5), QTime(0, 0));
        f.gradeId = 11;
        return f;
    }
    QVector<int> ids(const WhitenessFilter& f)
    {
        QVector<int> out;
        for (const WhitenessReading& r : ReadWhitenessReadings(tdm->db, f))
            out << r.id;
        return out;
    }
};

} // namespace

TEST_F(Readings, FiltersNarrowTheReadingsInSampleTimeOrder)
{
    // Five rows match: 106 is withdrawn, 107 has no whiteness, 108 at exactly the upper bound is
    // included, 109 and 110 fall outside, 105 is another grade; 104, the technological one, is the
    // fourth.
    const QVector<WhitenessReading> all = ReadWhitenessReadings(tdm->db, filter());
    ASSERT_EQ(all.size(), 5);
    // 102 is the earliest sample, so it comes first even though its key is larger than 101's.
    EXPECT_EQ(all[0].id, 102);
    EXPECT_EQ(all[0].probeTime, QDateTime(QDate(2024, 3, 1), QTime(8, 0)));
    EXPECT_DOUBLE_EQ(all[0].belizna, 54.8);
    EXPECT_EQ(all[0].silo, 4);
    EXPECT_EQ(all[0].probeType, 1);
    EXPECT_EQ(all[0].userName, QStringLiteral("Иванова"));
    EXPECT_EQ(all[1].id, 101);
    EXPECT_EQ(all[1].comments, QStringLiteral("утро"));
    // 101 and 103 share a sample time, so the key decides their order.
    EXPECT_EQ(all[2].id, 103);
    EXPECT_TRUE(all[2].userName.isEmpty()); // no operator: the row is still there
    EXPECT_EQ(all[4].id, 108);
    // A null silo reads back as an empty optional.
    EXPECT_FALSE(all[4].silo.has_value());

    struct Case {
        const char* what;
        std::function<void(WhitenessFilter&)> change;
        QVector<int> ids;
    };
    // Kinds 0 and 1 drop only 104; silo 3 drops 108, whose silo is null; silo 4 holds only shift
    // averages, so control gives nothing; the single day keeps 101 and 103; grade 12 gives only
    // 105.
    const Case cases[] = {
        {"control and shift average", [](WhitenessFilter& f) { f.kinds = {0, 1}; }, {102, 101, 103, 108}},
        {"technological", [](WhitenessFilter& f) { f.kinds = {2}; }, {104}},
        {"silo 3", [](WhitenessFilter& f) { f.silo = 3; }, {101, 104}},
        {"silo 4, control", [](WhitenessFilter& f) { f.silo = 4; f.kinds = {0}; }, {}},
        {"one day", [](WhitenessFilter& f) { f.from = QDateTime(QDate(2024, 3, 2), QTime(0, 0));
                                             f.to = QDateTime(QDate(2024, 3, 2), QTime(23, 59, 59)); }, {101, 103}},
        {"other grade", [](WhitenessFilter& f) { f.gradeId = 12; }, {105}},
    };
    for (const Case& c : cases) {
        WhitenessFilter f = filter();
        c.change(f);
        EXPECT_EQ(ids(f), c.ids) << c.what;
    }

    // The distinct silos of the matching rows in ascending order; 108's null silo is not listed.
    EXPECT_EQ(ReadWhitenessSilos(tdm->db, filter()), QVector<int>({3, 4}));
    WhitenessFilter control = filter();
    control.kinds = {0};
    control.silo = 4; // not applied to the list of silos
    // With control only, the rows left are 101 (silo 3) and 108 (no silo); the silo filter would
    // otherwise have removed 101.
    EXPECT_EQ(ReadWhitenessSilos(tdm->db, control), QVector<int>({3}));
}
