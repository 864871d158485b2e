#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <utility>
#include <vector>

namespace land::forms {

class CardList;

// How a list's coded field is picked: the key written, the name shown beside it, where the
// pick comes from (another card's entry, or a guide over a data-module list), how the name is
// read back and what is checked first. Every name here is the program's own.
struct PickerSpec {
    QString keyField;      // PERSON_ID
    QString displayField;  // PERSON
    // Emptied by Delete, Backspace and Clear in the field; empty: the display and the key.
    QStringList clearFields;
    bool clearable = true;

    // A card entry (ShowPerson) or a guide entry (ShowSimpleGuide, ShowTreeGuide) by name.
    QString entry;
    QList<double> details;  // a card entry's detail identifiers
    // Guides: the data-module list shown (its statements installed by the rights held), the
    // caption and, for the tree guide, the table whose rights gate its items.
    QString guideList;
    QString guideCaption;
    QString guideTable;
    bool classifier = true;    // the guide's list is a classifier of the data module
    qint64 startWhenEmpty = 0; // the start value when the row has no key
    bool savePromptFirst = true; // offer the other lists' typed rows first

    // The name read back: the data-module list (default: the guide's), reopened at the working
    // date when the select rights on `nameRights` are held, located by ID and closed again;
    // `copies` are further row fields taken from the same list row (row field, list column).
    QString nameList;
    QString nameColumn = QStringLiteral("NAME");
    QStringList nameRights;
    std::vector<std::pair<QString, QString>> copies;
    // Replaces that read: the values to write beside the key, by row field.
    std::function<QVariantMap(qint64 id)> lookup;
    // Whether the picked row is there to take (valid on the date, not deleted); a pick it
    // rejects changes nothing and says nothing. Empty: every pick is there.
    std::function<bool(qint64 id)> exists;
    // A refusal of the picked row (the district checks): its message; empty: accepted.
    std::function<QString(qint64 id)> check;
    // Fills in what depends on the row (entry, key, names) before the pick; false stops it.
    std::function<bool(PickerSpec& resolved)> resolve;
    // Around the call: `prepare` false cancels the pick silently; `finish` always follows it.
    std::function<bool()> prepare;
    std::function<void()> finish;
};

// A picker over a guide on a data-module list: the key, the name shown, the guide entry (or a
// card entry with an empty list), the caption, the name's column and the tree guide's table.
inline PickerSpec guidePicker(const char* key, const char* display, const QString& entry, const char* list,
                              const char* caption, const char* nameColumn = "NAME", const char* table = "")
{
    PickerSpec p;
    p.keyField = QString::fromLatin1(key);
    p.displayField = QString::fromLatin1(display);
    p.entry = entry;
    p.guideList = QString::fromLatin1(list);
    p.guideCaption = QString::fromUtf8(caption);
    p.nameColumn = QString::fromLatin1(nameColumn);
    p.guideTable = QString::fromLatin1(table);
    return p;
}

// One picker of a card: its description and its list.
class Picker {
public:
    Picker(CardList& list, PickerSpec spec) : list_(&list), spec_(std::move(spec)) {}
    CardList& list() const { return *list_; }
    const PickerSpec& spec() const { return spec_; }
    QStringList clearFields() const;
    // The entry it calls is registered: its buttons are enabled.
    bool available() const;

private:
    CardList* list_;
    PickerSpec spec_;
};

} // namespace land::forms
