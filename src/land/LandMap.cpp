/*
 * Binds plots of the land card to objects on an external map through a shared GUID, and drives the
 * submenu for opening, searching and closing that map. Menu handlers work outward: they read the
 * card's current plot, then call the map through the shared link. A pick on the map comes back the
 * other way, through a semantic handler that looks the plot up by GUID and moves the card to it. A
 * busy flag keeps such a pick from moving the card while a menu action runs. Bindings live on both
 * sides, in T_LAND.GUID and on the map object, so their writes follow a fixed order.
 */
#include "LandMap.h"

#include "Uni_Land.h"
#include "core/Access.h"
#include "core/AppPaths.h"
#include "core/Session.h"
#include "core/SqlFragments.h"
#include "maplink/Uni_Load_Quillon.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/ui/DbTree.h"
#include "platform/ui/Messages.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QMenu>
#include <QScopeGuard>
#include <QTimer>
#include <QUuid>

namespace land::plots {
namespace {

using gis::GisError;
using gis::IWindowSystem;
using maplink::mapLink;

const QString kLinkLost = QStringLiteral("Потеряна связь с картой!");
const QString kNoData = QStringLiteral("Нет данных!");
const QString kError = QString::fromUtf8(ui::kErrorCaption);

core::Session& s() { return core::session(); }

// The live version of the plot bound to a map object, valid on the working date and visible to
// the user, with what the map shows of it; archived versions and deleted rows never answer.
QString boundPlotSql()
{
    // The result is read by position in OnGetSemanticData: 0 ID, 1 PARENT_ID, 2 CAD_NUM, 3 AREA, 4
    // unit name, 5 category, so a new column belongs at the end. %1 and %2 limit the category
    // subquery (alias c), %3 and %4 the plot (alias l); each alias passed below must match its
    // place. Left joins keep a plot that has no unit or category.
    return QStringLiteral(
               "select first 1 l.ID, l.PARENT_ID, l.CAD_NUM, l.AREA, u.SHORT_NAME, "
               "(select first 1 k.NAME from T_LAND_CHARACTERISTIC c "
               "left join T_LAND_CATEGORY k on k.ID = c.LAND_CATEGORY_ID "
               "where c.LAND_ID = l.ID and c.IDENTIFY <> 3 and %1 and %2 order by c.ID) "
               "from T_LAND l left join T_UNIT_TYPE u on u.ID = l.UNIT_TYPE_ID "
               "where l.GUID = cast(:pGuid as varchar(40)) and l.IDENTIFY <> 3 and l.STATUS <> 3 and %3 and %4 "
               "order by l.ID")
        .arg(core::ValidityWindow(QStringLiteral("c")), core::DistrictVisibility(QStringLiteral("c")),
             core::ValidityWindow(QStringLiteral("l")), core::DistrictVisibility(QStringLiteral("l")));
}

// Supplies the date and district parameters that the fragments of boundPlotSql refer to; pGuid is
// bound separately by the caller. All must be set before the query is executed.
void bindScope(db::Query& q)
{
    q.setParam(QStringLiteral("pDate"), s().work.WorkingDate);
    q.setParam(QStringLiteral("pLocal_Prefix"), s().state.UserLocalPrefix);
    q.setParam(QStringLiteral("pRegion"), s().installation.regionLocalPrefix);
}

// The binding of one plot changed; a synchronised plot becomes changed so the change travels.
void writeGuid(qint64 id, const QString& guid)
{
    // IDENTIFY 1 becomes 2, while 0, 2 and 3 stay as they are, so a plot never synchronised still
    // counts as new. Nothing is committed here: calls belong inside inOneStep.
    db::Query q(s().transaction(), QStringLiteral("update T_LAND set GUID = :pGuid, "
                                                  "IDENTIFY = case when IDENTIFY = 1 then 2 else IDENTIFY end "
                                                  "where ID = :pID"));
    // An empty GUID is stored as SQL null, which is how a plot is unbound; null also never matches
    // the "GUID =" searches.
    q.setParam(QStringLiteral("pGuid"), guid.isEmpty() ? QVariant() : QVariant(guid));
    q.setParam(QStringLiteral("pID"), id);
    q.execute();
}

// Runs a fixed statement without parameters in the session's transaction. The text is read as
// Latin-1, so it must not hold Cyrillic literals.
void statement(const char* text)
{
    db::Query q(s().transaction(), QString::fromLatin1(text));
    q.setParamCheck(false);
    q.execute();
}

// Writes one user operation's bindings: all of them or, on a failure, none.
template <typename F>
void inOneStep(F&& writes)
{
    // The savepoint confines a rollback to these writes; other uncommitted work in the shared
    // transaction survives it.
    statement("savepoint MAP_BINDING");
    try {
        writes();
        statement("release savepoint MAP_BINDING only");
    } catch (...) {
        // A rollback that fails as well is swallowed, so that the caller gets the first error, the
        // one that explains the failure.
        try {
            statement("rollback to savepoint MAP_BINDING");
        } catch (const db::DbError&) {
        }
        throw;
    }
    // Reached only when the writes succeeded. It commits everything pending in the session's
    // transaction, not just the bindings, and keeps the transaction context alive for the datasets
    // open in it.
    s().transaction().commitRetaining();
}

// Another live plot bound to the object, as its number; empty when there is none.
QString holderOf(const QString& guid, qint64 except)
{
    // No date or district condition here, unlike boundPlotSql: a holder outside the user's
    // district, or not valid on the working date, must be noticed too.
    db::Query q(s().transaction(), QStringLiteral("select first 1 ID, CAD_NUM from T_LAND where GUID = cast(:pGuid as "
                                                  "varchar(40)) and ID <> :pID and IDENTIFY <> 3 and STATUS <> 3 "
                                                  "order by ID"));
    q.setParam(QStringLiteral("pGuid"), guid);
    q.setParam(QStringLiteral("pID"), except);
    q.execute();
    // Number and ID travel in one string split by a tab, for example "12:34<TAB>57". A holder
    // without a number still gives "<TAB>57", which is not empty, so it is not mistaken for no
    // holder.
    return q.eof() ? QString() : q.value(1).toString().trimmed() + QLatin1Char('\t') + q.value(0).toString();
}

// Braces and upper case give every new binding one spelling of 38 characters, which fits the
// varchar(40) casts. QString comparison is case-sensitive, so the spelling matters when GUIDs are
// compared.
QString newGuid() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }

// The top 8 bits are the layer, the low 24 the object: 0x03000010 gives layer 3, object 16. Test
// for -1 before unpacking, since it would yield layer 255 and object 0xFFFFFF.
int layerOf(int packed) { return (packed >> 24) & 0xFF; }
int objectOf(int packed) { return packed & 0xFFFFFF; }

// A search across all layers starts from no current layer.
void leaveLayer(gis::IQuillonStarter& starter)
{
    if (starter.CurrentLayer() != -1) starter.LeaveCurrentLayer();
}

// Finds the object in every loaded layer and makes its layer current: layer and object packed
// as the map gives them, or -1 when no layer holds it.
int enterLayerOf(gis::IQuillonStarter& starter, const QString& guid)
{
    const int found = starter.FindInAllLayers(guid);
    // The layer is switched only on a hit; after a miss the map is left with whatever layer the
    // caller had set.
    if (found != -1) {
        starter.SetCurrentLayer(layerOf(found));
        starter.SetLayerMode(starter.CurrentLayer(), 1);
    }
    return found;
}

// The map shows the plot: it answers picks and comes to the front.
void bringUp(maplink::MapLink& link)
{
    link.ConnectMapEvents(link.MapEventSink);
    link.showMapWindow(IWindowSystem::Show::Maximized);
}

} // namespace

LandMap::LandMap(TfLand& card, QMenu& submenu) : card_(card)
{
    // Creates one item and wraps its handler. The scope guard clears busy_ on every way out,
    // including an exception; a flag left set would stop the card from following map picks for
    // good.
    auto add = [&](const char* name, const char* text, void (LandMap::*handler)()) {
        QAction* a = submenu.addAction(QString::fromUtf8(text));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, handler] {
            busy_ = true;
            auto done = qScopeGuard([this] { busy_ = false; });
            ui::guarded([&] { (this->*handler)(); });
        });
        return a;
    };
    Connect_Guide = add("Connect_Guide", "Открыть карту", &LandMap::Connect_GuideClick);
    GUID_Create = add("GUID_Create", "Создать GUID", &LandMap::GUID_CreateClick);
    GUID_Delete = add("GUID_Delete", "Удалить GUID", &LandMap::GUID_DeleteClick);
    getarea = add("getarea", "Площадь участка", &LandMap::getareaClick);
    SubObj = add("SubObj", "Показать на карте", &LandMap::SubObjClick);
    FindGuide = add("FindGuide", "Поиск земельного участка", &LandMap::FindGuideClick);
    Disconnect = add("Disconnect", "Закрыть карту", &LandMap::DisconnectClick);
    connect(&submenu, &QMenu::aboutToShow, this, &LandMap::beforeSubmenu);
    // With this object as context, Qt drops the connection when it is destroyed. The semantic
    // handler below is a plain callback without that protection, so the destructor has to clear
    // it.
    connect(&mapLink(), &maplink::MapLink::linkLost, this, [this] { setLinked(false); });
    mapLink().setSemanticHandler([this](const QString& fguid) { return OnGetSemanticData(fguid); });
    setLinked(false);
    GUID_Delete->setEnabled(false);
}

LandMap::~LandMap()
{
    // The link outlives this object, and its handler captured this; without the reset a later pick
    // would call into a destroyed object.
    mapLink().setSemanticHandler({});
}

// Opening is possible only while the map is closed, the other items only while it is open.
// GUID_Delete is left out because unbinding touches the database alone; beforeSubmenu sets it from
// the current plot.
void LandMap::setLinked(bool open)
{
    Connect_Guide->setEnabled(!open);
    for (QAction* a : {GUID_Create, SubObj, FindGuide, Disconnect, getarea}) a->setEnabled(open);
}

// Brings the items in line with the link's real state, which the constructor's initial "closed"
// does not consult.
void LandMap::setItemsByLink() { setLinked(mapLink().isOpen()); }

void LandMap::beforeSubmenu()
{
    Plot plot;
    GUID_Delete->setEnabled(currentPlot(plot) && !plot.guid.isEmpty());
}

// Fills plot from the card's current row, or returns false and leaves it untouched when the
// dataset is closed or empty. A null PARENT_ID becomes 0, the value ReOpenLand and showParent are
// given for a plot without a parent.
bool LandMap::currentPlot(Plot& plot)
{
    db::DataSet& ds = card_.dstLand();
    if (!ds.active() || ds.isEmpty()) return false;
    plot.id = ds.field(QStringLiteral("ID")).asInt64();
    const QVariant parent = ds.field(QStringLiteral("PARENT_ID")).value();
    plot.parent = parent.isNull() ? 0 : parent.toLongLong();
    plot.guid = ds.field(QStringLiteral("GUID")).asString().trimmed();
    plot.status = ds.field(QStringLiteral("STATUS")).asInt();
    return true;
}

// Checks run from the cheapest refusal to the one that may involve the user: the update right, the
// archived status, then the card's unsaved rows. The first two explain themselves with a notice;
// false means the caller stops without a further message.
bool LandMap::mayChangeBinding(const Plot& plot)
{
    if (!core::CheckAccess(QStringLiteral("T_LAND"), core::Update)) {
        ui::ShowNotice(QStringLiteral("Недостаточно прав для изменения записи."));
        return false;
    }
    // The binding is no change of the plot's record: a confirmed plot, registered land, is bound
    // and unbound like any other. An archived version is history and keeps what it had.
    if (plot.status == 3) {
        ui::ShowNotice(QStringLiteral("Привязка к карте не меняется у архивного участка!"));
        return false;
    }
    // The level is read again afterwards: nothing typed is dropped unasked.
    return card_.Fland_Save_ClosQuery(nullptr);
}

// Rereads the plot's level and returns to the plot. The order matters: the level is reopened
// first, then the row is located, and only then does dxDBTreeViewChange refresh what depends on
// the current plot. The result of locatePlot is not passed on, so a caller that needs certainty
// compares the current ID itself, as OnGetSemanticData does.
void LandMap::showPlotAgain(qint64 id, qint64 parent)
{
    card_.dxDBTreeView->clearSelection();
    card_.ReOpenLand(card_.farmFilterOn() ? card_.FKolkhozID : 0.0, static_cast<double>(parent));
    card_.locatePlot(id);
    card_.dxDBTreeViewChange();
    card_.showParent(card_.farmFilterOn() ? 0 : parent);
    card_.dxDBTreeView->setFocus();
}

// ---- the items ----------------------------------------------------------------------------

void LandMap::Connect_GuideClick()
{
    // The items switch to "open" only after the map has opened and its events are connected;
    // either failure leaves them in the closed state.
    maplink::MapLink& link = mapLink();
    if (!link.OpenMap(core::programDir())) {
        setLinked(false);
        return;
    }
    link.RenameMapWindow(QString::fromUtf8(maplink::MapWindowTitle));
    try {
        link.ConnectMapEvents(link.MapEventSink);
    } catch (const std::exception& e) {
        qWarning().noquote() << "map link: advise failed:" << e.what();
        ui::ShowError(QStringLiteral("Ошибка при установке связи с картой!"), QStringLiteral("Ошибка!"));
        // A map that cannot answer picks is no link: it is let go.
        link.CloseLink();
        setLinked(false);
        return;
    }
    // Started last, so the failure paths above never leave the timer running for a link that was
    // not established.
    link.Timer_Karta->start();
    setLinked(true);
}

void LandMap::GUID_CreateClick()
{
    maplink::MapLink& link = mapLink();
    if (!link.MapStarter) {
        ui::ShowNotice(kLinkLost);
        return;
    }
    Plot plot;
    if (!currentPlot(plot) || !mayChangeBinding(plot)) return;
    if (!ui::Confirm(QStringLiteral("Выбрали участок на карте?"))) return;
    // The question waited in the event loop: the link may have gone meanwhile.
    auto starter = link.MapStarter;
    if (!starter) {
        ui::ShowNotice(kLinkLost);
        return;
    }

    // The selection is read once, before the remaining questions; object and objectGuid then stand
    // for the chosen object through binding and undoing, even if the user selects something else
    // meanwhile.
    gis::ObjectHandle object = 0;
    QString objectGuid;
    try {
        const int selected = starter->SelectedCount();
        if (selected != 1) {
            ui::ShowNotice(selected == 0 ? QStringLiteral("Не выбран участок на карте!")
                                         : QStringLiteral("На карте выбрано несколько участков! Выберите один."));
            return;
        }
        if (starter->CurrentLayer() == -1) {
            ui::ShowNotice(QStringLiteral("Нет редактируемого слоя!"));
            return;
        }
        object = starter->SelectedObject(0);
        objectGuid = starter->ObjectGuid(object).toString().trimmed();
    } catch (const GisError& e) {
        qWarning().noquote() << "map link: reading the selection failed:" << e.what();
        ui::ShowNotice(kLinkLost);
        return;
    }

    if (!objectGuid.isEmpty() && objectGuid == plot.guid) {
        ui::ShowNotice(QStringLiteral("Участок уже привязан к этому объекту карты."));
        return;
    }
    if (!plot.guid.isEmpty() && !ui::Confirm(QStringLiteral("Участок уже привязан к другому объекту карты. Привязать заново?")))
        return;
    // Zero means no other plot has to be unbound.
    qint64 other = 0;
    if (!objectGuid.isEmpty()) {
        const QString holder = holderOf(objectGuid, plot.id);
        if (!holder.isEmpty()) {
            const QString number = holder.section(QLatin1Char('\t'), 0, 0);
            if (!ui::Confirm(QStringLiteral("Объект карты привязан к участку %1. Отвязать его и привязать этот участок?")
                                 .arg(number)))
                return;
            other = holder.section(QLatin1Char('\t'), 1).toLongLong();
        }
    }

    // The object gets a fresh GUID even if it already carried one. The previous holder's GUID
    // would then match nothing on the map, which is why it is cleared in the same step as the new
    // binding.
    const QString guid = newGuid();
    // The map is written before the database: if it refuses, nothing has been stored yet and the
    // operation can simply end.
    try {
        starter->SetObjectGuid(object, guid);
    } catch (const GisError& e) {
        qWarning().noquote() << "map link: writing the GUID into the map failed:" << e.what();
        ui::ShowNotice(kLinkLost);
        return;
    }
    try {
        inOneStep([&] {
            if (other != 0) writeGuid(other, QString());
            writeGuid(plot.id, guid);
        });
    } catch (const std::exception& e) {
        qWarning().noquote() << "map link: binding:" << e.what();
        // The object goes back to what it carried, so no object names a plot that does not know it.
        try {
            starter->SetObjectGuid(object, objectGuid);
        } catch (const GisError&) {
        }
        ui::ShowError(QStringLiteral("Ошибка при записи в базу данных!"), kError);
        return;
    }
    showPlotAgain(plot.id, plot.parent);

    link.showMapWindow(IWindowSystem::Show::Maximized);
    try {
        starter->SaveLayer();
    } catch (const GisError& e) {
        qWarning().noquote() << "map link: saving the layer failed:" << e.what();
        link.showMapWindow(IWindowSystem::Show::Maximized);
        ui::ShowError(QStringLiteral("Ошибка при сохранении слоя в карте!"), kError);
        return;
    }
    link.ConnectMapEvents(link.MapEventSink);
    link.SaveMapDir(core::programDir());
}

// Clears only the database side, so it works with the map closed. The map object keeps its GUID,
// and a later pick of it finds no plot and answers with "Нет данных!".
void LandMap::GUID_DeleteClick()
{
    Plot plot;
    if (!currentPlot(plot) || plot.guid.isEmpty() || !mayChangeBinding(plot)) return;
    if (!ui::Confirm(QStringLiteral("Удалить GUID?"))) return;
    try {
        inOneStep([&] { writeGuid(plot.id, QString()); });
    } catch (const std::exception& e) {
        qWarning().noquote() << "map link: unbinding:" << e.what();
        ui::ShowError(QStringLiteral("Ошибка при изменении в базе данных!"), kError);
        return;
    }
    showPlotAgain(plot.id, plot.parent);
}

void LandMap::SubObjClick()
{
    maplink::MapLink& link = mapLink();
    auto starter = link.MapStarter;
    if (!starter) {
        ui::ShowNotice(kLinkLost);
        return;
    }
    try {
        // The current layer is left even when the plot turns out to have no GUID, because this
        // comes before the plot is read.
        leaveLayer(*starter);
        Plot plot;
        if (!currentPlot(plot) || plot.guid.isEmpty()) {
            ui::ShowNotice(QStringLiteral("GUID = null."));
            return;
        }
        const int found = enterLayerOf(*starter, plot.guid);
        if (found == -1) {
            ui::ShowNotice(QStringLiteral("Нет участка в загруженных слоях!"));
        } else {
            // The object number is unpacked from the search result and used after enterLayerOf has
            // made its layer current.
            starter->ShowObject(objectOf(found));
            bringUp(link);
        }
        link.SaveMapDir(core::programDir());
    } catch (const std::exception& e) {
        qWarning().noquote() << "map link: showing the plot failed:" << e.what();
        ui::ShowError(QStringLiteral("Потеряна свзяь с картой!"), kError);
    }
}

// Searches the current layer only, unlike SubObjClick, and does not change it. FindInLayer
// therefore returns a plain object index that goes to ShowObject without unpacking.
void LandMap::FindGuideClick()
{
    maplink::MapLink& link = mapLink();
    auto starter = link.MapStarter;
    if (!starter) {
        ui::ShowNotice(kLinkLost);
        return;
    }
    Plot plot;
    if (!currentPlot(plot) || plot.guid.isEmpty()) return;
    try {
        const int index = starter->FindInLayer(plot.guid);
        if (index == -1) {
            ui::ShowNotice(QStringLiteral("Нет участка в данном слое!"));
        } else {
            starter->ShowObject(index);
            bringUp(link);
        }
        link.SaveMapDir(core::programDir());
    } catch (const std::exception& e) {
        qWarning().noquote() << "map link: finding the plot failed:" << e.what();
        ui::ShowError(QStringLiteral("Нет редактируемого слоя!"), kError);
    }
}

// Finds the plot as SubObjClick does, but stays quiet when there is no link, no GUID or no
// matching object; a map error is only logged.
void LandMap::getareaClick()
{
    maplink::MapLink& link = mapLink();
    auto starter = link.MapStarter;
    if (!starter) return;
    try {
        leaveLayer(*starter);
        Plot plot;
        if (!currentPlot(plot) || plot.guid.isEmpty()) return;
        const int found = enterLayerOf(*starter, plot.guid);
        if (found != -1) {
            // The plot's own object becomes the selection, so the area is the plot's.
            starter->ShowObject(objectOf(found));
            const QString area = starter->ObjectArea(starter->SelectedObject(0)).toString();
            ui::ShowInfo(QStringLiteral("Площадь участка:  ") + area);
            bringUp(link);
        }
        link.SaveMapDir(core::programDir());
    } catch (const std::exception& e) {
        qWarning().noquote() << "map link: reading the area failed:" << e.what();
    }
}

void LandMap::DisconnectClick()
{
    // The items are reset directly here, without relying on the linkLost signal.
    mapLink().CloseLink();
    setLinked(false);
}

// ---- the callback -------------------------------------------------------------------------

bool LandMap::cardIsFree() const
{
    // During a menu action the handler still holds the plot it read at the start, so a pick must
    // not move the card under it.
    if (!card_.isVisible() || busy_) return false;
    // A question or a picker over the card means one of its operations waits for the user.
    QWidget* modal = QApplication::activeModalWidget();
    // The card may itself be the active modal window, and that does not count as busy.
    if (modal && modal != &card_) return false;
    for (const auto& l : card_.lists())
        if (l->dataSet().editing()) return false;
    return true;
}

// Answers a pick on the map: looks up the plot by the object's GUID, moves the card if it is free,
// then sends the plot's data to the map. Each return gives Ok, even when no plot is found, because
// the user has already been told by a notice.
qint32 LandMap::OnGetSemanticData(const QString& fguid)
{
    db::Query q(s().transaction(), boundPlotSql());
    q.setParam(QStringLiteral("pGuid"), fguid.trimmed());
    bindScope(q);
    q.execute();
    if (q.eof()) {
        ui::ShowNotice(kNoData);
        return gis::hr::Ok;
    }
    const qint64 id = q.value(0).toLongLong();
    const qint64 parent = q.value(1).isNull() ? 0 : q.value(1).toLongLong();
    // Five caption and value pairs in a flat array: even positions hold captions, odd ones values.
    // The values are copied out before the query is closed and the card reloads.
    const std::array<QString, 10> data = {
        QStringLiteral("Кадастровый номер"), q.value(2).toString(),
        QStringLiteral("Единица измерения"), q.value(4).toString(),
        QStringLiteral("Площадь"),           q.value(3).toString(),
        QStringLiteral("Вид угодий"),        QString(),
        QStringLiteral("Категория земли"),   q.value(5).toString()};
    q.close();

    // The card follows the pick only when nothing of it would be disturbed.
    if (cardIsFree()) {
        showPlotAgain(id, parent);
        // The reload may not have reached the plot, so the current row is compared with the picked
        // ID; on a mismatch no data goes to the map. A card that was not free skips this check,
        // and the map still gets its data.
        const bool onCard = card_.dstLand().active() && !card_.dstLand().isEmpty()
            && card_.dstLand().field(QStringLiteral("ID")).asInt64() == id;
        if (!onCard) {
            ui::ShowNotice(kNoData);
            return gis::hr::Ok;
        }
    }
    // Taken only now, since the reload and notices above may have let the link go.
    auto starter = mapLink().MapStarter;
    if (!starter) return gis::hr::Ok;
    starter->ShowSemanticData(data);
    mapLink().showMapWindow(IWindowSystem::Show::Minimized);
    return gis::hr::Ok;
}

} // namespace land::plots
