// Every form fits a 1280x800 screen and keeps its size while it is used.
#include "core/CoreFixture.h"
#include "core_forms/Uni_AdminRole.h"
#include "core_forms/Uni_Calls.h"
#include "core_forms/Uni_Connect.h"
#include "core/Uni_DM.h"
#include "core/Uni_History.h"
#include "core_forms/Uni_Log_Data.h"
#include "core_forms/Uni_Main.h"
#include "core/Uni_Message.h"
#include "core_forms/Uni_Options.h"
#include "core_forms/AddServer.h"
#include "core/ProgramHelp.h"
#include "forms/ListSortSearch.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/ModalForm.h"
#include "reference/Uni_Address_Plan.h"
#include "reference/Uni_Find_Address_Plan.h"
#include "reference/Uni_Kolkhoz.h"
#include "reference/Uni_OKATO.h"
#include "reference/Uni_Settle.h"
#include "reference/Uni_Simple_Guide_Form.h"
#include "reference/Uni_Tree_Guide_Form.h"
#include "reference/Uni_Unit.h"
#include "land/FindTree.h"
#include "land/Uni_Land.h"
#include "reports/Uni_Report.h"
#include "reports/Uni_ReportOptions.h"
#include "subjects/Uni_Doc.h"
#include "subjects/Uni_Doc_Resolution.h"
#include "subjects/Uni_Find2.h"
#include "subjects/Uni_Person.h"
#include "subjects/Uni_Enterprise.h"
#include "subjects/Uni_Right.h"

#include <QTabBar>
#include <QTabWidget>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

using namespace land;

namespace {

// The limit is checked against widget sizes, which in Qt leave out the title bar and window
// border.
const QSize kScreen(1280, 800);

// Every form, made in start-up's order, on the demo database.
class EveryForm : public test::CoreFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it connects the session: createDM() below takes the
        // session's transaction, and the forms are made on the demo database.
        CoreFixture::SetUp();
        core::fConnect();
        core::fMain();
        subjects::fPerson();
        subjects::fEnterprise();
        plots::fLand();
        reference::createSimpleGuideForm(core::programHelp());
        core::createDM(core::session().transaction());
        reference::createTreeGuideForm(core::programHelp());
        core::fOptions();
        subjects::fDoc();
        subjects::fDoc_Resolution();
        subjects::fRight();
        reference::createAddressPlanForm(core::programHelp());
        reference::fUnit();
        core::fAdminRole();
        plots::Find_Tree_num();
        reference::createSettleForm(core::programHelp());
        reference::createKolkhozForm(core::programHelp());
        core::fLog_Data();
        core::Add_Server_Name();
        core::fCalls();
        reference::fFindAddressPlan();
        reference::createFormOKato(core::programHelp());
        subjects::FormFind();
        core::fHistory();
        core::fMessage();
        reports::fReportOptions();
        reports::fReport();
    }
    static std::vector<QWidget*> forms()
    {
        // The forms are gathered from the application's own list of top-level widgets, so a form
        // added to SetUp() is covered without naming it here. The type test leaves out other
        // top-level widgets, such as pop-up menus.
        std::vector<QWidget*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w) || w->inherits("QMainWindow")) out.push_back(w);
        return out;
    }
    static QString nameOf(const QWidget* w) { return w->objectName() + " \"" + w->windowTitle() + "\""; }
    static QSize frameOf(QWidget* w)
    {
        // What the layout needs at least and what the form opens with, the larger of each.
        return w->minimumSizeHint().expandedTo(w->size());
    }
    static std::vector<QLabel*> markers(QWidget* form)
    {
        // A marker is known by its exact text alone. If the caption changes, none is found, and
        // the lower bounds at the end of the two marker tests then fail.
        std::vector<QLabel*> out;
        for (QLabel* l : form->findChildren<QLabel*>())
            if (l->text() == QStringLiteral("СОХРАНИТЬ ЗАПИСЬ Ctrl+S !!!")) out.push_back(l);
        return out;
    }
};

} // namespace

TEST_F(EveryForm, FitsTheScreen)
{
    const auto all = forms();
    // An empty list would let the loop below pass without checking a single form.
    ASSERT_GE(all.size(), 20u);
    for (QWidget* w : all) {
        // A form that has not been shown may still lack its final style and font; polishing
        // applies them before the size hint is read.
        w->ensurePolished();
        const QSize need = frameOf(w);
        EXPECT_LE(need.width(), kScreen.width()) << nameOf(w).toStdString();
        EXPECT_LE(need.height(), kScreen.height()) << nameOf(w).toStdString();
    }
}

TEST_F(EveryForm, KeepsItsSizeWhenTheSearchStepsAndTheEditMarkerShows)
{
    int panels = 0, shownMarkers = 0;
    for (QWidget* w : forms()) {
        const QSize before = w->minimumSizeHint();
        for (auto* panel : w->findChildren<forms::ListSortSearch*>()) {
            ++panels;
            QPushButton* find = panel->findButton();
            const QSize panelBefore = panel->minimumSizeHint();
            find->setText(QStringLiteral("Найти следующее"));
            EXPECT_EQ(panel->minimumSizeHint(), panelBefore) << nameOf(w).toStdString();
            // An unchanged panel hint alone could also mean a clipped caption, so the button's
            // fixed minimum must hold the longer text too.
            EXPECT_GE(find->minimumWidth(), find->sizeHint().width()) << nameOf(w).toStdString(); // not cut
            // The short caption goes back before the form is measured again, which leaves the
            // marker as the one difference in the last comparison.
            find->setText(QStringLiteral("Найти"));
        }
        for (QLabel* marker : markers(w)) {
            ++shownMarkers;
            marker->show();
        }
        // No event loop runs here, so the layout is recomputed at once; otherwise the hint could
        // still be the one from before the marker was shown.
        if (w->layout()) w->layout()->activate();
        EXPECT_EQ(w->minimumSizeHint(), before) << nameOf(w).toStdString();
    }
    EXPECT_GE(panels, 5);
    EXPECT_GE(shownMarkers, 3);
}

TEST_F(EveryForm, TheEditMarkerMovesNothingWhenItShows)
{
    int checked = 0;
    for (QWidget* w : forms()) {
        const auto found = markers(w);
        if (found.empty()) continue;
        // Showing a form smaller than its minimum would make the layout enlarge it. Growing it
        // first keeps that movement out of the comparison.
        w->resize(w->size().expandedTo(w->minimumSizeHint()));
        // Qt treats the form as visible and lays it out, but puts no window on the screen.
        w->setAttribute(Qt::WA_DontShowOnScreen);
        w->show();
        QApplication::processEvents();
        std::vector<std::pair<QWidget*, QRect>> places;
        // Hidden markers are not in this list, so what is compared is the place of their
        // neighbours, each relative to its own parent.
        for (QWidget* child : w->findChildren<QWidget*>())
            if (child->isVisible()) places.emplace_back(child, child->geometry());
        for (QLabel* m : found) m->show();
        QApplication::processEvents();
        for (auto& [child, place] : places) {
            EXPECT_EQ(child->geometry(), place) << nameOf(w).toStdString() << " " << child->metaObject()->className()
                                                << " " << child->objectName().toStdString();
        }
        for (QLabel* m : found) m->hide();
        w->hide();
        ++checked;
    }
    EXPECT_GE(checked, 3);
}

TEST_F(EveryForm, TheExtendedSearchKeepsOneSizeWhenHitsShow)
{
    subjects::TFormFind& f = subjects::FormFind();
    const QSize before = f.size();
    const QSize needBefore = f.minimumSizeHint();
    // The form is not shown, so this changes just what the layout counts: equal hints mean the
    // room for the hits was reserved while the area was hidden.
    f.resultArea->show();
    EXPECT_EQ(f.minimumSizeHint(), needBefore);
    EXPECT_EQ(f.size(), before);
    EXPECT_LE(before.height(), kScreen.height());
}

// A tab whose caption hides behind the tab bar's scroll arrows is a tab nobody finds.
TEST_F(EveryForm, ShowsEveryTabCaptionWhole)
{
    for (QWidget* w : forms()) {
        w->show();
        QApplication::processEvents();
        for (QTabWidget* tabs : w->findChildren<QTabWidget*>()) {
            // A tab widget on a page that is not in front is not visible and may not have its
            // final width yet, so it is passed over.
            if (!tabs->isVisible()) continue;
            EXPECT_LE(tabs->tabBar()->sizeHint().width(), tabs->width())
                << nameOf(w).toStdString() << " " << tabs->objectName().toStdString();
        }
        w->hide();
    }
}
