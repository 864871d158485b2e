#pragma once

#include "Schema.h"
#include "core/Access.h"
#include "land/LandFixture.h"
#include "platform/excel/Workbook.h"
#include "reports/MapSelectionTable.h"
#include "reports/ReportRun.h"

#include <QDir>
#include <stdexcept>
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

// A map's selection as a list of GUIDs, which can fail as a map that is gone does.
class ListSelection : public reports::MapSelectionSource {
public:
    explicit ListSelection(QStringList guids) : guids_(std::move(guids)) {}
    int selectedCount() override
    {
        if (fail) throw std::runtime_error("the map is not open");
        return static_cast<int>(guids_.size());
    }
    QString selectedGuid(int i) override
    {
        if (i == failAt) throw std::runtime_error("gone meanwhile");
        return guids_.at(i);
    }
    bool fail = false; // the map cannot say how many are selected
    int failAt = -1;   // the map goes while the selection is read

private:
    QStringList guids_;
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

    // What a report run gets from the program's session, with the rights checked as the form does.
    static reports::ReportEnvironment reportEnvironment(excel::FileOpener* opener, reports::MapSelectionSource* map = nullptr)
    {
        reports::ReportEnvironment env;
        env.database = &core::session().database();
        env.transaction = &core::session().transaction();
        env.dbUser = core::session().state.CurDBUser;
        env.workingDate = workDate();
        env.checkAccess = [](const QString& object, int type) { return core::CheckAccess(object, type); };
        env.map = map;
        env.opener = opener;
        env.endSharedTransaction = [] { core::session().transaction().commit(); };
        return env;
    }

    // A row of values with BEGIN_DATE 2020-01-01 added at its end.
    static QString withBegin(QString values) { return values.replace(QLatin1String(")"), QLatin1String(", '2020-01-01')")); }
    void sql(const char* text) { run(QString::fromUtf8(text)); }
    void sql(const QString& text) { run(text); }

    // Plots under the boundary 9100 (areas: 9101 10 ha, 9102 50 000 m2 = 5 ha, 9103 2 ha, 9105
    // 3 ha) and 9199 outside it. Holders: 9601 Иванов 1/2 of 9101, 9602 ООО Нива 2 ha of 9101
    // (both on right 9401, kind 3, registered as 1, with a document), 9603 Петров 1/0 of 9102
    // (right 9402, kind 4, registered as 2), 9605 ООО Нива 1 ha on 9102 (right 9405, kind 10,
    // unregistered, charge 1 for 3 years, a term of 1096 days), 9606 Иванов on 9102 with a
    // right of kind 46 (never reported), 9607 on 9199 (outside). 9101 is leased (right 9403 to
    // ООО Лизинг, contract 12 of 2010-03-01); 9105 had a right link that ended.
    void insertReportData()
    {
        insertPlots({{9100, {}, "01:01"},
                     {9101, 9100, "01:01:01", 1, QStringLiteral("{G-9101}")},
                     {9102, 9100, "01:01:02", 2, QStringLiteral("{G-9102}")},
                     {9103, 9100, "01:01:03", 1, QStringLiteral("{G-9103}")},
                     {9104, 9100, "01:01:04", 1, {}, 2, QDate(2020, 1, 1), {}, 3},
                     {9105, 9100, "01:01:05", 2},
                     {9199, {}, "02:02"}});
        sql("update T_LAND set AREA = 10 where ID = 9101");
        sql("update T_LAND set AREA = 50000, UNIT_TYPE_ID = 18 where ID = 9102");
        sql("update T_LAND set AREA = 2 where ID = 9103");
        sql("update T_LAND set AREA = 3 where ID = 9105");
        sql("update or insert into T_RIGHT_TYPE (ID, NAME) values (10, 'Безвозмездное пользование')");
        sql("update or insert into T_RIGHT_TYPE (ID, NAME) values (46, 'Сервитут')");
        sql("update or insert into T_DOC_TYPE (ID, NAME) values (9961, 'Свидетельство')");
        sql("insert into T_PERSON (ID, FAMILY, NAME, LAST_NAME, BEGIN_DATE) values (9201, 'Иванов', 'Иван', 'Иванович', '2000-01-01')");
        sql("insert into T_PERSON (ID, FAMILY, NAME, BEGIN_DATE) values (9202, 'Петров', 'Петр', '2000-01-01')");
        sql("insert into T_ENTERPRISE (ID, FULL_NAME, BEGIN_DATE) values (9301, 'ООО Нива', '2000-01-01')");
        sql("insert into T_ENTERPRISE (ID, FULL_NAME, BEGIN_DATE) values (9302, 'ООО Лизинг', '2000-01-01')");
        const char* rights[] = {
            "(9401, 3, null, null, null, null, null)", "(9402, 4, null, null, null, null, null)",
            "(9403, 7, null, null, null, null, null)", "(9405, 10, 1, 3, 123, '2020-01-01', '2023-01-01')",
            "(9406, 46, null, null, null, null, null)", "(9407, 3, null, null, null, null, null)",
            "(9408, 3, null, null, null, null, null)"};
        for (const char* r : rights)
            sql(QStringLiteral("insert into T_RIGHT (ID, RIGHT_TYPE_ID, CHARGE_TYPE_ID, PERIOD, UNIT_TYPE_ID, "
                               "RIGHT_BEGIN_DATE, RIGHT_END_DATE, BEGIN_DATE) values %1")
                    .arg(withBegin(QString::fromLatin1(r))));
        const char* links[] = {"(9501, 9401, 9101, null)", "(9502, 9402, 9102, null)", "(9503, 9403, 9101, null)",
                               "(9505, 9405, 9102, null)", "(9506, 9406, 9102, null)", "(9507, 9407, 9199, null)",
                               "(9508, 9408, 9105, '2023-12-31')"};
        for (const char* l : links)
            sql(QStringLiteral("insert into T_LAND_RIGHT (ID, RIGHT_ID, LAND_ID, END_DATE, BEGIN_DATE) values %1")
                    .arg(withBegin(QString::fromLatin1(l))));
        const char* owners[] = {
            "(9601, 9501, 'Физическое лицо', 9201, null, null, null, 1, 2)",
            "(9602, 9501, 'Юридическое лицо', null, 9301, 2, 21, null, null)",
            "(9603, 9502, 'Физическое лицо', 9202, null, null, null, 1, 0)",
            "(9604, 9503, 'Юридическое лицо', null, 9302, null, null, 1, 1)",
            "(9605, 9505, 'Юридическое лицо', null, 9301, 1, 21, null, null)",
            "(9606, 9506, 'Физическое лицо', 9201, null, null, null, 1, 1)",
            "(9607, 9507, 'Физическое лицо', 9201, null, null, null, 1, 1)",
            "(9608, 9508, 'Физическое лицо', 9201, null, null, null, 1, 1)"};
        for (const char* o : owners)
            sql(QStringLiteral("insert into T_RIGHT_OWNER (ID, LAND_RIGHT_ID, OWNER_TYPE, PERSON_ID, ENTERPRISE_ID, AREA, "
                               "UNIT_TYPE_ID, SHARE_NUMERATOR, SHARE_DENOMINATOR, BEGIN_DATE) values %1")
                    .arg(withBegin(QString::fromUtf8(o))));
        sql("insert into T_RIGHT_REGISTRATION_TYPE (ID, RIGHT_ID, REGISTRATION_TYPE_ID, BEGIN_DATE) values (9901, 9401, 1, '2020-01-01')");
        sql("insert into T_RIGHT_REGISTRATION_TYPE (ID, RIGHT_ID, REGISTRATION_TYPE_ID, BEGIN_DATE) values (9902, 9402, 2, '2020-01-01')");
        sql("insert into T_ENTERPRISE_DOC (ID, DOC_TYPE_ID, ENTERPRISE_ID, NUM, DOC_DATE, BEGIN_DATE) "
            "values (9701, 3, 9302, '12', '2010-03-01', '2010-03-01')");
        sql("insert into T_ENTERPRISE_DOC (ID, DOC_TYPE_ID, ENTERPRISE_ID, NUM, SERIA, DOC_DATE, BEGIN_DATE) "
            "values (9702, 9961, 9301, 'А-1', '77', '2015-05-05', '2015-05-05')");
        sql("insert into T_ENTERPRISE_DOC_RIGHT (ID, RIGHT_ID, ENTERPRISE_DOC_ID, BEGIN_DATE) values (9801, 9403, 9701, '2010-03-01')");
        sql("insert into T_ENTERPRISE_DOC_RIGHT (ID, RIGHT_ID, ENTERPRISE_DOC_ID, BEGIN_DATE) values (9802, 9401, 9702, '2015-05-05')");
        // 9101: agricultural (category 1, group 1), an investment plot, 3 ha of ploughland and a
        // tenth of the plot more; 9102: category 2, group 1, earlier of category 1; 9103: no
        // characteristic; 9105: category 1 and a deleted characteristic.
        const char* characteristics[] = {
            "(9911, 9101, 1, 1, 1, null, '2020-01-01', null, 0)", "(9912, 9102, 2, 1, 0, null, '2022-01-01', null, 0)",
            "(9913, 9102, 1, 1, 0, null, '2020-01-01', '2021-12-31', 0)", "(9915, 9105, 1, 2, 0, null, '2020-01-01', null, 0)",
            "(9916, 9105, 3, 3, 0, null, '2020-01-01', null, 3)"};
        for (const char* c : characteristics)
            sql(QStringLiteral("insert into T_LAND_CHARACTERISTIC (ID, LAND_ID, LAND_CATEGORY_ID, LAND_GROUP_ID, IS_INVESTMENT, "
                               "LAND_TYPE_ID, BEGIN_DATE, END_DATE, IDENTIFY) values %1").arg(QString::fromLatin1(c)));
        sql("insert into T_LAND_LAND_TYPE (ID, LAND_ID, LAND_TYPE_ID, AREA, UNIT_TYPE_ID, BEGIN_DATE) values (9921, 9101, 1, 3, 21, '2020-01-01')");
        sql("insert into T_LAND_LAND_TYPE (ID, LAND_ID, LAND_TYPE_ID, SHARE_NUMERATOR, SHARE_DENOMINATOR, BEGIN_DATE) "
            "values (9922, 9101, 1, 1, 10, '2020-01-01')");
        sql("insert into T_LAND_LAND_TYPE (ID, LAND_ID, LAND_TYPE_ID, AREA, UNIT_TYPE_ID, BEGIN_DATE) values (9923, 9105, 2, 3, 21, '2020-01-01')");
        sql("insert into T_LAND_USE (ID, LAND_ID, PERMITTED_USE_TYPE_ID, BEGIN_DATE) values (9931, 9102, 1, '2020-01-01')");
        sql("insert into T_LAND_OBJECT (ID, LAND_ID, OBJECT_ID, BEGIN_DATE) values (9941, 9101, 9951, '2020-01-01')");
        core::session().transaction().commitRetaining();
    }
};

} // namespace land::test
