// A role that may only read a reference book types into its forms and changes nothing.

#include "GuideFixture.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"
#include "reference/ClassifierItems.h"
#include "reference/Uni_Address_Plan.h"
#include "reference/Uni_Kolkhoz.h"
#include "reference/Uni_OKATO.h"
#include "reference/Uni_Settle.h"
#include "reference/Uni_Unit.h"

#include <QApplication>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <set>

using namespace land;
using land::test::ScriptedMessages;

namespace {

class ReadOnlyBooksTest : public test::GuideFixture {
protected:
    // Brings the page that holds the control to the front, as a user's click on its tab does.
    static void reveal(QWidget* w)
    {
        // Walks from the control up to the top window. Wherever the parent is a stack of pages,
        // the child just reached is the page to show, so nested stacks open as well. A control on
        // a hidden page could not take the focus.
        for (QWidget* child = w; child && child->parentWidget(); child = child->parentWidget())
            if (auto* pages = qobject_cast<QStackedWidget*>(child->parentWidget())) pages->setCurrentWidget(child);
    }
    // Types into every data-aware control of the form on its current record, and notes each
    // control's dataset.
    static void typeEverywhere(QWidget& form, std::set<db::DataSet*>& touched, int& typedInto)
    {
        // Closed datasets are left out, and the set holds a dataset shared by several controls
        // once.
        auto note = [&](const ui::DataSource* s) {
            if (s && s->dataSet() && s->dataSet()->active()) touched.insert(s->dataSet());
        };
        auto typeInto = [&](QWidget* target) {
            reveal(target);
            // The page switch is processed first, so that the control is visible when it asks for
            // the focus.
            QApplication::processEvents();
            target->setFocus();
            QTest::keyClicks(target, "7z");
            QTest::keyClick(target, Qt::Key_Delete);
            // Counts the controls and cells tried, whether or not they took the keys.
            ++typedInto;
        };
        for (ui::DbEdit* e : form.findChildren<ui::DbEdit*>()) {
            note(e->dataSource());
            typeInto(e);
        }
        for (ui::DbMemo* m : form.findChildren<ui::DbMemo*>()) {
            note(m->dataSource());
            typeInto(m);
        }
        for (ui::DbPickEdit* p : form.findChildren<ui::DbPickEdit*>()) {
            note(p->dataSource());
            // The keys go to the inner line edit. The button is the other way to choose a value,
            // so it must be disabled too.
            typeInto(p->lineEdit());
            EXPECT_FALSE(p->button()->isEnabled()) << p->objectName().toStdString();
        }
        for (ui::DbGrid* g : form.findChildren<ui::DbGrid*>()) {
            note(g->dataSource());
            // An empty grid has no cell to type into, but its dataset has already been noted
            // above.
            if (!g->model() || g->model()->rowCount() == 0) continue;
            for (int c = 0; c < g->model()->columnCount(); ++c) {
                reveal(g);
                g->setCurrentIndex(g->model()->index(0, c));
                typeInto(g);
            }
        }
    }
};

} // namespace

TEST_F(ReadOnlyBooksTest, TheAnalystTypesIntoEveryBookAndNothingChanges)
{
    connectAs("analyst");
    struct Book {
        const char* name;
        std::function<void()> open;
    };
    double id = 0;
    const Book books[] = {
        {"Вид угодий", [] { reference::OpenClassifierEditor("dstLand_Type"); }},
        {"Группа земель", [] { reference::OpenClassifierEditor("dstLand_Group"); }},
        {"Сельские поселения", [&id] { reference::ShowSettle(id, false); }},
        {"Колхозы", [&id] { reference::ShowKolkhoz(id, false); }},
        {"Преобразование единиц измерения", [] { reference::ShowUnitConversion(); }},
        {"ОКАТО", [&id] {
             core::DM().prepareClassifier(QStringLiteral("dstOKATO"));
             reference::ShowOKATO(id, false);
         }},
        {"Адресный план", [&id] { reference::ShowAddressPlan(id, false); }},
    };
    ScriptedMessages said; // any question asked is a failure
    for (const Book& b : books) {
        SCOPED_TRACE(b.name);
        // Cleared for each book, so that a question is blamed on the book that asked it.
        said.clear();
        bool shown = false;
        int typedInto = 0;
        std::set<db::DataSet*> touched;
        std::vector<QString> states;
        // Registered before b.open(), because the checks have to run while the form is up. A
        // failed ASSERT leaves only this lambda; shown then stays false and the check after
        // b.open() fails too.
        whenShown([&] {
            auto* form = QApplication::activeModalWidget();
            ASSERT_NE(form, nullptr);
            shown = true;
            typeEverywhere(*form, touched, typedInto);
            // States are read while the form is open and the names are copied, so nothing after
            // b.open() follows a dataset pointer that may have died with its form.
            for (db::DataSet* d : touched)
                if (d->state() != db::DataSetState::Browse) states.push_back(d->name());
        });
        b.open();
        EXPECT_TRUE(shown);
        // Guards against an empty pass: a form with nothing to type into would satisfy the state
        // and message checks below.
        EXPECT_GT(typedInto, 0);
        EXPECT_FALSE(touched.empty());
        EXPECT_TRUE(states.empty()) << "in edit: " << QStringList(states.begin(), states.end()).join(", ").toStdString();
        EXPECT_TRUE(said.empty()) << said.texts().join("|").toStdString();
    }
    // One count after the loop covers all the books, so a row found here does not tell which of
    // them wrote it.
    EXPECT_EQ(scalar("select count(*) from T_LOG_L").toInt(), 0);
}
