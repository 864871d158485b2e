#pragma once

#include "land/LandFixture.h"
#include "platform/excel/Workbook.h"

#include <QStringList>

namespace land::test {

// Records what "Visible" was asked to show instead of starting an application.
class RecordingOpener : public excel::FileOpener {
public:
    bool open(const QString& path) override
    {
        opened << path;
        return true;
    }
    QStringList opened;
};

// The demo database with a report fixture of its own: a boundary plot 9100 with three plots,
// holders of several kinds, a lease with its document, two settlements with a farm each.
class ReportsFixture : public LandFixture {
protected:
    void SetUp() override
    {
        LandFixture::SetUp();
        for (const char* table : {"T_RIGHT_OWNER", "T_LAND_RIGHT", "T_RIGHT", "T_LAND_CHARACTERISTIC", "T_LAND_LAND_TYPE",
                                  "T_LAND_USE", "T_LAND_OBJECT", "T_RIGHT_REGISTRATION_TYPE", "T_ENTERPRISE_DOC_RIGHT"})
            run(QStringLiteral("delete from %1").arg(QString::fromLatin1(table)));
        core::session().transaction().commitRetaining();
    }
};

} // namespace land::test
