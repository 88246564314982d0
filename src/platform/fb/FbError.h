#pragma once
// Errors of the Firebird access layer: the server's (or client library's) message text,
// decoded from the connection character set, plus its codes.
#include <QList>
#include <QString>
#include <stdexcept>

namespace fb {

class FbError : public std::runtime_error {
public:
    // gdsCodes: every error code of the status vector, in order (the first is gdsCode); empty
    // for the layer's own errors.
    explicit FbError(const QString& message, int sqlCode = 0, long gdsCode = 0,
                     const QList<long>& gdsCodes = {});
    // The same error with another text (for a caller that adds where it happened).
    FbError(const QString& message, const FbError& cause);

    QString message() const { return m_message; }
    int sqlCode() const { return m_sqlCode; }
    long gdsCode() const { return m_gdsCode; }
    QList<long> gdsCodes() const { return m_gdsCodes; }

    // The attachment is gone or the server cannot be reached: the network failed, the server
    // or the database was shut down, the connection was refused or dropped. Told from the
    // status codes, whatever language the message is in. An error of the statement itself (a
    // constraint, the SQL text, a missing file on a working server, a wrong password) is not.
    bool connectionLost() const;
    static bool isConnectionLostCode(long gdsCode);

private:
    QString m_message;
    int m_sqlCode;
    long m_gdsCode;
    QList<long> m_gdsCodes;
};

} // namespace fb
