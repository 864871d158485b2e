#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

namespace land::db { class DataSet; }
namespace land::ui { class DataSource; }

namespace land::forms {

// The entry functions one subsystem offers another, by their names.
namespace entry {
inline const QString Person = QStringLiteral("ShowPerson");
inline const QString Doc = QStringLiteral("ShowDoc");
inline const QString DocResolution = QStringLiteral("ShowDocResolution");
inline const QString Enterprise = QStringLiteral("ShowEnterprise");
inline const QString Land = QStringLiteral("ShowLand");
inline const QString Right = QStringLiteral("ShowRight");
inline const QString Objects = QStringLiteral("ShowObjects");
inline const QString AddressPlan = QStringLiteral("ShowAddressPlan");
inline const QString Okato = QStringLiteral("ShowOKATO");
inline const QString Kolkhoz = QStringLiteral("ShowKolkhoz");
inline const QString SimpleGuide = QStringLiteral("ShowSimpleGuide");
inline const QString TreeGuide = QStringLiteral("ShowTreeGuide");
inline const QString Settle = QStringLiteral("ShowSettle");
inline const QString UnitConversion = QStringLiteral("ShowUnitConversion");
// A guide entry: opens the data module's classifier list it is given as that classifier's
// editor (no OK button); the caption and table are the classifier's own.
inline const QString ClassifierEditor = QStringLiteral("OpenClassifierEditor");
} // namespace entry

// Show<Mode>(var ID; ShowOK; detail identifiers...): true only when left with OK, and only
// then is `id` written.
using CardEntry = std::function<bool(double& id, bool showOK, const QList<double>& details)>;
// ShowSimpleGuide / ShowTreeGuide: the modal result (1 for OK) over a list the caller prepared.
// The tree guide also takes the table whose rights gate its items; the flat guide ignores it.
using GuideEntry = std::function<int(double& id, ui::DataSource* list, const QString& caption,
                                     const QString& tableName, bool showOK)>;
// The extended search over a card's list; `found` gets the chosen record's identifier.
using SearchEntry =
    std::function<void(db::DataSet& list, const QString& captionSuffix, std::function<void(double id)> found)>;

// The card entry registry: a card asks for another card's entry by name, so no subsystem
// includes another's forms (the land and persons cards call each other). Start-up registers
// what is built; an entry not registered leaves its callers' pickers and menu items disabled.
class CardEntries : public QObject {
    Q_OBJECT
public:
    void registerCard(const QString& name, CardEntry entry);
    void registerGuide(const QString& name, GuideEntry entry);
    void registerSearch(SearchEntry entry);
    void unregister(const QString& name);

    bool has(const QString& name) const;
    bool hasSearch() const { return static_cast<bool>(search_); }

    // False when the entry is not registered.
    bool showCard(const QString& name, double& id, bool showOK, const QList<double>& details = {}) const;
    // 0 (not shown) when the entry is not registered.
    int showGuide(const QString& name, double& id, ui::DataSource* list, const QString& caption, bool showOK,
                  const QString& tableName = {}) const;
    void showSearch(db::DataSet& list, const QString& captionSuffix, std::function<void(double id)> found) const;

signals:
    void changed(const QString& name);

private:
    QHash<QString, CardEntry> cards_;
    QHash<QString, GuideEntry> guides_;
    SearchEntry search_;
};

// The program's one registry.
CardEntries& cardEntries();

} // namespace land::forms
