#pragma once

#include <QString>
#include <exception>
#include <string>
#include <vector>

namespace land::db {

// Every failure of the data layer: the server's full text (one line per status entry), its
// SQLCODE, SQLSTATE and the GDS codes of the status vector. Errors of the layer itself carry
// code 0 and the layer's own text.
class DbError : public std::exception {
public:
    explicit DbError(QString text, int sqlCode = 0, QString sqlState = {},
                     std::vector<long> gdsCodes = {}, QString exceptionMessage = {});

    const char* what() const noexcept override { return utf8_.c_str(); }
    const QString& text() const { return text_; }
    int sqlCode() const { return sqlCode_; }
    const QString& sqlState() const { return sqlState_; }
    long gdsCode() const { return gdsCodes_.empty() ? 0 : gdsCodes_.front(); }
    const std::vector<long>& gdsCodes() const { return gdsCodes_; }
    bool hasGdsCode(long code) const;
    // Another transaction holds the row (no-wait update or delete, or a lock conflict).
    bool isLockConflict() const;
    // A primary or unique key the table already holds.
    bool isDuplicateKey() const;
    // The attachment is gone: the server stopped, the network dropped, the attachment was
    // killed. Nothing on it can be committed any more.
    bool isConnectionLost() const;
    // The text a server procedure or trigger gave the exception it raised, as it wrote it;
    // empty when the failure is no such exception.
    const QString& exceptionMessage() const { return exceptionMessage_; }

private:
    QString text_;
    int sqlCode_;
    QString sqlState_;
    std::vector<long> gdsCodes_;
    QString exceptionMessage_;
    std::string utf8_;
};

// A value a statement or a field cannot take, found before anything goes to the server.
// text() names the field and the limit: "Поле «Кем выдан»: не более 2000 символов".
class ValueRefused : public DbError {
public:
    // field: the name the text shows (a field's label); parameter: the statement parameter
    // or the dataset field the value was meant for (the field when empty).
    ValueRefused(QString field, QString reason, QString parameter = {});

    const QString& field() const { return field_; }
    const QString& parameter() const { return parameter_; }
    const QString& reason() const { return reason_; }

private:
    QString field_;
    QString parameter_;
    QString reason_;
};

// An insert, update or delete reached no row: changed or removed meanwhile, or kept out by
// the statement's own condition.
class RowNotWritten : public DbError {
public:
    explicit RowNotWritten(QString text) : DbError(std::move(text)) {}
};

// Raised by the data layer itself once it knows the attachment is gone, without asking the
// server again.
class ConnectionLost : public DbError {
public:
    ConnectionLost();
};

// True for a failure that says the attachment is gone (ConnectionLost or the server's words).
bool isConnectionLost(const std::exception& error);

// What every action that meets a lost connection says.
QString connectionLostText();

// Cancels an operation silently: a hook throws it, callers stop without a message.
class Abort : public std::exception {
public:
    // In the system's words: wherever its text lands (a log row's error), users read it.
    const char* what() const noexcept override { return "Действие отменено"; }
};

// Why a write failed, in words for the user, without the server's technical text: a refused
// value names its field; a server procedure's own exception keeps its message; lock
// conflicts, rows changed meanwhile, lost connections, missing rights and key and check
// violations have a sentence each; anything else is "Сервер отклонил операцию.".
QString userReason(const std::exception& error);

} // namespace land::db
