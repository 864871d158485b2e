#include "Uni_ReportOptions.h"

#include "core/AppPaths.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/Messages.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>

namespace land::reports {

const std::array<int, TfReportOptions::kCount> TfReportOptions::kDefaults = {30, 15, 5, 5, 5, 5, 15, 5, 15, 15, 15};

namespace {
const QString kSection = QStringLiteral("ReportOptions");
}

QString TfReportOptions::spinName(int index)
{
    return index == 0 ? QStringLiteral("SpinEdit") : QStringLiteral("SpinEdit%1").arg(index);
}

TfReportOptions::TfReportOptions(QWidget* parent) : ui::ModalForm(parent)
{
    setObjectName(QStringLiteral("fReportOptions"));
    setWindowTitle(QStringLiteral("Настройки отчета"));
    auto* form = new QFormLayout;
    for (int i = 0; i < kCount; ++i) {
        auto* s = new QSpinBox(this);
        s->setObjectName(spinName(i));
        s->setRange(1, 10000);
        s->setValue(kDefaults[static_cast<size_t>(i)]);
        spins_[static_cast<size_t>(i)] = s;
        form->addRow(QStringLiteral("Ширина столбца %1").arg(i + 1), s);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        ui::guarded([this] {
            ini::IniFile file(core::settingsFilePath());
            save(file);
            accept();
        });
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void TfReportOptions::load(const ini::IniFile& file)
{
    for (int i = 0; i < kCount; ++i)
        spins_[static_cast<size_t>(i)]->setValue(file.readInteger(kSection, spinName(i), kDefaults[static_cast<size_t>(i)]));
}

void TfReportOptions::save(ini::IniFile& file) const
{
    for (int i = 0; i < kCount; ++i)
        file.writeString(kSection, spinName(i), spins_[static_cast<size_t>(i)]->text());
}

TfReportOptions& fReportOptions()
{
    static TfReportOptions* form = new TfReportOptions;
    return *form;
}

} // namespace land::reports
