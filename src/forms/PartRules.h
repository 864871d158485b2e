#pragma once

#include "platform/db/DataSet.h"
#include "platform/db/Transaction.h"

#include <QString>

namespace land::forms {

// What a holder or a kind of land holds of a plot: an area or a share. The reports multiply the
// plot's area by the share, so a row that holds more than the whole, or less than nothing,
// gives a wrong result. Each check throws Refusal with the system's words, naming the field.

// The row's area (AREA, when it has one) is not negative.
void checkArea(db::DataSet& row, const QString& field = QStringLiteral("AREA"));
// A share given (SHARE_NUMERATOR, SHARE_DENOMINATOR) has both parts, each above zero, and is
// no more than the whole.
void checkShare(db::DataSet& row);
// With the holder row's share, the live shares of its plot link (LAND_RIGHT_ID) add up to no
// more than one; the message names the other holders' total.
void checkHoldersTotal(db::Transaction& transaction, db::DataSet& holder);
// A holder's part: an area or a share, never both (`eitherOr` says so), each sound, the shares of
// the plot link adding up.
void checkHolderPart(db::Transaction& transaction, db::DataSet& holder, const QString& eitherOr);

} // namespace land::forms
