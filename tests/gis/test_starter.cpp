// The starter object of the stand-in: the project, layers, GUIDs, the selection, the connection
// point with its picks, and injected faults.
#include "GisFixture.h"
#include "platform/gis/MapWindow.h"

#include <QTest>

using namespace land;
using namespace land::gis;
using land::test::Guid02;
using land::test::Guid35;
using land::test::RecordingSink;

namespace {

class Starter : public test::GisFixture {};

// Turns a call into its result code, so that a test can compare refusals and successes in one
// expression. Only GisError is translated; another exception passes through and fails the test.
qint32 codeOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const GisError& e) {
        return e.code();
    }
    return hr::Ok;
}

// The journal is compared as a whole list, so an extra, missing or reordered call fails.
// CurrentLayer comes before SetLayerMode because openMap calls it to compute that call's argument.
TEST_F(Starter, OpeningAProjectJournalsTheCallsAndShowsObjectOne)
{
    SimGis sim;
    auto starter = openMap(sim);
    EXPECT_EQ(sim.journalTexts(), QStringList({
                                      QStringLiteral("Create()"),
                                      QStringLiteral("StartMap()"),
                                      QStringLiteral("OpenProject(%1)").arg(path_),
                                      QStringLiteral("SetCurrentLayer(0)"),
                                      QStringLiteral("CurrentLayer() = 0"),
                                      QStringLiteral("SetLayerMode(0, 1)"),
                                      QStringLiteral("ShowObject(1)"),
                                  }));
    SimMapApp* app = sim.app();
    // This has to be an ASSERT, since the lines below dereference the pointer.
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->project(), test::sampleProject());
    EXPECT_EQ(app->layerMode(0), 1);
    // Selections hold handles, not indexes, so the layer and object pair is converted through
    // handle() before comparing.
    EXPECT_EQ(app->selection(), std::vector<ObjectHandle>{app->handle(0, 1)});
    EXPECT_EQ(starter->ProjectPath().toString(), path_);
    EXPECT_TRUE(sim.exists(QString::fromUtf8(StartWindowTitle)));
}

TEST_F(Starter, ProjectCallsBeforeStartMapAndBadProjectsFail)
{
    SimGis sim;
    auto starter = sim.Create();
    // Create alone gives a usable starter but no map window; StartMap has to come before a project
    // can be opened.
    EXPECT_EQ(codeOf([&] { starter->OpenProject(path_); }), hr::Fail) << "not started yet";
    EXPECT_FALSE(sim.exists(QString::fromUtf8(StartWindowTitle)));

    starter->StartMap();
    starter->OpenProject(path_);
    // A failed open keeps the project that was loaded.
    EXPECT_EQ(codeOf([&] { starter->OpenProject(dir_.filePath(QStringLiteral("нет.map"))); }), hr::Fail);
    EXPECT_EQ(starter->ProjectPath().toString(), path_);
    EXPECT_EQ(sim.app()->project().layers.size(), 4u);

    // Layers out of range, and a layer mode for "no current layer", are refused.
    EXPECT_EQ(codeOf([&] { starter->SetCurrentLayer(4); }), hr::InvalidArg);
    // The sample has layers 0 to 3, so the 4 above is just past the end. That refusal leaves no
    // layer current, and CurrentLayer then hands SetLayerMode an index it rejects.
    EXPECT_EQ(codeOf([&] { starter->SetLayerMode(starter->CurrentLayer(), 1); }), hr::InvalidArg);
    EXPECT_EQ(codeOf([&] { starter->ShowObject(0); }), hr::Fail) << "no layer is current";

    // Closing the map empties the state without ending the application: the starter still answers,
    // with an empty path, layer -1 and no search hits.
    starter->CloseMap(0);
    EXPECT_EQ(starter->ProjectPath().toString(), QString());
    EXPECT_EQ(starter->CurrentLayer(), -1);
    EXPECT_EQ(starter->FindInAllLayers(Guid35), -1);
}

TEST_F(Starter, SearchesPackLayerAndObject)
{
    SimGis sim;
    auto starter = openMap(sim);

    const int found = starter->FindInAllLayers(Guid35);
    // The layer sits in the bits from 24 up and the object index in the low 24 bits: 3 * 16777216
    // + 5 = 50331653. The next two checks take it apart again.
    EXPECT_EQ(found, 50331653);
    EXPECT_EQ((found >> 24) & 0xFF, 3);
    EXPECT_EQ(found & 0xFFFFFF, 5);
    // In layer 0 the packed value equals the object index. A result of 0 is therefore a hit on the
    // first object, and callers must test for -1 rather than for zero.
    EXPECT_EQ(starter->FindInAllLayers(Guid02), 2);
    EXPECT_EQ(starter->FindInAllLayers(QStringLiteral("{00000000-0000-0000-0000-000000000099}")), -1);
    EXPECT_EQ(starter->FindInAllLayers(QString()), -1) << "unbound objects are not found by an empty GUID";
    // mid(1, 36) drops the opening and closing braces from the 38 characters, leaving a substring
    // that must not match.
    EXPECT_EQ(starter->FindInAllLayers(Guid35.mid(1, 36)), -1) << "GUIDs compare as whole texts";

    // FindInLayer looks in the current layer only.
    EXPECT_EQ(starter->FindInLayer(Guid02), 2);
    EXPECT_EQ(starter->FindInLayer(Guid35), -1);
    // This is how a search result is used: the high part becomes the current layer, then the low
    // part is shown in it. The order matters because ShowObject works on the current layer.
    starter->SetCurrentLayer(found >> 24);
    EXPECT_EQ(starter->FindInLayer(Guid35), 5);
    starter->ShowObject(found & 0xFFFFFF);
    EXPECT_EQ(sim.app()->selection(), std::vector<ObjectHandle>{sim.app()->handle(3, 5)});
    starter->LeaveCurrentLayer();
    EXPECT_EQ(starter->CurrentLayer(), -1);
    EXPECT_EQ(starter->FindInLayer(Guid35), -1);
    EXPECT_EQ(sim.app()->selection().size(), 1u) << "leaving the layer keeps the selection";

    // An index the layer lacks shows nothing and is not an error.
    starter->SetCurrentLayer(1);
    // Layer 1 has objects 0 to 2. The selection made in layer 3 is still in place at this point,
    // so the empty result shows that the call cleared it.
    starter->ShowObject(7);
    EXPECT_TRUE(sim.app()->selection().empty());
}

TEST_F(Starter, BindingWritesTheGuidAndSaveLayerStoresOnlyTheCurrentLayer)
{
    SimGis sim;
    auto starter = openMap(sim);
    // The reference is valid as long as the application runs, which it does to the end of this
    // test.
    SimMapApp& app = *sim.app();
    const QString guid = QStringLiteral("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}");

    // The object of layer 0 selected by the user, bound as the land card does.
    app.setSelection({app.handle(0, 0)});
    // The user's selection is reached through the starter, as a handle, and the handle is what
    // gets bound. The current layer plays no part in choosing the object.
    starter->SetObjectGuid(starter->SelectedObject(0), guid);
    EXPECT_EQ(starter->ObjectGuid(app.handle(0, 0)).toString(), guid);
    // The hit is layer 0, object 0, which packs to 0.
    EXPECT_EQ(starter->FindInAllLayers(guid), 0);
    EXPECT_EQ(starter->FindInAllLayers(guid.toLower()), -1) << "GUIDs compare as exact texts";
    EXPECT_TRUE(app.isModified());
    // An edit in another layer, which SaveLayer on layer 0 must not write.
    starter->SetObjectGuid(app.handle(1, 1), QStringLiteral("{11111111-1111-1111-1111-111111111111}"));

    starter->SaveLayer();
    // The file is parsed afresh instead of asking the starter, whose copy in memory also holds the
    // unsaved edit in layer 1.
    const MapProject onDisk = readMapProject(path_);
    EXPECT_EQ(onDisk.layers[0].objects[0].guid, guid);
    EXPECT_EQ(onDisk.layers[1].objects[1].guid, QString());
    EXPECT_EQ(onDisk.layers[0].objects[0].label, QStringLiteral("Поле 0.0"));

    // Rebinding overwrites; the new one is what a reload finds.
    const QString rebound = QStringLiteral("{3F2504E0-4F89-11D3-9A0C-0305E82C3302}");
    starter->SetObjectGuid(app.handle(0, 0), rebound);
    starter->SaveLayer();
    // Opening again replaces the project in memory with the one on disk, so the searches below see
    // what was saved.
    starter->OpenProject(path_);
    EXPECT_EQ(starter->FindInAllLayers(guid), -1);
    EXPECT_EQ(starter->FindInAllLayers(rebound), 0);
}

TEST_F(Starter, BindingWithoutSelectionLayerOrValidHandleFails)
{
    SimGis sim;
    auto starter = openMap(sim);
    SimMapApp& app = *sim.app();
    // Taken before the project is reopened, to be compared with the handle the same object gets
    // afterwards.
    const ObjectHandle before = app.handle(0, 0);

    app.setSelection({});
    // An empty selection is reported as handle 0 rather than as an error. The error comes one step
    // later, when that 0 is passed on as if it named an object.
    EXPECT_EQ(starter->SelectedObject(0), 0);
    EXPECT_EQ(codeOf([&] { starter->SetObjectGuid(starter->SelectedObject(0), Guid02); }), hr::InvalidArg);
    EXPECT_EQ(codeOf([&] { starter->ObjectGuid(0); }), hr::InvalidArg);
    EXPECT_EQ(codeOf([&] { starter->ObjectArea(-5); }), hr::InvalidArg);

    // Leaving the layer does not close the project, so the failure of SaveLayer comes from the
    // missing current layer alone.
    starter->LeaveCurrentLayer();
    EXPECT_EQ(codeOf([&] { starter->SaveLayer(); }), hr::Fail) << "SaveLayer needs a current layer";

    // After the project is opened again, old handles name nothing.
    starter->OpenProject(path_);
    // The same layer and index get a new handle after a reload. A caller that kept the old one
    // gets an error instead of silently binding an object of the new project.
    EXPECT_NE(app.handle(0, 0), before);
    EXPECT_EQ(codeOf([&] { starter->SetObjectGuid(before, Guid02); }), hr::InvalidArg);
}

TEST_F(Starter, SelectionIsReadInOrderWithGuidsAndAreas)
{
    SimGis sim;
    auto starter = openMap(sim);
    SimMapApp& app = *sim.app();
    // Across layers, an unbound object among them, and a handle that names nothing dropped.
    app.setSelection({app.handle(3, 5), app.handle(1, 0), app.handle(0, 2), 987654});

    ASSERT_EQ(starter->SelectedCount(), 3);
    QStringList guids;
    // The unbound object yields an empty text in its place, so position i in the list still
    // belongs to selected object i.
    for (int i = 0; i < starter->SelectedCount(); ++i) guids << starter->ObjectGuid(starter->SelectedObject(i)).toString();
    EXPECT_EQ(guids, QStringList({Guid35, QString(), Guid02}));
    // With three objects selected the valid indexes are 0 to 2. One past the end and -1 both give
    // handle 0 without throwing.
    EXPECT_EQ(starter->SelectedObject(3), 0);
    EXPECT_EQ(starter->SelectedObject(-1), 0);
    // The outline is a square of side 10, so the area is 100. The same value read as text is
    // "100", with no decimal part.
    EXPECT_DOUBLE_EQ(starter->ObjectArea(starter->SelectedObject(0)).toDouble(), 100.0);
    EXPECT_EQ(starter->ObjectArea(starter->SelectedObject(0)).toString(), QStringLiteral("100"));

    app.setSelection({});
    EXPECT_EQ(starter->SelectedCount(), 0);
}

TEST_F(Starter, InjectedFaults)
{
    // One row per operation: the operation told to fail, a call that reaches it, and the code the
    // caller must see.
    struct Case {
        Op op;
        std::function<void(IQuillonStarter&)> call;
        qint32 code;
    };
    // Some rows need a preparing call: ObjectGuid first asks for the selected object, and Advise
    // first asks for the connection point. Faults are set per operation, so the preparing call
    // succeeds and the code comes from the operation named in the row.
    const Case cases[] = {
        {Op::StartMap, [](IQuillonStarter& s) { s.StartMap(); }, hr::Fail},
        {Op::OpenProject, [this](IQuillonStarter& s) { s.OpenProject(path_); }, hr::Fail},
        {Op::SelectedCount, [](IQuillonStarter& s) { s.SelectedCount(); }, hr::Fail},
        {Op::SelectedObject, [](IQuillonStarter& s) { s.SelectedObject(0); }, hr::Fail},
        {Op::ObjectGuid, [](IQuillonStarter& s) { s.ObjectGuid(s.SelectedObject(0)); }, hr::Fail},
        {Op::SaveLayer, [](IQuillonStarter& s) { s.SaveLayer(); }, hr::Fail},
        {Op::CurrentLayer, [](IQuillonStarter& s) { s.CurrentLayer(); }, hr::Fail},
        {Op::FindConnectionPoint, [](IQuillonStarter& s) { s.FindConnectionPoint(IID_IMain_Tracing); }, hr::NoConnectionPoint},
        {Op::Advise, [](IQuillonStarter& s) { s.FindConnectionPoint(IID_IMain_Tracing).Advise(std::make_shared<RecordingSink>()); }, hr::Fail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(opName(c.op).toStdString());
        // A new SimGis per row keeps journal entries and pending faults of one row out of the
        // next.
        SimGis sim;
        auto starter = openMap(sim);

        // Set after openMap, which itself uses StartMap, OpenProject and CurrentLayer and would
        // otherwise use up the two faults.
        sim.failNext(c.op, 2);
        EXPECT_EQ(codeOf([&] { c.call(*starter); }), c.code);
        EXPECT_EQ(codeOf([&] { c.call(*starter); }), c.code);
        // The third call must fully succeed, so it relies on what openMap left behind: a current
        // layer for SaveLayer and a selected object for ObjectGuid.
        EXPECT_EQ(codeOf([&] { c.call(*starter); }), hr::Ok) << "failNext wears off";
        // Failed calls are journaled too. The filter also needs the failed flag, since the journal
        // holds successful calls of the same operation.
        const auto failed = std::count_if(sim.journal().begin(), sim.journal().end(),
                                          [&](const SimCall& call) { return call.op == c.op && call.failed; });
        EXPECT_EQ(failed, 2);

        // Three failures in a row go past the two that failNext gave, and success returns only
        // after clearFaults.
        sim.failAlways(c.op);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(codeOf([&] { c.call(*starter); }), c.code);
        sim.clearFaults();
        EXPECT_EQ(codeOf([&] { c.call(*starter); }), hr::Ok);
    }
}

TEST_F(Starter, CreateFailsAsAnUnregisteredClass)
{
    SimGis sim;
    // Without a count the fault covers one call, as the successful Create at the end shows. The
    // failed one leaves a journal entry but no application.
    sim.failNext(Op::Create);
    EXPECT_EQ(codeOf([&] { sim.Create(); }), hr::ClassNotRegistered);
    EXPECT_EQ(sim.app(), nullptr);
    EXPECT_EQ(sim.journalTexts(), QStringList{QStringLiteral("Create() failed")});
    EXPECT_NE(sim.Create(), nullptr);
}

TEST_F(Starter, ConnectionPointAdvisesOnlyTheProgramsInterface)
{
    SimGis sim;
    auto starter = openMap(sim);
    // The starter's own interface is not one that sinks can be advised for, so asking for it is
    // refused with the same code as a missing connection point.
    EXPECT_EQ(codeOf([&] { starter->FindConnectionPoint(IID_IQuillonStarter); }), hr::NoConnectionPoint);
    IConnectionPoint& point = starter->FindConnectionPoint(IID_IMain_Tracing);
    EXPECT_EQ(codeOf([&] { point.Advise(nullptr); }), hr::InvalidArg);
    // Advise returns a cookie, which is what Unadvise takes. Two sinks of the same type get
    // different cookies, so one can be removed without touching the other.
    const int first = point.Advise(std::make_shared<RecordingSink>());
    const int second = point.Advise(std::make_shared<RecordingSink>());
    EXPECT_NE(first, second);
    EXPECT_EQ(sim.app()->sinkCount(), 2);
    point.Unadvise(first);
    // A cookie is spent once used. The second Unadvise is refused and leaves the remaining sink in
    // place, so the count stays at 1.
    EXPECT_EQ(codeOf([&] { point.Unadvise(first); }), hr::NoConnection);
    EXPECT_EQ(sim.app()->sinkCount(), 1);
}

// pick() queues a delivery and pump() runs it. The receivers are settled at delivery, not at the
// pick, which is why a sink removed in between hears nothing.
TEST_F(Starter, APickArrivesThroughTheEventLoopOnlyAtAdvisedSinks)
{
    SimGis sim;
    auto starter = openMap(sim);
    auto advised = std::make_shared<RecordingSink>();
    auto dropped = std::make_shared<RecordingSink>();
    auto never = std::make_shared<RecordingSink>();  // made, never advised
    IConnectionPoint& point = starter->FindConnectionPoint(IID_IMain_Tracing);
    point.Advise(advised);
    const int cookie = point.Advise(dropped);

    sim.app()->pick(Guid35);
    EXPECT_TRUE(advised->guids.isEmpty()) << "a pick never arrives inside the call that made it";
    point.Unadvise(cookie);  // between the pick and its delivery
    pump();
    EXPECT_EQ(advised->guids, QStringList{Guid35});
    EXPECT_TRUE(dropped->guids.isEmpty());
    EXPECT_TRUE(never->guids.isEmpty());
    // The 0 is the sink's own answer, hr::Ok, which RecordingSink returns when no answer is
    // scripted.
    EXPECT_TRUE(sim.journalTexts().contains(QStringLiteral("OnGetSemanticData(%1) = 0").arg(Guid35)));

    // A second run of the event loop would expose a delivery that was left in the queue.
    pump();
    EXPECT_EQ(advised->guids.size(), 1) << "delivered once";
}

TEST_F(Starter, TheSinkAnswersThroughTheStarterWhileItIsCalled)
{
    SimGis sim;
    auto starter = openMap(sim);
    auto sink = std::make_shared<RecordingSink>();
    // Runs inside pump(), while the application is still in the middle of its call to the sink, so
    // the starter has to accept a call at that moment. The captured references are valid because
    // the pump happens within this test.
    sink->answer = [&](const QString& guid) {
        // Ten texts in pairs of name and value: names at even positions, values at odd ones. The
        // empty value at position 7 must be kept, or the pair after it would shift.
        starter->ShowSemanticData({QStringLiteral("Кадастровый номер"), guid, QStringLiteral("Единица измерения"),
                                   QStringLiteral("га"), QStringLiteral("Площадь"), QStringLiteral("12,5"),
                                   QStringLiteral("Вид угодий"), QString(), QStringLiteral("Категория земли"),
                                   QStringLiteral("Земли сельхозназначения")});
        return hr::Ok;
    };
    starter->FindConnectionPoint(IID_IMain_Tracing).Advise(sink);
    sim.app()->pick(Guid02);
    pump();

    const auto& data = sim.app()->semanticData();
    // The data is optional and stays unset until ShowSemanticData is called, so this must hold
    // before the positions are read.
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ((*data)[1], Guid02);
    EXPECT_EQ((*data)[7], QString());
    EXPECT_EQ((*data)[9], QStringLiteral("Земли сельхозназначения"));
    // The answer is journaled inside the delivery, after it began.
    const QStringList calls = sim.journalTexts({Op::OnGetSemanticData, Op::ShowSemanticData});
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(calls[0].startsWith(QStringLiteral("OnGetSemanticData(")));
    EXPECT_TRUE(calls[1].startsWith(QStringLiteral("ShowSemanticData(Кадастровый номер, ")));
}

// A sink can fail by returning an error code or by throwing. Both must end up as a failed journal
// entry, and neither may escape into pump().
TEST_F(Starter, FailingOrThrowingSinksAreJournaledAndDoNotStopOthers)
{
    SimGis sim;
    auto starter = openMap(sim);
    auto failing = std::make_shared<RecordingSink>();
    failing->answer = [](const QString&) { return hr::Fail; };
    auto throwing = std::make_shared<RecordingSink>();
    throwing->answer = [](const QString&) -> qint32 { throw std::runtime_error("boom"); };
    auto fine = std::make_shared<RecordingSink>();
    IConnectionPoint& point = starter->FindConnectionPoint(IID_IMain_Tracing);
    point.Advise(failing);
    point.Advise(throwing);
    // Advised last, after the two that fail, so its receiving the pick shows that the delivery
    // went on past them.
    point.Advise(fine);

    sim.app()->pick(Guid02);
    pump();
    EXPECT_EQ(fine->guids, QStringList{Guid02});
    const auto failed = std::count_if(sim.journal().begin(), sim.journal().end(), [](const SimCall& c) {
        return c.op == Op::OnGetSemanticData && c.failed;
    });
    EXPECT_EQ(failed, 2);
}

// Sinks are called in the order they were advised, which lets the first one change what happens to
// those behind it.
TEST_F(Starter, ASinkThatEndsTheLinkWhileCalledStopsTheDelivery)
{
    SimGis sim;
    auto starter = openMap(sim);
    IConnectionPoint& point = starter->FindConnectionPoint(IID_IMain_Tracing);
    auto first = std::make_shared<RecordingSink>();
    auto second = std::make_shared<RecordingSink>();
    auto third = std::make_shared<RecordingSink>();
    point.Advise(first);
    const int secondCookie = point.Advise(second);
    point.Advise(third);
    // Removes the second sink while the delivery is under way. The delivery must notice this
    // before it reaches that sink and still go on to the third.
    first->answer = [&](const QString&) {
        point.Unadvise(secondCookie);
        return hr::Ok;
    };
    sim.app()->pick(Guid02);
    pump();
    EXPECT_TRUE(second->guids.isEmpty()) << "unadvised before its turn";
    EXPECT_EQ(third->guids, QStringList{Guid02});

    // The application ends inside the first answer: nobody else hears of the pick.
    third->guids.clear();
    // Replaces the earlier answer, which would otherwise try to spend the second sink's cookie
    // again. The list of the third sink was cleared first, so that an empty list speaks for this
    // pick alone.
    first->answer = [&](const QString&) {
        sim.postQuit(*sim.findWindow(QString::fromUtf8(StartWindowTitle)));
        return hr::Ok;
    };
    sim.app()->pick(Guid35);
    pump();
    EXPECT_TRUE(third->guids.isEmpty());
    EXPECT_EQ(sim.runningApps(), 0);
}

TEST_F(Starter, NoPickArrivesFromAnApplicationThatEnded)
{
    SimGis sim;
    auto starter = openMap(sim);
    auto sink = std::make_shared<RecordingSink>();
    starter->FindConnectionPoint(IID_IMain_Tracing).Advise(sink);
    sim.app()->pick(Guid02);
    // The quit comes after the pick is queued and before the event loop runs, so the waiting
    // delivery has to be dropped.
    ASSERT_TRUE(sim.postQuit(*sim.findWindow(QString::fromUtf8(StartWindowTitle))));
    pump();
    EXPECT_TRUE(sink->guids.isEmpty());
    // The starter object outlives its application. Calls on it are safe to make but are refused
    // with ServerUnavailable.
    EXPECT_EQ(codeOf([&] { starter->CurrentLayer(); }), hr::ServerUnavailable);
    EXPECT_EQ(codeOf([&] { starter->FindConnectionPoint(IID_IMain_Tracing); }), hr::ServerUnavailable);
}

TEST_F(Starter, ClickingTheMapWindowSelectsAndPicks)
{
    // The option gives the application a real MapWindow, which the mouse needs. The tests above
    // run without it.
    SimGis sim(SimGis::Options{true});
    auto starter = openMap(sim);
    auto sink = std::make_shared<RecordingSink>();
    starter->FindConnectionPoint(IID_IMain_Tracing).Advise(sink);
    SimMapApp& app = *sim.app();
    MapWindow* window = app.mapWindow();
    ASSERT_NE(window, nullptr);
    // The size is fixed before any position is computed, because centreOf returns window
    // coordinates.
    window->resize(400, 300);
    const ObjectHandle bound = app.handle(3, 5), unbound = app.handle(1, 1), other = app.handle(0, 2);
    // Confirms that the two mappings agree, object to point and point to object, before clicks
    // rely on them.
    ASSERT_EQ(window->objectAt(window->centreOf(bound)), bound);

    QTest::mouseClick(window, Qt::LeftButton, {}, window->centreOf(bound));
    // The selection changes within the click itself, while the pick needs the event loop, hence
    // the pump after this line.
    EXPECT_EQ(app.selection(), std::vector<ObjectHandle>{bound});
    pump();
    EXPECT_EQ(sink->guids, QStringList{Guid35});

    // An unbound object is selected without a pick; Ctrl extends the selection.
    QTest::mouseClick(window, Qt::LeftButton, Qt::ControlModifier, window->centreOf(unbound));
    QTest::mouseClick(window, Qt::LeftButton, Qt::ControlModifier, window->centreOf(other));
    EXPECT_EQ(app.selection(), (std::vector<ObjectHandle>{bound, unbound, other}));
    pump();
    // Two clicks add one GUID: the unbound object is skipped, and the list goes from one entry to
    // two.
    EXPECT_EQ(sink->guids, QStringList({Guid35, Guid02}));
    EXPECT_EQ(starter->SelectedCount(), 3);

    // Between the outlines: nothing under the pointer clears the selection.
    const QPoint gap = (window->centreOf(app.handle(0, 0)) + window->centreOf(app.handle(0, 1))) / 2;
    ASSERT_EQ(window->objectAt(gap), 0);
    QTest::mouseClick(window, Qt::LeftButton, {}, gap);
    EXPECT_TRUE(app.selection().empty());
    // A click on nothing must not send a pick either, so the count stays at two.
    pump();
    EXPECT_EQ(sink->guids.size(), 2);
}

} // namespace
