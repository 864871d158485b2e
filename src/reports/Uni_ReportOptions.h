#pragma once

#include "platform/ui/ModalForm.h"

#include <QString>
#include <array>

class QPushButton;
class QSpinBox;

namespace land::ini { class IniFile; }

namespace land::reports {

// "Настройки отчета": the column widths of the report sheets.
class TfReportOptions : public ui::ModalForm {
    Q_OBJECT
public:
    static constexpr int kCount = 11;
    static const std::array<int, kCount> kDefaults; // 30, 15, 5, 5, 5, 5, 15, 5, 15, 15, 15

    explicit TfReportOptions(QWidget* parent = nullptr);

    // "SpinEdit", "SpinEdit1" ... "SpinEdit10": the controls and their settings keys.
    static QString spinName(int index);
    QSpinBox* spin(int index) const { return spins_[static_cast<size_t>(index)]; }

    void load(const ini::IniFile& file);  // section ReportOptions, defaults when absent
    void save(ini::IniFile& file) const;  // the OK button

    QPushButton* bOK;

private:
    std::array<QSpinBox*, kCount> spins_{};
};

TfReportOptions& fReportOptions();

// "Настройки отчета"; false when the form is already shown.
bool ShowReportOptions();

} // namespace land::reports
