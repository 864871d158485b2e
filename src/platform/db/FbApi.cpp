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
    for (const ISC_STATUS* p = vector; *p != isc_arg_end;) {
        const ISC_STATUS kind = *p++;
        const ISC_STATUS value = *p++;
        if (kind == isc_arg_gds) codes.push_back(static_cast<long>(value));
        if (kind == isc_arg_cstring) ++p; // length, pointer
    }
    const int sqlCode = static_cast<int>(isc_sqlcode(vector));
    char state[6] = {0};
    fb_sqlstate(state, vector);
    return DbError(lines.join(QLatin1Char('\n')), sqlCode, QString::fromLatin1(state), std::move(codes));
}

} // namespace land::db::fb
