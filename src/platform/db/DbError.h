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
                     std::vector<long> gdsCodes = {});

    const char* what() const noexcept override { return utf8_.c_str(); }
    const QString& text() const { return text_; }
    int sqlCode() const { return sqlCode_; }
    const QString& sqlState() const { return sqlState_; }
    long gdsCode() const { return gdsCodes_.empty() ? 0 : gdsCodes_.front(); }
    bool hasGdsCode(long code) const;
    // Another transaction holds the row (no-wait update or delete, or a lock conflict).
    bool isLockConflict() const;

private:
    QString text_;
    int sqlCode_;
    QString sqlState_;
    std::vector<long> gdsCodes_;
    std::string utf8_;
};

// Cancels an operation silently: a hook throws it, callers stop without a message.
class Abort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

} // namespace land::db
