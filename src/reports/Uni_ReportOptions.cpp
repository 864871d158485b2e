/*
 * Edits the column widths of the report sheets and moves them between the spin boxes and the
 * settings file. One index ties together a default, a label, a spin box and, through spinName, its
 * settings key. OK saves the boxes and then accepts, which ShowReportOptions turns into true for
 * its caller. ShowReportOptions makes no call to load, so the boxes open with what the last load
 * or edit left in them.
 */
#include "Uni_ReportOptions.h"

#include "core/AppPaths.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/Messages.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace land::reports {

// Listed in the order of kLabels and of the settings keys: moving an entry gives its default to
// another column.
const std::array<int, TfReportOptions::kCount> TfReportOptions::kDefaults = {30, 15, 5, 5, 5, 5, 15, 5, 15, 15, 15};

namespace {
const QString kSection = QStringLiteral("ReportOptions");

const char* const kLabels[TfReportOptions::kCount] = {
    "Вид права",
    "Наименование хозяйствующего\nсубъекта",
    "Общая площадь земель сельхоз\nназначения,га",
    "Площадь с/х угодий,га",
    "Площадь пашни,га",
    "Прошедшие гос кадастровый учет,га",
    "Кадастровый номер земельного\nучастка",
    "Прошедшие регистрацию в УФРС,га",
    "Правоустанавливающий документ\n(свидетельство, договор аренды)\n№,дата,на какой срок заключен",
    "Наименование арендатора",
    "Документ права",
};

// The widest column a sheet holds, in characters: a width beyond it never reaches a report.
constexpr int kMaxWidth = 255;
} // namespace

QString TfReportOptions::spinName(int index)
{
    // Index 0 carries no number, so the eleventh box is SpinEdit10. A changed scheme would no
    // longer find widths already saved, and load would give the defaults.
    return index == 0 ? QStringLiteral("SpinEdit") : QStringLiteral("SpinEdit%1").arg(index);
}

TfReportOptions::TfReportOptions(QWidget* parent) : ui::ModalForm(parent)
{
    setObjectName(QStringLiteral("fReportOptions"));
    setWindowTitle(QStringLiteral("Настройки отчета"));
    auto* heading = new QLabel(QStringLiteral("Ширина колонок"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto* form = new QFormLayout;
    for (int i = 0; i < kCount; ++i) {
        auto* s = new QSpinBox(this);
        s->setObjectName(spinName(i));
        // A new QSpinBox stops at 99, so without this range a stored width of 120 would be cut to
        // 99 in load.
        s->setRange(1, kMaxWidth);
        s->setValue(kDefaults[static_cast<size_t>(i)]);
        spins_[static_cast<size_t>(i)] = s;
        form->addRow(new QLabel(QString::fromUtf8(kLabels[i]), this), s);
    }
    bOK = new QPushButton(QStringLiteral("OK"), this);
    bOK->setObjectName(QStringLiteral("bOK"));
    connect(bOK, &QPushButton::clicked, this, [this] {
        ui::guarded([this] {
            // Saving comes before accept, so an exception from it leaves the form open with the
            // edits still in the boxes.
            ini::IniFile file(core::settingsFilePath());
            save(file);
            accept();
        });
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

void TfReportOptions::load(const ini::IniFile& file)
{
    // A text that is no whole number, or a width out of range, gives the default width.
    for (int i = 0; i < kCount; ++i) {
        const int fallback = kDefaults[static_cast<size_t>(i)];
        const int v = file.readInteger(kSection, spinName(i), fallback);
        // A bad width is replaced, not clamped: for index 0, both 0 and 300 give 30, where
        // setValue alone would give 1 and 255.
        spins_[static_cast<size_t>(i)]->setValue(v >= 1 && v <= kMaxWidth ? v : fallback);
    }
}

void TfReportOptions::save(ini::IniFile& file) const
{
    for (int i = 0; i < kCount; ++i)
        file.writeString(kSection, spinName(i), spins_[static_cast<size_t>(i)]->text());
}

bool ShowReportOptions()
{
    TfReportOptions& f = fReportOptions();
    if (f.isVisible()) return false;
    // Laid out first, so the centring uses the size it opens with.
    f.adjustSize();
    f.centerOnScreen();
    // The result is read only after a showing that took place; otherwise it could be left from an
    // earlier one.
    if (!f.showModalOnce()) return false;
    return f.result() == QDialog::Accepted;
}

TfReportOptions& fReportOptions()
{
    static TfReportOptions* form = new TfReportOptions;
    return *form;
}

} // namespace land::reports
