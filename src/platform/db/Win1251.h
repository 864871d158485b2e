#pragma once

#include <QByteArray>
#include <QString>

// The program works in UTF-16 (QString); the connection speaks WIN1251. Every conversion
// goes through here, so the mapping is exact both ways and decided in one place.
namespace land::db::win1251 {

// Throws DbError naming the first character WIN1251 cannot carry.
QByteArray encode(const QString& text);
void encodeInto(const QString& text, char* out); // out must hold text.size() bytes
bool canEncode(const QString& text);
// The index of the first character WIN1251 cannot carry, or -1.
qsizetype firstUnencodable(const QString& text);
QString decode(const char* bytes, qsizetype length);
inline QString decode(const QByteArray& bytes) { return decode(bytes.constData(), bytes.size()); }

} // namespace land::db::win1251
