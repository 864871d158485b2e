#pragma once

#include "platform/excel/Workbook.h"

#include <QByteArray>
#include <vector>

namespace land::excel {

// The BIFF8 "Workbook" stream of the sheets, in their order: globals (fonts, number formats,
// XF records, palette, sheet list, shared strings), then one substream per sheet.
QByteArray workbookStream(const std::vector<const Worksheet*>& sheets);

// A compound document (version 3, 512-byte sectors) holding the stream as "Workbook". Streams
// under the 4096-byte cutoff are padded up to it, so no short-sector stream is needed.
QByteArray compoundFile(const QByteArray& workbookStream);

} // namespace land::excel
