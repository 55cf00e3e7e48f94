// The sheet in which the user picks the local volume the local-disk account
// scans: the volumes offered by the local scanner, each with its path and
// capacity, the account's saved volume preselected; "Start scan" hands the
// choice to the view model, "Cancel" (and Escape) abandons it.
//
//   auto *sheet = new mt::LocalVolumePickerSheet(vm, window);   // a QDialog
//   sheet->open();   // presented by the main window while vm->showLocalVolumePicker()
//
// The list is read off the main thread (VolumePickerSheetChoices), with
// "Loading volumes…" shown until it arrives, once when the sheet is made and
// again whenever the pending account changes while it is open; a read that a
// newer one has replaced is dropped. Neither button closes the sheet itself:
// the view model lowers its flag and the window follows. Return is "Start
// scan"; Escape is "Cancel" (cancelLocalDiskScanPicker); only a window-manager
// close lowers the flag alone. Main thread only.
#pragma once

#include "VolumePickerSheetChoices.h"

#include <QDialog>

#include <cstdint>
#include <optional>
#include <vector>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

namespace mt {

class ScannerViewModelInterface;

class LocalVolumePickerSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 520;
    static constexpr int kMinimumHeight = 480;

    // `system` and `limits`: where the volumes are read and how long each read
    // may take (this machine and the standard limits; tests pass others).
    explicit LocalVolumePickerSheet(ScannerViewModelInterface *vm, QWidget *parent = nullptr,
                                    LocalVolumePickerOptions::SystemView system = LocalVolumePickerOptions::systemView(),
                                    VolumePickerSheetChoices::Limits limits = {});
    ~LocalVolumePickerSheet() override;

    const std::vector<LocalVolumePickerOptions::Choice> &choices() const { return m_choices; }
    // The id of the selected row; empty before the list arrives.
    const QString &selection() const { return m_selection; }
    bool isLoading() const { return m_choices.empty(); }
    QListView *list() const { return m_list; }
    QPushButton *startScanButton() const { return m_start; }
    QPushButton *cancelButton() const { return m_cancel; }
    // Reads the list again (as a change of the pending account does).
    void reloadChoicesAndSelection();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    class Model;
    class Delegate;

    QCoro::Task<> load(uint64_t generation, QString savedPath);
    void present(VolumePickerSheetChoices::Loaded loaded);
    void select(const QString &id);
    void syncButtons();
    void startScan();

    ScannerViewModelInterface *m_vm;
    LocalVolumePickerOptions::SystemView m_system;
    VolumePickerSheetChoices::Limits m_limits;
    std::vector<LocalVolumePickerOptions::Choice> m_choices;
    QString m_selection;
    uint64_t m_generation = 0;
    Model *m_model = nullptr;
    QStackedWidget *m_stack = nullptr;
    QListView *m_list = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_start = nullptr;
};

} // namespace mt
