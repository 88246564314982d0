// The recipients and flour-grade books over a real database: adding, editing, posting and
// deleting, the name search, privileges, remembered rows, and two workstations at once.
#include "support/books/BooksFixture.h"

#include "books/wndMukaSort.h"
#include "books/wndRecipient.h"

#include <QAction>
#include <QLineEdit>
#include <QLocale>
#include <QValidator>
#include <QTest>
#include <QToolBar>

namespace {

// The exact text expected when a row that other tables refer to is deleted.
const char* const kRefsMessage = "Удаление невозможно, так как на эту запись имеются ссылки из других таблиц!";

class Books : public BooksFixture {
protected:
    void SetUp() override
    {
        BooksFixture::SetUp();
        // The remembered rows are global; they are reset before each test so no test reopens a row
        // remembered by an earlier one.
        LastRecipientId = LastMukaSortId = -1;
        seed();
    }
    void seed()
    {
        // Five recipients, one of them with an apostrophe and one with "№", quoted through Sql;
        // then two grades, which the tests find as ids 11 and 12.
        for (const char* name : {"Хлебозавод №1", "O'Brien Ltd", "Alpha", "Alpine", "Beta"})
            db->exec(QStringLiteral("INSERT INTO BL_RECIPIENTS (NAME, ADDR) VALUES (%1, 'Город')").arg(Sql(QString::fromUtf8(name))));
        db->exec("INSERT INTO BL_MUKA_SORT (NAME) VALUES ('Высший сорт')");
        db->exec("INSERT INTO BL_MUKA_SORT (NAME) VALUES ('Первый сорт')");
    }
    // A measurement referring to the recipient and the grade.
    void refer(int recipient, int grade)
    {
        // A measurement that refers to a recipient and a grade, so deleting either of them fails
        // with the references message.
        db->exec(QStringLiteral("INSERT INTO BL_DATA (DT, PROBE_TYPE, MUKA_SORT_ID, RECIPIENT_ID, USER_ID, "
                                "BELIZNOMER_ID, BELIZNA, PERIOD, DT_PROBE) VALUES (CURRENT_TIMESTAMP, 3, %1, %2, 1, 11, 60, 1, CURRENT_TIMESTAMP)")
                     .arg(grade)
                     .arg(recipient));
    }
    int idOf(const QString& name) { return db->scalar("SELECT ID FROM BL_RECIPIENTS WHERE NAME = " + Sql(name)).toInt(); }
    // Types into the current cell of the grid through its in-place editor.
    static void typeInto(DbGrid* grid, int column, const QString& text)
    {
        // Moves to the column of the current row, opens the in-place editor, sets the text and
        // commits it, which puts the dataset in Edit unless it is already inserting.
        grid->setCurrentIndex(grid->model()->index(grid->currentIndex().row(), column));
        grid->edit(grid->currentIndex());
        auto* editor = qobject_cast<QLineEdit*>(grid->openEditor());
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        grid->commitEditor();
    }
};

} // namespace

TEST_F(Books, RecipientsOpenWithColumnsToolBarAndAllRowsByName)
{
    TwndRecipientForm w;
    w.show();
    ASSERT_TRUE(messages.empty()) << messages.texts().join('\n').toStdString();
    // The self-check's own seed row "внутренний" is a recipient too.
    EXPECT_EQ(columnTexts(w.grid, 0),
              (QStringList{"Alpha", "Alpine", "Beta", "O'Brien Ltd", "Хлебозавод №1", "внутренний"}));
    const QStringList titles = {"Название организации", "Адрес", "Доп. информация"};
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(w.grid->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
    QStringList bar;
    for (QAction* a : w.ToolBar1->actions())
        bar << (a->isSeparator() ? "|" : a->text());
    EXPECT_EQ(bar, (QStringList{"Добавить", "Удалить", "Применить", "|", "Обновить"}));
    EXPECT_FALSE(w.acPost->isEnabled());
    EXPECT_FALSE(w.grid->isReadOnly());
    EXPECT_TRUE(w.edtName->hasFocus() || QApplication::focusWidget() == nullptr || w.edtName == QApplication::focusWidget());
    // The columns share the width in proportion 200 : 100 : 200.
    w.resize(1000, 400);
    QApplication::processEvents();
    // At a width of 1000 the first column comes out about twice the second, within 0.1.
    EXPECT_NEAR(double(w.grid->columnWidth(0)) / w.grid->columnWidth(1), 2.0, 0.1);
}

TEST_F(Books, AddPostEditAndAnEmptyNameStoredAsNull)
{
    TwndRecipientForm w;
    w.show();
    w.acAdd->trigger();
    // Adding puts the dataset in Insert and enables Apply; the new row is the seventh one, after
    // the six existing rows, and its row header shows "*".
    EXPECT_EQ(dm->dsRecipient.state(), fb::FbDataset::State::Insert);
    EXPECT_TRUE(w.acPost->isEnabled());
    EXPECT_EQ(w.grid->model()->headerData(6, Qt::Vertical).toString(), "*");
    typeInto(w.grid, 0, "Мельница Север");
    typeInto(w.grid, 1, "ул. Мира, 1");
    w.acPost->trigger();
    EXPECT_FALSE(w.acPost->isEnabled());
    ASSERT_TRUE(messages.empty()) << messages.texts().join('\n').toStdString();
    const int id = idOf("Мельница Север");
    EXPECT_GT(id, 11);   // from the generator (the seed row took 11)
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT ADDR FROM BL_RECIPIENTS WHERE ID = %1").arg(id)).toString(), "ул. Мира, 1");
    // A field left untouched on a new row is stored as NULL.
    EXPECT_TRUE(db->scalar(QStringLiteral("SELECT DESCR FROM BL_RECIPIENTS WHERE ID = %1").arg(id)).isNull());

    // Edited in place: stored when posted.
    typeInto(w.grid, 2, "приёмка до 17:00");
    EXPECT_EQ(dm->dsRecipient.state(), fb::FbDataset::State::Edit);
    EXPECT_TRUE(w.acPost->isEnabled());
    w.acPost->trigger();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT DESCR FROM BL_RECIPIENTS WHERE ID = %1").arg(id)).toString(), "приёмка до 17:00");

    // A new row with the name left empty.
    w.acAdd->trigger();
    typeInto(w.grid, 1, "только адрес");
    w.acPost->trigger();
    // An empty name is stored as NULL rather than as an empty string.
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM BL_RECIPIENTS WHERE NAME IS NULL AND ADDR = 'только адрес'").toInt(), 1);
}

TEST_F(Books, EditorsRefuseTextLongerThanTheField)
{
    TwndRecipientForm w;
    w.show();
    // The name editor holds 30 characters, the address and information editors 250 each.
    const int limits[] = {30, 250, 250};
    for (int c = 0; c < 3; ++c) {
        w.grid->setCurrentIndex(w.grid->model()->index(0, c));
        w.grid->edit(w.grid->currentIndex());
        auto* editor = qobject_cast<QLineEdit*>(w.grid->openEditor());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->maxLength(), limits[c]);
        if (c == 0) {
            editor->clear();
            // Thirty-one letters are typed, and only 30 are kept.
            QTest::keyClicks(editor, QString(31, QLatin1Char('n')));
            EXPECT_EQ(editor->text().size(), 30);
            // Only what Windows-1251 holds: "€" is taken, "é" and an emoji are not.
            editor->clear();
            editor->insert(QStringLiteral("€"));
            editor->insert(QStringLiteral("é"));
            editor->insert(QStringLiteral("😀"));
            EXPECT_EQ(editor->text(), QStringLiteral("€"));
        }
        // The editor is closed, sent Escape, and its deferred deletion is carried out, so the next
        // column opens a fresh editor.
        w.grid->closePersistentEditor(w.grid->currentIndex());
        QTest::keyClick(editor, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(w.edtName->maxLength(), 30);
    // The search box refuses the same characters as the grid editors.
    w.edtName->insert(QStringLiteral("é"));
    EXPECT_EQ(w.edtName->text(), "");
}

TEST_F(Books, DeleteWithoutAQuestionAndTheReferencesMessage)
{
    refer(idOf("Beta"), 11);
    TwndRecipientForm w;
    ASSERT_TRUE(dm->dsRecipient.locate("NAME", "Alpine"));
    // Deletion asks nothing, and the grid drops from six rows to five.
    w.acDel->trigger();
    EXPECT_TRUE(messages.empty());   // no question
    EXPECT_EQ(idOf("Alpine"), 0);
    EXPECT_EQ(w.grid->model()->rowCount(), 5);

    ASSERT_TRUE(dm->dsRecipient.locate("NAME", "Beta"));
    w.acDel->trigger();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().kind, MessageKind::StdError);
    EXPECT_EQ(messages.last().text, QString::fromUtf8(kRefsMessage));
    EXPECT_NE(idOf("Beta"), 0);
    // After a refused deletion the cursor stays on the row that was to be deleted.
    EXPECT_EQ(dm->dsRecipient.value("NAME").toString(), "Beta");

    // The flour-grade book alike.
    TwndMukaSortForm m;
    // Grade 11 is referred to by the measurement and refuses deletion, while grade 12 goes,
    // leaving one grade.
    ASSERT_TRUE(dm->dsMuka.locate("ID", 11));
    m.acDel->trigger();
    EXPECT_EQ(messages.count(), 2);
    EXPECT_EQ(messages.last().text, QString::fromUtf8(kRefsMessage));
    ASSERT_TRUE(dm->dsMuka.locate("ID", 12));
    m.acDel->trigger();
    EXPECT_EQ(messages.count(), 2);
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM BL_MUKA_SORT").toInt(), 1);
}

TEST_F(Books, SearchNarrowsAtEachKeystrokeAndTakesQuotes)
{
    TwndRecipientForm w;
    w.show();
    struct { const char* typed; QStringList names; } steps[] = {
        {"A", {"Alpha", "Alpine", "Beta"}},   // CONTAINING: anywhere, any letter case
        {"l", {"Alpha", "Alpine"}},
        {"p", {"Alpha", "Alpine"}},
        {"i", {"Alpine"}},
        {"x", {}},
    };
    w.edtName->setFocus();
    for (const auto& s : steps) {
        QTest::keyClicks(w.edtName, s.typed);
        EXPECT_EQ(columnTexts(w.grid, 0), s.names) << s.typed;
    }
    w.edtName->clear();
    EXPECT_EQ(w.grid->model()->rowCount(), 6);
    // The quote is doubled by NameCondition, so the search runs without a syntax error, and the
    // lower-case "b" still finds "O'Brien Ltd".
    w.edtName->setText("'b");
    EXPECT_EQ(columnTexts(w.grid, 0), QStringList{"O'Brien Ltd"});
    w.edtName->setText("завод №");
    EXPECT_EQ(columnTexts(w.grid, 0), QStringList{"Хлебозавод №1"});
    EXPECT_TRUE(messages.empty()) << messages.texts().join('\n').toStdString();
    // The condition begins with " and " so it can be appended to the query; an empty text gives no
    // condition at all.
    EXPECT_EQ(TwndRecipientForm::NameCondition("O'B"), " and (Name containing 'O''B') ");
    EXPECT_EQ(TwndRecipientForm::NameCondition(""), "");

    // "Обновить" keeps the search and the row.
    w.edtName->setText("al");
    ASSERT_TRUE(dm->dsRecipient.locate("NAME", "Alpine"));
    // The row is added behind the window's back; only the refresh shows it, with the "al" filter
    // still applied.
    db->exec("INSERT INTO BL_RECIPIENTS (NAME) VALUES ('Aardvark Alley')");
    w.acRefresh->trigger();
    EXPECT_EQ(columnTexts(w.grid, 0), (QStringList{"Aardvark Alley", "Alpha", "Alpine"}));
    EXPECT_EQ(dm->dsRecipient.value("NAME").toString(), "Alpine");
}

TEST_F(Books, WithoutThePrivilegeOnlyRefreshAndAReadOnlyGrid)
{
    // With both privileges off, typing in the read-only grid opens no editor and the dataset stays
    // in Browse.
    SessionState.PrivRecipient = false;
    SessionState.PrivMukaSort = false;
    TwndRecipientForm w;
    w.show();
    QStringList visible;
    for (QAction* a : w.ToolBar1->actions())
        if (a->isVisible())
            visible << (a->isSeparator() ? "|" : a->text());
    EXPECT_EQ(visible, QStringList{"Обновить"});
    EXPECT_TRUE(w.grid->isReadOnly());
    w.grid->setFocus();
    w.grid->setCurrentIndex(w.grid->model()->index(0, 0));
    QTest::keyClicks(w.grid, "zz");
    EXPECT_EQ(dm->dsRecipient.state(), fb::FbDataset::State::Browse);
    EXPECT_EQ(w.grid->findChild<QLineEdit*>(), nullptr);

    TwndMukaSortForm m;
    EXPECT_FALSE(m.acAdd->isVisible());
    EXPECT_FALSE(m.acDel->isVisible());
    EXPECT_FALSE(m.acPost->isVisible());
    // ToolButton4 is hidden along with the editing actions.
    EXPECT_FALSE(m.ToolButton4->isVisible());
    EXPECT_TRUE(m.acRefresh->isVisible());
    EXPECT_TRUE(m.grid->isReadOnly());
}

TEST_F(Books, RememberedRowsAndADeletedRememberedRow)
{
    {
        TwndRecipientForm w;
        w.edtName->setText("Be");
        ASSERT_TRUE(dm->dsRecipient.locate("NAME", "Beta"));
    }
    // Closing the window remembers the current row's id and leaves the recipients transaction
    // inactive.
    EXPECT_EQ(LastRecipientId, idOf("Beta"));
    EXPECT_FALSE(dm->trrRecipient.active());
    {
        // The row is restored, but the search text is not, and the grid's current row follows the
        // dataset.
        TwndRecipientForm w;   // the search box starts empty: every recipient listed
        EXPECT_EQ(w.edtName->text(), "");
        EXPECT_EQ(w.grid->model()->rowCount(), 6);
        EXPECT_EQ(dm->dsRecipient.value("NAME").toString(), "Beta");
        EXPECT_EQ(w.grid->currentIndex().row(), dm->dsRecipient.currentRow());
    }
    // Once the remembered recipient is gone, the next window starts on the first row.
    db->exec(QStringLiteral("DELETE FROM BL_RECIPIENTS WHERE ID = %1").arg(LastRecipientId));
    {
        TwndRecipientForm w;
        EXPECT_EQ(dm->dsRecipient.currentRow(), 0);
    }
    {
        TwndMukaSortForm m;
        ASSERT_TRUE(dm->dsMuka.locate("ID", 12));
    }
    // The grade book remembers its row the same way.
    EXPECT_EQ(LastMukaSortId, 12);
    TwndMukaSortForm m;
    EXPECT_EQ(dm->dsMuka.value("ID").toInt(), 12);
}

TEST_F(Books, AFailedPostKeepsTheRowAndShowsTheServersMessage)
{
    TwndMukaSortForm m;
    m.show();
    ASSERT_TRUE(dm->dsMuka.locate("ID", 12));
    typeInto(m.grid, 0, "Второй сорт");
    // The row is deleted under the edit, so the post fails; the server's message is shown and the
    // dataset stays in Edit so the typed name is not lost until a refresh drops it.
    db->exec("DELETE FROM BL_MUKA_SORT WHERE ID = 12");   // another workstation
    m.acPost->trigger();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().kind, MessageKind::Error);
    EXPECT_FALSE(messages.last().text.isEmpty());
    EXPECT_EQ(dm->dsMuka.state(), fb::FbDataset::State::Edit);
    EXPECT_TRUE(m.acPost->isEnabled());
    m.acRefresh->trigger();   // the operator gives up and refreshes
    EXPECT_EQ(dm->dsMuka.state(), fb::FbDataset::State::Browse);
    // Only grade 11 remains after the refresh.
    EXPECT_EQ(m.grid->model()->rowCount(), 1);
}

TEST_F(Books, LeavingTheBookStoresAPendingChange)
{
    TwndMukaSortForm m;
    m.show();
    ASSERT_TRUE(dm->dsMuka.locate("ID", 12));
    typeInto(m.grid, 0, "Первый сорт (новый)");
    EXPECT_EQ(dm->dsMuka.state(), fb::FbDataset::State::Edit);
    // Hiding the window posts a pending edit and shows no message.
    m.hide();   // what the main window does before it destroys an embedded window
    EXPECT_EQ(dm->dsMuka.state(), fb::FbDataset::State::Browse);
    EXPECT_EQ(db->scalar("SELECT NAME FROM BL_MUKA_SORT WHERE ID = 12").toString(), "Первый сорт (новый)");
    EXPECT_TRUE(messages.empty());
}

TEST_F(Books, GradeNormEditedInPlaceAndALowerLimitAboveTheUpperRefused)
{
    TwndMukaSortForm m;
    m.show();
    EXPECT_EQ(m.grid->model()->headerData(1, Qt::Horizontal).toString(), "Белизна от");
    EXPECT_EQ(m.grid->model()->headerData(2, Qt::Horizontal).toString(), "до");
    ASSERT_TRUE(dm->dsMuka.locate("ID", 11));
    // The stored norm of grade 11 as "min|max", with "-" for a missing limit or a missing row.
    auto norm = [&] {
        const QVariant lo = db->scalar("SELECT BELIZNA_MIN FROM BL_GRADE_LIMITS WHERE MUKA_SORT_ID = 11");
        const QVariant hi = db->scalar("SELECT BELIZNA_MAX FROM BL_GRADE_LIMITS WHERE MUKA_SORT_ID = 11");
        return QStringLiteral("%1|%2").arg(lo.isNull() ? "-" : QString::number(lo.toDouble()),
                                           hi.isNull() ? "-" : QString::number(hi.toDouble()));
    };
    struct Case {
        const char* lower;
        const char* upper;
        const char* stored;     // what the table holds afterwards
        bool refused;
    };
    // The cases run in order on the same grade: the refused third one leaves the second one's
    // values, and the refresh discards what was typed and finds the grade again; with both limits
    // cleared, the limits row is deleted.
    const Case cases[] = {
        {"54,5", "66", "54.5|66", false},      // the decimal comma the operators type
        {"", "66.25", "-|66.25", false},       // a cleared limit is no limit
        {"70", "66", "-|66.25", true},         // lower above upper: nothing written
        {"", "", "-|-", false},                // neither limit: no row left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lower) + " / " + c.upper);
        messages.clear();
        typeInto(m.grid, 1, QString::fromUtf8(c.lower));
        typeInto(m.grid, 2, QString::fromUtf8(c.upper));
        m.acPost->trigger();
        if (c.refused) {
            ASSERT_EQ(messages.count(), 1);
            EXPECT_TRUE(messages.last().text.contains("больше, чем «до»")) << messages.last().text.toStdString();
            EXPECT_EQ(dm->dsMuka.state(), fb::FbDataset::State::Edit);   // the typed values stay to be fixed
            m.acRefresh->trigger();
            ASSERT_TRUE(dm->dsMuka.locate("ID", 11));
        } else {
            EXPECT_TRUE(messages.empty()) << messages.texts().join('\n').toStdString();
            EXPECT_EQ(dm->dsMuka.state(), fb::FbDataset::State::Browse);
        }
        EXPECT_EQ(norm().toStdString(), c.stored);
    }
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM BL_GRADE_LIMITS").toInt(), 0);
    EXPECT_EQ(db->scalar("SELECT NAME FROM BL_MUKA_SORT WHERE ID = 11").toString(), "Высший сорт");

    // The editor of a limit shows the stored value with the operator's separator, and an
    // empty cell opens empty.
    typeInto(m.grid, 1, "54,5");
    m.acPost->trigger();
    m.grid->setCurrentIndex(m.grid->model()->index(m.grid->currentIndex().row(), 1));
    m.grid->edit(m.grid->currentIndex());
    auto* editor = qobject_cast<QLineEdit*>(m.grid->openEditor());
    ASSERT_NE(editor, nullptr);
    // The stored value 54.5 is shown in the default locale, with its decimal separator.
    EXPECT_EQ(editor->text(), QLocale().toString(54.5));
    int pos = 0;
    QString bad = "5a";
    // The limit editor refuses letters.
    EXPECT_EQ(editor->validator()->validate(bad, pos), QValidator::Invalid);
}

// Two workstations on one database: each with its own data module and window.
class TwoWorkstations : public Books, public ::testing::WithParamInterface<TestDb::Access> {
protected:
    void SetUp() override
    {
        // The server variant needs VZ_TEST_SERVER; the embedded one always runs.
        if (GetParam() == TestDb::Server && TestDb::serverHost().isEmpty())
            GTEST_SKIP() << "VZ_TEST_SERVER is not set";
        // This replaces the fixture's SetUp, so the remembered rows are reset and the seed is
        // added here as well.
        start(GetParam());
        LastRecipientId = LastMukaSortId = -1;
        seed();
    }
};

TEST_P(TwoWorkstations, SeeEachOthersChangesAndADeletedRowFailsClearly)
{
    // The global dm is swapped while b is built, so b works through the second data module; it is
    // restored for a.
    std::unique_ptr<Tdm> other = connectTdm();
    Tdm* mine = dm;
    TwndRecipientForm a;                  // this workstation
    dm = other.get();
    TwndRecipientForm b;                  // the other one
    dm = mine;

    a.acAdd->trigger();
    typeInto(a.grid, 0, "Новый получатель");
    a.acPost->trigger();
    // b sees a's stored row only after a refresh.
    EXPECT_EQ(b.grid->model()->rowCount(), 6);
    b.acRefresh->trigger();
    EXPECT_EQ(b.grid->model()->rowCount(), 7);
    EXPECT_TRUE(columnTexts(b.grid, 0).contains("Новый получатель"));

    // b edits "Alpha" while a deletes it.
    ASSERT_TRUE(other->dsRecipient.locate("NAME", "Alpha"));
    typeInto(b.grid, 1, "новый адрес");
    ASSERT_TRUE(mine->dsRecipient.locate("NAME", "Alpha"));
    // a deletes "Alpha" while b is still editing it; b's post then fails with the message below
    // and stays in Edit until a refresh drops the row.
    a.acDel->trigger();
    ASSERT_TRUE(messages.empty());
    b.acPost->trigger();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().kind, MessageKind::Error);
    EXPECT_EQ(messages.last().text, "Запись изменена или удалена другим пользователем");
    EXPECT_EQ(other->dsRecipient.state(), fb::FbDataset::State::Edit);
    b.acRefresh->trigger();
    EXPECT_FALSE(columnTexts(b.grid, 0).contains("Alpha"));
    EXPECT_EQ(idOf("Alpha"), 0);
}

// The instances are named "Embedded" and "Server" after their access mode.
INSTANTIATE_TEST_SUITE_P(Access, TwoWorkstations, ::testing::Values(TestDb::Embedded, TestDb::Server),
                         [](const auto& info) { return info.param == TestDb::Server ? "Server" : "Embedded"; });
