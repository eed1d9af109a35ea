#pragma once

#include <QDialog>

#include "settings.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace loomstep {

// The dialog "Options": the program settings that the user changes by hand.
class TOptionsForm : public QDialog {
public:
    explicit TOptionsForm(QWidget* Parent = nullptr);

    // Shows the dialog filled from Settings; OK writes every value back and returns true.
    bool Execute(TProgramSettings& Settings);

    // The controls, by their names, for whoever drives the dialog.
    QCheckBox* cbShowWelcome;
    QCheckBox* cbUseWizard;
    QComboBox* cbLanguage;
    QRadioButton* rbForever;
    QRadioButton* rbRepeat;
    QSpinBox* seRepeat;
    QSpinBox* seDelay;
    QComboBox* cbDithering;
    QComboBox* cbPalette;
    QLineEdit* edImageEditor;
    QLineEdit* edWebSearchServer;
    QLineEdit* edWebSearchKey;
    QComboBox* cbRecordBackend;
    QCheckBox* cbKeepImages;
    QDoubleSpinBox* seRecovery;

    void Fill(const TProgramSettings& Settings);
    void Store(TProgramSettings& Settings) const;

private:
    void btnBrowseClick();
};

}  // namespace loomstep
