/*
 * Checks the button wizard that the CmdBtnWizard action opens. Finish gives the main form a
 * one-frame image of the size entered, with a 2000 interval, and marks it modified. A second
 * trigger reopens the same wizard object with its earlier width. Before that, a question about the
 * unsaved button is answered No, and Cancel then leaves an empty, unmodified animation.
 */
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include "app_fixture.h"
#include "button_wizard_form.h"

namespace loomstep {
namespace {

using test::TModalAnswers;
using test::TSettingsSandbox;
using test::TWindow;

TEST(ButtonWizardCommand, FinishedWizardBecomesTheNewModifiedAnimation)
{
    TSettingsSandbox Settings;
    TWindow W;
    TMainForm& Form = *W.Form;
    TModalAnswers Answers;
    Answers.Then([](QWidget* M) {
        auto* Wizard = dynamic_cast<TfmBtnWiz*>(M);
        ASSERT_NE(Wizard, nullptr);
        Wizard->edWidth->setValue(120);
        Wizard->edHeight->setValue(40);
        Wizard->btnFinish->click();
    });
    Form.Actions()["CmdBtnWizard"]->trigger();
    ASSERT_TRUE(Answers.AllUsed());
    ASSERT_EQ(Form.Img().Count, 1);
    EXPECT_EQ(Form.Img().ScreenWidth, 120);
    EXPECT_EQ(Form.Img().ScreenHeight, 40);
    EXPECT_EQ(Form.Img().Frames[0].AnimateInterval, 2000);
    EXPECT_TRUE(Form.Modified());

    // The wizard is kept with its settings; Cancel leaves the new empty animation.
    TfmBtnWiz* Kept = Form.ButtonWizard();
    Answers.Press(QMessageBox::No);  // do not save the button made above
    // The callback captures the kept pointer by value and compares the dialog against it, which
    // proves the wizard object was reused rather than rebuilt.
    Answers.Then([Kept](QWidget* M) {
        EXPECT_EQ(M, Kept);
        EXPECT_EQ(Kept->edWidth->value(), 120);
        Kept->btnCancel->click();
    });
    Form.Actions()["CmdBtnWizard"]->trigger();
    EXPECT_TRUE(Answers.AllUsed());
    EXPECT_EQ(Form.Img().Count, 0);
    EXPECT_FALSE(Form.Modified());
}

}  // namespace
}  // namespace loomstep
