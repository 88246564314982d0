#pragma once
// The data module: the one connection to the database, every transaction, the two general
// statement objects and every dataset. Windows reach the database through it alone. Its own
// operations report failure by a false result (with the error text where the caller shows it).
#include "platform/fb/FbConnection.h"
#include "platform/fb/FbDataset.h"
#include "platform/fb/FbStatement.h"
#include "platform/fb/FbTransaction.h"
#include "platform/report/model/ReportTemplate.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <exception>

// The kind of a measurement, stored in BL_DATA.PROBE_TYPE.
enum ProbeKind {
    pkControl = 0,
    pkShiftAverage = 1,
    pkTechno = 2,
    pkOtgruz = 3,
    pkVyboy = 5,
};
QString ProbeKindText(int kind);

// True for a database error that says the connection is lost or the server cannot be reached.
bool IsConnectionLost(const std::exception& e);

class Tdm : public QObject {
    Q_OBJECT
public:
    explicit Tdm(QObject* parent = nullptr);
    ~Tdm() override;

    // The server account every workstation uses; the workstation's own users are checked
    // by CheckPassword after the connection is open.
    static const char* const ServerUser;      // "SYSDBA"
    static const char* const ServerPassword;  // "plumbtree"

    fb::FbConnection db;

    fb::FbTransaction trnrDb, trnwDb;
    fb::FbTransaction trnrData, trnwData;
    fb::FbTransaction trnrUsers, trnwUsers;
    fb::FbTransaction trnUserPriv, trnMukaList, trnRecipientsList, trnUserList;
    fb::FbTransaction trrRecipient, trwRecipient;
    fb::FbTransaction trrMuka, trwMuka;
    fb::FbTransaction trrBeliznomer, trwBeliznomer;
    fb::FbTransaction trnrReport1;
    // ReplaceShiftAverage's own transaction: it waits (briefly) for another workstation that is
    // replacing the same shift average instead of failing at once.
    fb::FbTransaction trnwShiftAverage;

    fb::FbStatement Query;   // schema self-check, passwords, login dialog, measurements
    fb::FbStatement qryw;    // user management
    fb::FbStatement qryShiftAverage; // ReplaceShiftAverage, on trnwShiftAverage

    fb::FbDataset dsData, dsUsers, dsUserList, dsUserPriv, dsMukaList, dsRecipientsList;
    fb::FbDataset dsRecipient, dsMuka, dsBeliznomer, dsReport1;

    // The report definition: loaded from the template file, given its variables and prepared
    // by the report window; cleared and edited by the report designer.
    report::ReportTemplate frxReport;

    bool ConnectDatabase(const QString& name);
    // True when the connection answers. One that a server restart dropped, or that is closed,
    // is opened again with the measurement dialog's lists, and the journal when it was open;
    // false (and the reason) when the database cannot be reached. While the server cannot be
    // reached the dropped connection is kept, and with it the rows the lists hold.
    // `connectionLost` (optional) tells a lost connection or an unreachable server from other
    // failures.
    bool EnsureDatabase(QString& error, bool* connectionLost = nullptr);
    bool CheckPassword(int userId, const QString& password, QString& userName);
    void RefreshMukaList();
    bool ReadMeters(QStringList& lines);
    bool WriteMeters(QStringList& lines);
    // Deletes the meter's row in one transaction unless measurements refer to it (withdrawn
    // ones too); `measurements` gets their count. False (and the error) when the database fails.
    bool DeleteUnusedMeter(int meterId, int& measurements, QString& error);
    // Closes the report rows and ends their reading transaction. False (and the server's
    // message) when the commit fails.
    bool CloseReport1(QString& error);

    // Measurements. `connectionLost` (optional) is set when the failure was a lost connection
    // or an unreachable server; `dt` (optional) is the row's DT, the current moment when null.
    bool InsertMeasurement(int probeKind, int silosNum, const QDateTime& probeTime, int mukaSortId,
                           int recipientId, int userId, int meterId, double belizna,
                           const QString& comments, int period, QString& error,
                           bool* connectionLost = nullptr, const QDateTime& dt = QDateTime());
    bool CountShiftAverages(int silosNum, int mukaSortId, int period, int& count, QString& error,
                            bool* connectionLost = nullptr);
    bool DeleteShiftAverages(int silosNum, int mukaSortId, int period, QString& error);
    // Retires the live shift averages of the shift, grade and silo and files the new one in one
    // transaction: either both happen or neither, and two workstations doing it at once leave
    // exactly one live average.
    bool ReplaceShiftAverage(int silosNum, const QDateTime& probeTime, int mukaSortId,
                             int recipientId, int userId, int meterId, double belizna,
                             const QString& comments, int period, QString& error,
                             bool* connectionLost = nullptr, const QDateTime& dt = QDateTime());
    // Restricts dsData to the shift of `now` (the current moment unless a test sets another).
    void SetCurrentPeriodFilter(const QDateTime& now = QDateTime::currentDateTime());

    // Display texts of PROBE_TYPE: empty for NULL, otherwise ProbeKindText.
    static QString dsDataPROBE_TYPEGetText(const QVariant& value);
    static QString dsReport1PROBE_TYPEGetText(const QVariant& value);
};

extern Tdm* dm; // created by the program block right after the main window
