#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace land::db { class Query; }

namespace land::reports {

// The identifiers the reports form's pickers store, 0 when nothing was picked.
struct ReportFilterIds {
    double person = 0;
    double enterprise = 0;
    double rightType = 0;
    double permittedUseType = 0;
    double landCategory = 0;
    double landGroup = 0;
    double landType = 0;
    double chargeType = 0;
    double periodUnitType = 0;
    double registrationType = 0;
    double object = 0;
    double land = 0;
    double settle = 0;
};

// What the reports form holds when a report button is pressed: the edits' texts as they
// stand, the ticks and the stored identifiers.
struct ReportInputs {
    QString dir;
    QString land;
    QString settle;
    QString person;
    QString enterprise;
    QString rightType;
    QString permittedUseType;
    QString landCategory;
    QString landGroup;
    QString landType;
    bool translateCategory = false;
    QString areaCond = QStringLiteral(">");
    QString area;
    bool isPerson = false;
    bool isEnterprise = false;
    QString chargeType;
    QString period;
    QString periodUnitType;
    bool notRegistrationType = false;
    QString registrationType;
    bool landFree = false;
    bool isInvestment = false;
    QString object;
    bool karta = false;
    ReportFilterIds ids;
    double landParentId = 0;

    // The settlement layout (titles, farm groups, settlement totals) follows the settlement
    // the filter really uses, not a name typed over the edit.
    bool settleChosen() const { return !settle.trimmed().isEmpty() && ids.settle > 0; }
};

// A refusal of the run before anything is made: the message is the user's.
class ReportRefused : public std::runtime_error {
public:
    ReportRefused(const QString& message, const QString& caption = QStringLiteral("Ошибка"));
    const QString& message() const { return message_; }
    const QString& caption() const { return caption_; }

private:
    QString message_;
    QString caption_;
};

// The parameters the report procedures share, in their order, and the two the general
// report adds. Built from the inputs by the form's rules.
struct ReportParams {
    QDate pDate;
    double pPerson_ID = 0;
    double pEnterprise_ID = 0;
    int p = 0;
    double pRight_Type_ID = 0;
    double pCharge_Type_ID = 0;
    int pPeriod = 0;
    double pArea = 0;
    double pPermitted_Use_Type_ID = 0;
    double pLand_Category_ID = 0;
    double pLand_Group_ID = 0;
    double pLand_Type_ID = 0;
    int pNot_Registration_Type = 0;
    double pRegistration_Type_ID = 0;
    double pObject_ID = 0;
    double pLand_ID = 0;
    double pUnit_Type_ID = 0;
    QVariant pArea_Cond; // NULL when no area was given
    int pIs_Investment = 0;
    int pTranslate_Category = 0;
    double pSettle_ID = 0;
    int pIs_Person = 0;
    int pIs_Enterprise = 0;
    QString PNAME_TABLE;
    int pBoolKarta = 1;

    // Name and value of each, in the procedures' order (the general report's two last).
    std::vector<std::pair<QString, QVariant>> values() const;
    // Binds every parameter the statement uses.
    void bind(db::Query& query) const;
};

// An edit holds text when it is not empty once trimmed.
inline bool holdsText(const QString& text) { return !text.trimmed().isEmpty(); }

// The parameters from the inputs. Throws ReportRefused for an area that is not a number, a
// period that is not a whole number, and both holders filled in.
ReportParams buildReportParams(const ReportInputs& in, const QDate& workingDate, const QString& mapTable = {});

// The run's own guards, before anything is shown: the boundary plot (unless the report has its
// own guard), the report's own guard on it (throws ReportRefused), the folder, then the values
// the parameters are read from.
void checkReportInputs(const ReportInputs& in, bool boundaryPlotGuard,
                       const std::function<void(const ReportInputs&)>& reportGuard = {});

} // namespace land::reports
