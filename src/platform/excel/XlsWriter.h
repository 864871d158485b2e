#pragma once

#include "platform/excel/Workbook.h"

#include <QByteArray>
#include <vector>

namespace land::excel {

// The BIFF8 "Workbook" stream of the sheets, in their order: globals (fonts, number formats,
// XF records, palette, sheet list, shared strings), then one substream per sheet.
QByteArray workbookStream(const std::vector<const Worksheet*>& sheets);
// The same stream in its parts (globals, then each sheet), so a file can be written piece by
// piece without the whole stream ever standing in one buffer beside its copy.
std::vector<QByteArray> workbookStreamParts(const std::vector<const Worksheet*>& sheets);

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
