#include "FbApi.h"

#include "Win1251.h"

#include <QStringList>
#include <vector>

namespace land::db::fb {

Firebird::IMaster* master()
{
    static Firebird::IMaster* const m = Firebird::fb_get_master_interface();
    return m;
}

Firebird::IUtil* util()
{
    return master()->getUtilInterface();
}

DbError toDbError(const Firebird::IStatus* status)
{
    auto* s = const_cast<Firebird::IStatus*>(status);
    char buffer[4096];
    util()->formatStatus(buffer, sizeof buffer, s);
    // Server texts come in the connection character set.
    QStringList lines;
    for (const QString& line : win1251::decode(buffer, static_cast<qsizetype>(qstrlen(buffer))).split(QLatin1Char('\n'))) {
        QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('-'))) t.remove(0, 1);
        if (!t.isEmpty()) lines << t;
    }

    const ISC_STATUS* vector = s->getErrors();
    std::vector<long> codes;
    // A raised exception comes as isc_except and its number, then isc_random with the
    // exception's name and isc_random with its message.
    QString exceptionMessage;
    int exceptionStrings = -1; // strings seen after isc_except; -1 outside its run
    bool afterRandom = false;
    // An exception raised with parameters (EXCEPTION ... USING) brings its formatted message
    // after isc_formatted_exception instead.
    bool afterFormatted = false;
    for (const ISC_STATUS* p = vector; *p != isc_arg_end;) {
        const ISC_STATUS kind = *p++;
        const ISC_STATUS value = *p++;
        const char* string = nullptr;
        qsizetype length = -1;
        if (kind == isc_arg_gds) {
            codes.push_back(static_cast<long>(value));
            afterRandom = value == isc_random;
            afterFormatted = value == isc_formatted_exception && exceptionMessage.isEmpty();
            if ((value == isc_except || value == isc_except2) && exceptionMessage.isEmpty()) exceptionStrings = 0;
            else if (!afterRandom) exceptionStrings = -1;
            continue;
        }
        if (kind == isc_arg_string || kind == isc_arg_interpreted) {
            string = reinterpret_cast<const char*>(value);
            length = static_cast<qsizetype>(qstrlen(string));
        } else if (kind == isc_arg_cstring) { // length, pointer
            length = static_cast<qsizetype>(value);
            string = reinterpret_cast<const char*>(*p++);
        }
        if (string && afterFormatted) {
            exceptionMessage = win1251::decode(string, length);
            afterFormatted = false;
        } else if (string && afterRandom && exceptionStrings >= 0 && ++exceptionStrings == 2) {
            exceptionMessage = win1251::decode(string, length);
        }
    }
    const int sqlCode = static_cast<int>(isc_sqlcode(vector));
    char state[6] = {0};
    fb_sqlstate(state, vector);
    return DbError(lines.join(QLatin1Char('\n')), sqlCode, QString::fromLatin1(state), std::move(codes),
                   std::move(exceptionMessage));
}

} // namespace land::db::fb
