#pragma once

#include "core/CoreFixture.h"
#include "core/Uni_DM.h"
#include "platform/db/DataSet.h"
#include "support/ScriptedMessages.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>

namespace land::test {

// The demo database with the program's data module, as the guides find it after a login.
class GuideFixture : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        core::createDM(core::session().transaction());
    }
    void TearDown() override
    {
        core::destroyDM();
        CoreFixture::TearDown();
    }
    db::DataSet& list(const char* name) { return *core::DM().dataSet(QString::fromLatin1(name)); }
    void exec(const QString& sql)
    {
        db::Query q(core::session().transaction(), sql);
        q.execute();
        core::session().transaction().commitRetaining();
    }
    // Runs the test's steps once the modal form is up; the steps end by closing it. A step
    // that fails or throws still closes the form (past its close query), so no test hangs.
    static void whenShown(std::function<void()> steps)
    {
        QTimer::singleShot(0, [steps = std::move(steps)] {
            try {
                steps();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "a step threw: " << e.what();
            }
            if (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                if (open->isVisible()) open->QDialog::done(QDialog::Rejected);
            }
        });
    }
};

} // namespace land::test
