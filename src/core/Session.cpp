/*
 * Reads the district code out of the settings text and builds the program's single session, whose
 * transaction is made on its connection.
 */
#include "Session.h"

namespace land::core {

int WorkSettings::WorkLocalPrefix() const
{
    const QString t = WorkDistrictText.trimmed();
    // "12   North" gives 12, "North" gives 0.
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    bool ok = false;
    const int code = (blank < 0 ? t : t.left(blank)).toInt(&ok);
    return ok ? code : 0;
}

Session::Session()
    : database_(std::make_unique<db::Database>()),
      transaction_(std::make_unique<db::Transaction>(*database_))
{
}

Session::~Session()
{
    transaction_.reset();
}

Session& session()
{
    static Session s;
    return s;
}

} // namespace land::core
