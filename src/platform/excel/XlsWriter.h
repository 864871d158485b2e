#pragma once

#include "platform/excel/Workbook.h"

#include <QByteArray>
#include <QIODevice>
#include <vector>

namespace land::excel {

// The BIFF8 "Workbook" stream of the sheets, in their order: globals (fonts, number formats,
// XF records, palette, sheet list, shared strings), then one substream per sheet.
QByteArray workbookStream(const std::vector<const Worksheet*>& sheets);
// The stream written to a seekable device from its position `at` on: the sheets are scanned
// for their formats and texts first, then each sheet's records are made, written and dropped
// in turn, so a large workbook's records never stand in memory all at once.
void writeWorkbookStream(const std::vector<const Worksheet*>& sheets, QIODevice& out, qint64 at);
// The whole .xls file (the stream in its compound document) written to a seekable device.
void writeXls(const std::vector<const Worksheet*>& sheets, QIODevice& out);

// A compound document (version 3, 512-byte sectors) holding the stream as "Workbook". Streams
// under the 4096-byte cutoff are padded up to it, so no short-sector stream is needed.
QByteArray compoundFile(const QByteArray& workbookStream);
// What surrounds a stream of the given size in the compound document: the header sector before
// it, the zeros that fill its last sector (or up to the cutoff), and the directory, FAT and
// DIFAT sectors after it.
struct CompoundFrame {
    QByteArray head;
    qsizetype padding = 0;
    QByteArray tail;
};
CompoundFrame compoundFrame(qsizetype streamSize);

} // namespace land::excel
