/*
 * Gives each UI test a database of its own with known rows, open datasets over them and helpers to
 * check the outcome. SetUp builds from the database up to the data source, and TearDown releases
 * in reverse, because the later objects are built from pointers or references to the earlier ones.
 * The datasets and the query helpers share the transaction from db_->tx(), so a helper sees what a
 * dataset has posted without a commit.
 */
#pragma once

#include "platform/db/DataSet.h"
#include "platform/db/Query.h"
#include "platform/ui/DataSource.h"
#include "support/ScriptedMessages.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace land::test {

// An embedded database with a small list of persons and a status classifier, a dataset over
// each and a data source for the persons.
class UiFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        db_ = std::make_unique<TestDatabase>(TestDatabase::Mode::Embedded);
        // The tests count on these rows: person 1 alone has a BIRTH and IS_PREPARED set to 1, and
        // persons 1 to 4 carry the statuses 0 to 3 in that order.
        db_->exec(R"(
create table STATUS_LIST (ID smallint not null primary key, NAME varchar(30));
create table PERSON (ID bigint not null primary key, NAME varchar(60), STATUS smallint, BIRTH date,
  IS_PREPARED smallint, AREA numeric(12,3), PARENT_ID bigint, SECRET varchar(20));
insert into STATUS_LIST values (0, 'Новый');
insert into STATUS_LIST values (1, 'Активный');
insert into STATUS_LIST values (2, 'Подтвержденный');
insert into STATUS_LIST values (3, 'Архивный');
insert into PERSON values (1, 'Иванов', 0, '1970-05-01', 1, 10.5, null, 'pw1');
insert into PERSON values (2, 'Петров', 1, null, 0, null, 1, 'pw2');
insert into PERSON values (3, 'Сидоров', 2, null, 0, 3.25, 1, 'pw3');
insert into PERSON values (4, 'Ёлкина', 3, null, 0, null, 2, 'pw4');
)");
        status_ = std::make_unique<db::DataSet>(db_->tx(), "dstStatus");
        status_->setSelectSql("select ID, NAME from STATUS_LIST order by ID");
        status_->open();
        // status_ must exist by now, since the lookup field dereferences it.
        person_ = makePersons("dstPerson");
        source_ = std::make_unique<ui::DataSource>(person_.get());
    }
    void TearDown() override
    {
        source_.reset();
        person_.reset();
        status_.reset();
        db_.reset();
    }

    std::unique_ptr<db::DataSet> makePersons(const QString& name, bool withLookup = true)
    {
        auto ds = std::make_unique<db::DataSet>(db_->tx(), name);
        ds->setSelectSql("select ID, NAME, STATUS, BIRTH, IS_PREPARED, AREA, PARENT_ID, SECRET from PERSON order by ID");
        // SECRET is selected but left out of the insert and the update, so a post does not write
        // it.
        ds->setInsertSql("insert into PERSON (ID, NAME, STATUS, BIRTH, IS_PREPARED, AREA, PARENT_ID) "
                         "values (:ID, :NAME, :STATUS, :BIRTH, :IS_PREPARED, :AREA, :PARENT_ID)");
        ds->setModifySql("update PERSON set NAME = :NAME, STATUS = :STATUS, BIRTH = :BIRTH, "
                         "IS_PREPARED = :IS_PREPARED, AREA = :AREA, PARENT_ID = :PARENT_ID where ID = :OLD_ID");
        ds->setDeleteSql("delete from PERSON where ID = :OLD_ID");
        ds->setRefreshSql("select ID, NAME, STATUS, BIRTH, IS_PREPARED, AREA, PARENT_ID, SECRET from PERSON where ID = :ID");
        if (withLookup) ds->addLookupField("STATUS_NAME", "STATUS", *status_, "ID", "NAME");
        ds->fieldInfo("SECRET").passwordMask = true;
        ds->open();
        return ds;
    }

    QString nameInDb(qint64 id)
    {
        db::Query q(db_->tx(), "select NAME from PERSON where ID = :ID");
        q.setParam("ID", id);
        q.execute();
        return q.eof() ? QStringLiteral("<none>") : q.value(0).toString();
    }
    qint64 countInDb()
    {
        db::Query q(db_->tx(), "select count(*) from PERSON");
        q.execute();
        return q.value(0).toLongLong();
    }

    // Types any text, Cyrillic included (QTest::keyClicks knows only ASCII).
    static void typeText(QWidget* w, const QString& text)
    {
        // The key code comes from the upper-case letter, as Qt's own letter keys do, and the
        // character itself travels as the event's text: 'а' gives the code U+0410 and the text
        // 'а'.
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, w, static_cast<Qt::Key>(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    }

    // Shows a top-level widget and makes it the active window, so shortcuts and focus work.
    static void showActive(QWidget& w)
    {
        w.show();
        QApplication::setActiveWindow(&w);
        w.activateWindow();
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }

    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<db::DataSet> status_;
    std::unique_ptr<db::DataSet> person_;
    std::unique_ptr<ui::DataSource> source_;
    ScriptedMessages messages_;
};

} // namespace land::test
