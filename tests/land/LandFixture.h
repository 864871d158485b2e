#pragma once

#include "core/CoreFixture.h"
#include "land/Uni_Land.h"
#include "platform/db/Query.h"

#include <QApplication>
#include <QDate>
#include <QTest>
#include <QTimer>
#include <QVariant>
#include <functional>
#include <initializer_list>

namespace land::test {

// A plot of a test tree; only what a case cares about differs from the defaults.
struct PlotRow {
    qint64 id = 0;
    QVariant parent{};     // NULL: the top of the tree
    QString cad{};
    QVariant kolkhoz{};    // NULL: no farm
    QVariant guid{};       // NULL or a text ('' counts as not bound)
    int localPrefix = 2;
    QDate begin = QDate(2020, 1, 1);
    QDate end{};           // invalid: open
    int identify = 0;
    int status = 0;
};

// The demo database with its plots replaced by a test's own tree; the user is of district 2
// (region 1), the working date 2024-06-01.
class LandFixture : public CoreFixture {
protected:
    static constexpr int kRegion = 1;
    static constexpr int kDistrict = 2;
    static QDate workDate() { return QDate(2024, 6, 1); }

    void SetUp() override
    {
        CoreFixture::SetUp();
        core::session().state.UserLocalPrefix = kDistrict;
        core::session().work.WorkingDate = workDate();
        run(QStringLiteral("delete from T_LAND"));
        core::session().transaction().commitRetaining();
    }
    void run(const QString& sql, std::initializer_list<std::pair<const char*, QVariant>> params = {})
    {
        db::Query q(core::session().transaction(), sql);
        for (const auto& [name, value] : params) q.setParam(QString::fromLatin1(name), value);
        q.execute();
    }
    void insertPlots(std::initializer_list<PlotRow> plots)
    {
        for (const PlotRow& p : plots)
            run(QStringLiteral("insert into T_LAND (ID, PARENT_ID, CAD_NUM, AREA, UNIT_TYPE_ID, KOLKHOZ_ID, GUID, "
                               "LOCAL_PREFIX, BEGIN_DATE, END_DATE, STATUS, IDENTIFY) values (:ID, :PARENT, :CAD, 1.5, "
                               "21, :KOLKHOZ, :GUID, :LP, :BEGIN_DATE, :END_DATE, :STATUS, :IDENTIFY)"),
                {{"ID", p.id}, {"PARENT", p.parent}, {"CAD", p.cad}, {"KOLKHOZ", p.kolkhoz}, {"GUID", p.guid},
                 {"LP", p.localPrefix}, {"BEGIN_DATE", p.begin},
                 {"END_DATE", p.end.isValid() ? QVariant(p.end) : QVariant()}, {"STATUS", p.status},
                 {"IDENTIFY", p.identify}});
        core::session().transaction().commitRetaining();
    }
};

// Opens the land card on a plot (and the detail rows `details` names) through its entry, runs
// `body` while it is shown, drops what is still typed and closes it, with OK when `ok`. `id`
// gets what the entry hands back.
inline bool showLandCard(double& id, const std::function<void(plots::TfLand&)>& body, QList<double> details = {},
                         bool ok = false)
{
    plots::TfLand& card = plots::fLand();
    QTimer::singleShot(0, [&] {
        QApplication::setActiveWindow(&card);
        (void)QTest::qWaitForWindowActive(&card);
        body(card);
        for (const auto& l : card.lists())
            if (l->dataSet().editing()) l->dataSet().cancel();
        if (ok) card.accept();
        else card.reject();
    });
    while (details.size() < 6) details << 0;
    return plots::ShowLand(id, true, details[0], details[1], details[2], details[3], details[4], details[5]);
}

} // namespace land::test
