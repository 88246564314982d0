// init-db DBNAME [--demo]: creates a new database for the workstation, with the tables it
// requires, then connects as the workstation does so that the self-check builds the rest, and
// says the database was made only once everything the workstation needs is there.
// --demo adds a small laboratory: operators, flour grades, recipients, a meter and three days
// of measurements.
#include "CommandLine.h"
#include "Commands.h"

#include "common/globals.h"
#include "db/RequiredSchema.h"
#include "db/SchemaReport.h"
#include "db/datamod.h"
#include "platform/fb/FbError.h"
#include "platform/fb/FbStatement.h"
#include "platform/fb/FbTransaction.h"
#include "common/Scramble.h"

#include <QRandomGenerator>
#include <QTextStream>

namespace {

// Short names for the shared output and error streams of the command line.
QTextStream& out()
{
    return cli::out();
}

QTextStream& err()
{
    return cli::err();
}

const char* const kUsage =
    "Использование: verizoriviz-admin init-db ИМЯ_БАЗЫ [--demo]\n"
    "Создаёт новую базу данных рабочего места (файл или сервер:путь) с таблицами пользователей\n"
    "и привилегий, подключается к ней, как рабочее место, чья самопроверка создаёт остальное,\n"
    "и проверяет, что всё на месте. Существующую базу данных не трогает.\n"
    "  --demo   добавить демонстрационную лабораторию: пользователей, сорта, получателей,\n"
    "           белизномер и измерения за три дня\n"
    "Код выхода: 0 — база данных создана, 1 — ошибка (недостроенная база удаляется),\n"
    "2 — неверные параметры.\n";

// The same server user and password from Tdm are used for creating, table setup and dropping. All
// other connection fields keep their defaults.
fb::ConnectParams ServerParams()
{
    fb::ConnectParams p;
    p.user = QString::fromLatin1(Tdm::ServerUser);
    p.password = QString::fromLatin1(Tdm::ServerPassword);
    return p;
}

// low and high bound the random whiteness drawn for a grade. silos lists up to two silo numbers; a
// 0 in the second place means the grade has only one silo.
struct Grade {
    const char* name;
    double low, high;   // usual whiteness of the grade
    int silos[2];       // 0: none
};

// The order matters: index gi selects grades[gi], and shipments to recipient index 1 always use
// index 0.
const Grade kGrades[] = {
    {"Высший сорт", 54, 65, {1, 2}},
    {"Первый сорт", 40, 53, {3, 4}},
    {"Второй сорт", 22, 36, {5, 0}},
    {"Обойная", 8, 18, {6, 0}},
};

struct Recipient {
    const char* name;
    const char* descr;
    const char* addr;
};

// The third recipient has a null descr, which recipient() stores as NULL.
const Recipient kRecipients[] = {
    {"Хлебозавод №1", "Договор 14/23, автомобильные поставки", "г. Самара, ул. Мельничная, 12"},
    {"Кондитерская «Заря»", "Высший сорт, мешки по 50 кг", "г. Тольятти, Южное шоссе, 4"},
    {"ИП Сидоров В.К.", nullptr, "с. Красный Яр, ул. Полевая, 1"},
};

// The statements of the demo fill, all in one transaction.
class DemoFill {
public:
    // m_tr is declared before m_st, so it is built first and the statement can be bound to it. The
    // transaction starts here, so every insert joins the same one.
    explicit DemoFill(Tdm& dm) : m_tr(dm.db), m_st(dm.db, m_tr) { m_tr.start(); }
    // If commit() is never reached, for example because an FbError escaped a fill call, the
    // destructor rolls back and no demo rows stay behind.
    ~DemoFill() { m_tr.rollbackQuietly(); }
    void commit() { m_tr.commit(); }

    // password is taken by value because ScramblePassword changes it in place. One USERPRIV row is
    // inserted per privilege; an empty list inserts none.
    void user(int id, const QString& name, const QString& info, QString password, const QList<int>& privs)
    {
        ScramblePassword(password);
        m_st.setSql(QStringLiteral("INSERT INTO USERS (IDUSER, NAME, INFO, PSW) VALUES (:IDUSER, :NAME, :INFO, :PSW)"));
        m_st.setInt(QStringLiteral("IDUSER"), id);
        m_st.setString(QStringLiteral("NAME"), name);
        m_st.setString(QStringLiteral("INFO"), info);
        m_st.setString(QStringLiteral("PSW"), password);
        m_st.execute();
        // The privilege statement is set once, and its parameters are bound again for each row.
        m_st.setSql(QStringLiteral("INSERT INTO USERPRIV (IDUSER, IDPRIV) VALUES (:IDUSER, :IDPRIV)"));
        for (int priv : privs) {
            m_st.setInt(QStringLiteral("IDUSER"), id);
            m_st.setInt(QStringLiteral("IDPRIV"), priv);
            m_st.execute();
        }
    }

    // GEN_ID(generator, 1) advances the generator and returns the new value. RDB$DATABASE has one
    // row, so the select yields exactly one id. The statement is closed so it can take the next
    // SQL.
    int nextId(const char* generator)
    {
        m_st.setSql(QStringLiteral("SELECT GEN_ID(%1, 1) FROM RDB$DATABASE").arg(QLatin1String(generator)));
        m_st.execute();
        const int id = m_st.asInt(0);
        m_st.close();
        return id;
    }

    int grade(const QString& name)
    {
        const int id = nextId("GEN_BL_MUKA_SORT_ID");
        m_st.setSql(QStringLiteral("INSERT INTO BL_MUKA_SORT (ID, NAME) VALUES (:ID, :NAME)"));
        m_st.setInt(QStringLiteral("ID"), id);
        m_st.setString(QStringLiteral("NAME"), name);
        m_st.execute();
        return id;
    }

    int recipient(const Recipient& r)
    {
        const int id = nextId("GEN_BL_RECIPIENTS_ID");
        m_st.setSql(QStringLiteral(
            "INSERT INTO BL_RECIPIENTS (ID, NAME, DESCR, ADDR) VALUES (:ID, :NAME, :DESCR, :ADDR)"));
        m_st.setInt(QStringLiteral("ID"), id);
        m_st.setString(QStringLiteral("NAME"), QString::fromUtf8(r.name));
        if (r.descr)
            m_st.setString(QStringLiteral("DESCR"), QString::fromUtf8(r.descr));
        else
            m_st.setNull(QStringLiteral("DESCR"));
        m_st.setString(QStringLiteral("ADDR"), QString::fromUtf8(r.addr));
        m_st.execute();
        return id;
    }

    // The INSERT text is set only on the first call; later calls only bind values again. Every
    // other method that calls setSql must therefore run before the first measurement, as FillDemo
    // does.
    void measurement(const QDateTime& dt, const QDateTime& probe, int kind, int grade, int silo,
                     int recipient, int user, int meter, double belizna, const QString& comment)
    {
        if (!m_measurementPrepared) {
            m_st.setSql(QStringLiteral(
                "INSERT INTO BL_DATA (DT, DT_PROBE, PROBE_TYPE, MUKA_SORT_ID, SILOS_NUM, RECIPIENT_ID, "
                "USER_ID, BELIZNOMER_ID, BELIZNA, COMMENTS, PERIOD) VALUES (:DT, :DT_PROBE, :PROBE_TYPE, "
                ":MUKA_SORT_ID, :SILOS_NUM, :RECIPIENT_ID, :USER_ID, :BELIZNOMER_ID, :BELIZNA, :COMMENTS, "
                ":PERIOD)"));
            m_measurementPrepared = true;
        }
        m_st.setDateTime(QStringLiteral("DT"), dt);
        m_st.setDateTime(QStringLiteral("DT_PROBE"), probe);
        m_st.setInt(QStringLiteral("PROBE_TYPE"), kind);
        m_st.setInt(QStringLiteral("MUKA_SORT_ID"), grade);
        m_st.setInt(QStringLiteral("SILOS_NUM"), silo);
        m_st.setInt(QStringLiteral("RECIPIENT_ID"), recipient);
        m_st.setInt(QStringLiteral("USER_ID"), user);
        m_st.setInt(QStringLiteral("BELIZNOMER_ID"), meter);
        m_st.setDouble(QStringLiteral("BELIZNA"), belizna);
        if (comment.isEmpty())
            m_st.setNull(QStringLiteral("COMMENTS"));
        else
            m_st.setString(QStringLiteral("COMMENTS"), comment);
        // PERIOD is not passed in: PeriodCode derives it from the measurement time.
        m_st.setInt(QStringLiteral("PERIOD"), PeriodCode(dt));
        m_st.execute();
        ++m_measurements;
    }
    int measurements() const { return m_measurements; }

private:
    fb::FbTransaction m_tr;
    fb::FbStatement m_st;
    bool m_measurementPrepared = false;
    int m_measurements = 0;
};

void FillDemo(Tdm& dm)
{
    // The meter through the workstation's own path: it becomes "Блик 1" under key 11.
    QStringList meters = {QStringLiteral("0=Блик 1")};
    // The key is read back from the list after WriteMeters. The code relies on the call to replace
    // the leading 0 with the meter's key.
    dm.WriteMeters(meters);
    const int meter = meters.first().section(QLatin1Char('='), 0, 0).toInt();

    // The meter was written before this transaction began, so a rollback of the demo rows does not
    // remove it.
    DemoFill fill(dm);
    // Privileges: 6 USERS, 7 REPORTS, 20 BL_RECIPIENT, 21 BL_MUKA_SORT, 22 BL_BEL_EDIT.
    fill.user(1, QStringLiteral("Supervisor"), QStringLiteral("Администратор"), QString(), {});
    const int ivanova = fill.nextId("GEN_USERS_ID");
    fill.user(ivanova, QStringLiteral("Иванова А.П."), QStringLiteral("Старший лаборант"),
              QStringLiteral("lab1"), {7, 20, 21, 22});
    const int petrov = fill.nextId("GEN_USERS_ID");
    fill.user(petrov, QStringLiteral("Петров С.Н."), QStringLiteral("Лаборант"), QString(), {7});

    QList<int> grades;
    for (const Grade& g : kGrades)
        grades << fill.grade(QString::fromUtf8(g.name));
    QList<int> recipients;
    for (const Recipient& r : kRecipients)
        recipients << fill.recipient(r);

    // Two shifts, 8:00 and 20:00, as most mills run them.
    ShiftTable.Count = 2;
    ShiftTable.Start[0] = QTime(8, 0);
    ShiftTable.Start[1] = QTime(20, 0);

    // With a fixed seed, the same sequence of calls gives the same grades, silos, values and
    // comments. The times still follow the current clock.
    QRandomGenerator rnd(20240305);
    auto whiteness = [&](const Grade& g) {
        // The value is uniform between low and high, rounded to one decimal. For low 40 and high
        // 53 with a draw of 0.5, this gives 40 + 6.5 = 46.5, then ×10 = 465, so 46.5.
        return qRound((g.low + rnd.generateDouble() * (g.high - g.low)) * 10) / 10.0;
    };
    const QDateTime now = QDateTime::currentDateTime();
    const QDate today = now.date();
    const int operators[] = {ivanova, petrov};
    static const char* const techComments[] = {"после вальцового станка", "после рассева",
                                               "проба с шнека", nullptr};

    // This covers four calendar days, today−3 through today, with two candidate shifts each.
    for (QDate day = today.addDays(-3); day <= today; day = day.addDays(1)) {
        for (int shift = 0; shift < 2; ++shift) {
            const QDateTime start(day, shift == 0 ? QTime(8, 0) : QTime(20, 0));
            const QDateTime end = start.addSecs(12 * 3600);
            // Shifts that start in the future are skipped, and so are shifts that ended more than
            // three days ago. For example, at 21:00 the 08:00 shift of day −3 ended at 20:00,
            // before 21:00 three days back, so it is skipped.
            if (start > now || end < now.addDays(-3))
                continue;
            // Operators alternate by the parity of the day of the month plus the shift index.
            const int user = operators[(day.day() + shift) % 2];
            // Control and technological samples every two hours, shipments now and then.
            for (QDateTime t = start.addSecs(40 * 60); t < end && t < now; t = t.addSecs(2 * 3600)) {
                const int gi = int(rnd.bounded(4));
                const Grade& g = kGrades[gi];
                // The second silo is picked half the time, and only for grades that have one. When
                // silos[1] is 0 the check short-circuits, so no random number is drawn and the
                // sequence changes.
                const int silo = g.silos[g.silos[1] && rnd.bounded(2) ? 1 : 0];
                // bounded(10, 25) excludes 25, so the probe is taken 10 to 24 minutes before the
                // sample.
                const QDateTime probe = t.addSecs(-int(rnd.bounded(10, 25)) * 60);
                fill.measurement(t, probe, pkControl, grades[gi], silo, 1, user, meter, whiteness(g), QString());
                const int ti = int(rnd.bounded(4));
                // The technological sample follows 15 minutes later. A null entry in techComments
                // gives an empty comment, which becomes NULL.
                fill.measurement(t.addSecs(15 * 60), probe.addSecs(10 * 60), pkTechno, grades[gi], silo, 1, user,
                                 meter, whiteness(g),
                                 techComments[ti] ? QString::fromUtf8(techComments[ti]) : QString());
                // Shipments happen with a one-in-three chance. Recipient index 1 always gets grade
                // index 0; the others get one of the first three grades, from that grade's first
                // silo.
                if (rnd.bounded(3) == 0) {
                    const int ri = int(rnd.bounded(3));
                    const int sgi = ri == 1 ? 0 : int(rnd.bounded(3));
                    const Grade& sg = kGrades[sgi];
                    fill.measurement(t.addSecs(50 * 60), t.addSecs(35 * 60), pkOtgruz, grades[sgi], sg.silos[0],
                                     recipients[ri], user, meter, whiteness(sg),
                                     QStringLiteral("машина %1").arg(rnd.bounded(100, 999)));
                }
            }
            // One shift average per grade and silo, taken near the end of a finished shift.
            if (end <= now) {
                // This writes one average per nonzero silo, six per finished shift, each 15 to 39
                // minutes before the shift ends.
                for (int gi = 0; gi < 4; ++gi) {
                    for (int silo : kGrades[gi].silos) {
                        if (!silo)
                            continue;
                        const QDateTime t = end.addSecs(-int(rnd.bounded(15, 40)) * 60);
                        fill.measurement(t, t.addSecs(-20 * 60), pkShiftAverage, grades[gi], silo, 1, user,
                                         meter, whiteness(kGrades[gi]), QString());
                    }
                }
            }
        }
    }
    // Nothing becomes visible until this point. Any earlier throw leaves the rows to the
    // destructor's rollback.
    fill.commit();

    out() << QStringLiteral("Демонстрационные данные: пользователи Supervisor (1, без пароля), "
                            "Иванова А.П. (%1, пароль lab1), Петров С.Н. (%2, без пароля); "
                            "измерений: %3; белизномер \"Блик 1\" (%4)\n")
                 .arg(ivanova)
                 .arg(petrov)
                 .arg(fill.measurements())
                 .arg(meter);
}

// A database left without its tables would be refused as existing by the next run.
void DropUnfinished(const QString& name)
{
    try {
        // A failed drop is reported, not thrown, so the caller still returns its own exit code of
        // 1.
        fb::FbConnection::dropDatabase(name, ServerParams());
        err() << QStringLiteral("init-db: незаконченная база данных %1 удалена\n").arg(name);
    } catch (const fb::FbError& e) {
        err() << QStringLiteral("init-db: незаконченную базу данных %1 удалить не удалось: %2\n").arg(name, e.message());
    }
}

} // namespace

int cmdInitDb(const QStringList& args)
{
    const QString command = QStringLiteral("init-db");
    const QString usage = QString::fromUtf8(kUsage);
    cli::Parsed a;
    QString name;
    // A code of 0 or more means the command ends now with that code; otherwise name holds the
    // database to create.
    if (const int code = cli::parseDatabaseCommand(args, {{QStringLiteral("--demo")}}, command, usage, a, name); code >= 0)
        return code;
    const bool demo = a.has(QStringLiteral("--demo"));

    try {
        // When creation fails, no drop is attempted, so a database already at that name is left as
        // it was.
        fb::FbConnection::createDatabase(name, ServerParams());
    } catch (const fb::FbError& e) {
        err() << QStringLiteral("init-db: не удалось создать базу данных %1: %2\n").arg(name, e.message());
        return 1;
    }
    try {
        // A separate connection in its own scope creates the tables that the Tdm connection below
        // expects.
        fb::FbConnection db;
        db.setParams(ServerParams());
        db.setDatabaseName(name);
        db.open();
        CreateRequiredTables(db);
    } catch (const fb::FbError& e) {
        err() << QStringLiteral("init-db: не удалось создать таблицы в базе данных %1: %2\n").arg(name, e.message());
        DropUnfinished(name);
        return 1;
    }

    Tdm dm;
    if (!dm.ConnectDatabase(name)) {   // a failed connect leaves it closed
        err() << QStringLiteral("init-db: база данных %1 создана, но подключиться к ней не удалось\n").arg(name);
        DropUnfinished(name);
        return 1;
    }
    // The self-check skips what it cannot make without a word: only a whole schema is a database.
    QStringList missing;
    try {
        // A schema that cannot be read is treated as missing, so that case also drops the
        // database.
        missing = MissingSchema(dm.db);
    } catch (const fb::FbError& e) {
        missing << QStringLiteral("схема не прочитана (%1)").arg(e.message());
    }
    if (!missing.isEmpty()) {
        err() << QStringLiteral("init-db: в базе данных %1 после создания не хватает: %2\n")
                     .arg(name, missing.join(QStringLiteral(", ")));
        // Tdm's connection is closed first, because a database still attached here could not be
        // dropped.
        dm.db.close();
        DropUnfinished(name);
        return 1;
    }
    if (demo) {
        try {
            // If the demo fill fails, the schema is already complete, so the database is kept.
            // DemoFill's rows are rolled back, but the meter written through WriteMeters may
            // remain.
            FillDemo(dm);
        } catch (const fb::FbError& e) {
            err() << QStringLiteral("init-db: демонстрационные данные не записаны: %1\n").arg(e.message());
            return 1;
        }
    }
    // Success is reported only after the schema check and the optional demo fill have both passed.
    out() << QStringLiteral("База данных создана: %1\n").arg(name);
    return 0;
}
