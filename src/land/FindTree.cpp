#include "FindTree.h"

#include "LandTreeTarget.h"
#include "core/Session.h"
#include "core/SqlFragments.h"
#include "core/Uni_DM.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/ui/Messages.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace land::plots {

namespace {

QPointer<TFind_Tree_num> g_form;

const QString kNoData = QStringLiteral("Нет данных!");

// Puts the shared dataset back as the other users of it expect it, whatever the search did.
class FindDataSetScope {
public:
    explicit FindDataSetScope(db::DataSet& ds) : ds_(ds), saved_(ds.selectSql()) {}
    ~FindDataSetScope()
    {
        try {
            ds_.close();
            ds_.setSelectSql(saved_);
        } catch (...) {
            // A close on a lost connection must not end the program; the statement is restored
            // on the next search at the latest.
        }
    }
    FindDataSetScope(const FindDataSetScope&) = delete;
    FindDataSetScope& operator=(const FindDataSetScope&) = delete;

private:
    db::DataSet& ds_;
    QString saved_;
};

qint64 idValue(const QVariant& v) { return v.isNull() ? 0 : v.toLongLong(); }

} // namespace

QString findByCadNumSql()
{
    // The pattern is cast wider than the column so a long text finds nothing instead of
    // being refused; the live version valid on the date comes before archived and deleted ones.
    return QStringLiteral("select l.* from T_LAND l where l.CAD_NUM like cast(:pCad_Num as varchar(255)) "
                          "order by case when l.IDENTIFY <> 3 and l.STATUS <> 3 and %1 then 0 else 1 end, "
                          "l.CAD_NUM, l.ID")
        .arg(core::ValidityWindow(QStringLiteral("l")));
}

TFind_Tree_num::TFind_Tree_num(QWidget* parent) : ui::ModalForm(parent)
{
    setObjectName(QStringLiteral("Find_Tree_num"));
    setWindowTitle(QStringLiteral("Поиск "));
    setWindowFlag(Qt::Tool, true);
    setSizeGripEnabled(true);
    setModal(false);

    Cad_num = new QLineEdit(this);
    Cad_num->setObjectName(QStringLiteral("Cad_num"));
    Cad_num->setMaxLength(255);
    Bit_OK = new QPushButton(QStringLiteral("OK"), this);
    Bit_OK->setObjectName(QStringLiteral("Bit_OK"));
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    // Enter runs the search once, through the edit; the buttons are not default buttons.
    for (QPushButton* b : {Bit_OK, BitBtn2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    auto* main = new QVBoxLayout(this);
    main->addWidget(Cad_num);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Bit_OK);
    buttons->addWidget(BitBtn2);
    main->addLayout(buttons);
    resize(320, 90);

    connect(Bit_OK, &QPushButton::clicked, this, &TFind_Tree_num::Bit_OKClick);
    connect(BitBtn2, &QPushButton::clicked, this, &TFind_Tree_num::BitBtn2Click);
    connect(Cad_num, &QLineEdit::returnPressed, this, &TFind_Tree_num::Bit_OKClick);
}

TFind_Tree_num::~TFind_Tree_num() = default;

void TFind_Tree_num::showEvent(QShowEvent* event)
{
    ui::ModalForm::showEvent(event);
    FormShow();
}

void TFind_Tree_num::FormShow() { Cad_num->clear(); }

void TFind_Tree_num::showOver(LandTreeTarget& card)
{
    target_ = &card;
    QWidget* over = card.window();
    // A child window of the (modal) card stays usable and above it.
    if (over && parentWidget() != over) setParent(over, windowFlags() | Qt::Tool);
    if (isVisible()) {
        FormShow();
    } else {
        show();
    }
    if (over && over->isVisible()) {
        QRect r = frameGeometry();
        r.moveCenter(over->frameGeometry().center());
        move(r.topLeft());
    } else {
        centerOnScreen();
    }
    raise();
    activateWindow();
    Cad_num->setFocus();
}

void TFind_Tree_num::Bit_OKClick()
{
    hide();
    if (target_) ui::guarded([this] { FindLandByCadNum(*target_); });
}

void TFind_Tree_num::BitBtn2Click() { close(); }

void TFind_Tree_num::FindLandByCadNum(LandTreeTarget& card)
{
    const QString number = Cad_num->text();
    if (number.isEmpty()) return;

    db::DataSet* found = core::DM().dataSet(QStringLiteral("dstLand_Find_CadNUM"));
    if (!found) return;
    FindDataSetScope scope(*found);
    found->close();
    found->setSelectSql(findByCadNumSql());
    // The text goes as typed: "%" and "_" keep their LIKE meaning.
    found->setParam(QStringLiteral("pCad_Num"), number);
    found->setParam(QStringLiteral("pDate"), core::session().work.WorkingDate);
    try {
        found->open();
    } catch (const db::ValueRefused& e) {
        ui::ShowError(QStringLiteral("Кадастровый номер: %1").arg(e.reason()));
        return;
    } catch (const db::DbError& e) {
        qWarning().noquote() << "cadastral number search:" << e.text();
        ui::ShowError(QStringLiteral("Не удалось выполнить поиск участка по кадастровому номеру."));
        return;
    }
    if (found->isEmpty()) {
        ui::ShowNotice(kNoData);
        return;
    }
    found->first();
    const qint64 id = found->field(QStringLiteral("ID")).asInt64();
    const qint64 parent = idValue(found->field(QStringLiteral("PARENT_ID")).value());
    found->close();

    card.ReOpenLand(card.farmFilterOn() ? card.farmId() : 0.0, static_cast<double>(parent));
    const bool onLevel = card.locatePlot(id);
    // The reload moved the current plot either way, so its satellites follow it.
    card.dxDBTreeViewChange();
    card.showParent(parent);
    // An archived, deleted or not yet valid version is not on its level: say so rather than
    // leave the tree on some other plot as if it were the one asked for.
    if (!onLevel) ui::ShowNotice(kNoData);
}

TFind_Tree_num& Find_Tree_num()
{
    if (!g_form) g_form = new TFind_Tree_num;
    return *g_form;
}

void showCadastralSearch(LandTreeTarget& card) { Find_Tree_num().showOver(card); }

} // namespace land::plots
