#pragma once

#include "core/CoreFixture.h"
#include "core/Uni_DM.h"
#include "core/Uni_IN_LOG.h"
#include "forms/CardEntries.h"
#include "platform/db/DataSet.h"
#include "platform/ui/DataSetActions.h"
#include "platform/ui/DbGrid.h"
#include "subjects/Uni_Doc.h"
#include "support/ScriptedMessages.h"

#include <QApplication>
#include <QTest>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <initializer_list>

namespace land::test {

// A card or guide entry registered for one test only, as start-up would register the real one.
class ScopedEntry {
public:
    ScopedEntry(const QString& name, forms::CardEntry entry) : name_(name)
    {
        forms::cardEntries().registerCard(name, std::move(entry));
    }
    ScopedEntry(const QString& name, forms::GuideEntry entry) : name_(name)
    {
        forms::cardEntries().registerGuide(name, std::move(entry));
    }
    ~ScopedEntry() { forms::cardEntries().unregister(name_); }
    // A copy would unregister the same name a second time, so the entry stays with the one object
    // that registered it.
    ScopedEntry(const ScopedEntry&) = delete;
    ScopedEntry& operator=(const ScopedEntry&) = delete;

private:
    QString name_;
};

// The documents card on the demo database; test documents 900000000x of district 2.
class DocCardTest : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        core::session().state.UserLocalPrefix = 1; // the region: every district
        core::session().work.WorkDistrictText = QStringLiteral("2    Северный район");
        core::createDM(core::session().transaction());
        core::PendingAction() = 0;
    }
    void exec(const QString& sql, const QVariantList& values = {})
    {
        db::Query q(core::session().transaction(), sql);
        for (int i = 0; i < values.size(); ++i) q.setParam(QStringLiteral("p%1").arg(i), values[i]);
        q.execute();
    }
    void insertDoc(qint64 id, int status, int identify, const QString& num, const QString& type = QStringLiteral("Паспорт"),
                   QDate date = QDate(2010, 3, 4), qint64 person = 2000000001)
    {
        exec("insert into T_PERSON_DOC (ID, PERSON_ID, DOC_TYPE, NUM, DOC_DATE, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
             "values (:p0, :p1, :p2, :p3, :p4, 2, date '2020-01-01', :p5, :p6)",
             {id, person, type, num, date, status, identify});
        core::session().transaction().commitRetaining();
    }
    // `count` documents with IDs kManyDocs + i, numbered "N<i>" but for the hits, numbered
    // "ИСКОМЫЙ-<i>": a list long enough that the hits lie chunks apart.
    static constexpr qint64 kManyDocs = 9100000000;
    void insertManyDocs(int count, std::initializer_list<int> hits)
    {
        QStringList found;
        for (int h : hits) found << QString::number(h);
        exec(QStringLiteral(
                 "execute block as declare i integer = 0; begin while (i < %1) do begin "
                 "insert into T_PERSON_DOC (ID, PERSON_ID, DOC_TYPE, NUM, DOC_DATE, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
                 "values (%2 + :i, 2000000001, 'Паспорт', iif(:i in (%3), 'ИСКОМЫЙ-' || :i, 'N' || :i), "
                 "date '2010-03-04', 2, date '2020-01-01', 0, 0); i = i + 1; end end")
                 .arg(count).arg(kManyDocs).arg(found.join(QStringLiteral(", "))));
        core::session().transaction().commitRetaining();
    }
    // Lists fetch in small chunks while it lives.
    struct SmallChunks {
        SmallChunks() { db::DataSet::setDefaultChunkSize(50); }
        ~SmallChunks() { db::DataSet::setDefaultChunkSize(1000); }
    };
    QVariant docValue(qint64 id, const QString& column)
    {
        return scalar(QStringLiteral("select %1 from T_PERSON_DOC where ID = %2").arg(column).arg(id));
    }
    int logRows(qint64 id, int action)
    {
        return scalar(QStringLiteral("select count(*) from T_LOG_L where ID_RECORD = %1 and ACTION_ID = %2").arg(id).arg(action))
            .toInt();
    }
    // Opens the card through its entry function, runs `body` while it is shown with the grid
    // focused, and closes it with OK or Cancel.
    bool withCard(double& id, bool showOK, const std::function<void(subjects::TfDoc&)>& body, bool ok = false)
    {
        subjects::TfDoc& card = subjects::fDoc();
        QTimer::singleShot(0, [&] {
            QApplication::setActiveWindow(&card);
            card.activateWindow();
            (void)QTest::qWaitForWindowActive(&card);
            card.PageControl->setCurrentWidget(card.grDoc);
            card.grDoc->setFocus();
            QApplication::processEvents();
            body(card);
            if (ok) card.accept();
            else card.reject();
        });
        return subjects::ShowDoc(id, showOK);
    }
    bool trigger(subjects::TfDoc& card, ui::DataSetAction a)
    {
        card.grDoc->setFocus();
        return card.actions().trigger(a);
    }
};

} // namespace land::test
