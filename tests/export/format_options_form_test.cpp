// The options dialog of the animated formats, driven as a user drives it.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "format_options_form.h"
#include "preview_player.h"
#include "settings_sandbox.h"

namespace loomstep {
namespace {

TEditableImage Moving(int Frames)
{
    TEditableImage Img;
    for (int I = 0; I < Frames; ++I) {
        TBitmap32 B(40, 30, 0xFF808080u);
        B.FillRectS(I * 3, 5, I * 3 + 10, 15, 0xFFFF0000u);
        Img.AddFrame32(B);
        Img.Frames[std::size_t(I)].AnimateInterval = 80;
    }
    return Img;
}

bool WaitIdle(const TfmFormatOptions& Form) { return QTest::qWaitFor([&] { return !Form.Busy(); }, 60000); }

}  // namespace

TEST(FormatOptionsForm, PredictsOnAWorkerPlaysTheResultAndRemembersTheChoice)
{
    const TEditableImage Img = Moving(6);
    test::TSettingsSandbox Settings;
    TfmFormatOptions Form(TSaveFormat::sfWebP);
    bool Checked = false;
    QTimer::singleShot(0, &Form, [&] {
        ASSERT_TRUE(WaitIdle(Form));
        // Six frames are fewer than the sample: the prediction is the file itself.
        TFormatOptions O = DefaultFormatOptions(TSaveFormat::sfWebP);
        const auto Expected = EncodeAnimation(FramesOf(Img), TSaveFormat::sfWebP, O);
        EXPECT_EQ(Form.ReadyFile(), Expected);
        EXPECT_EQ(Form.lbPredicted->text(), PredictedSizeText(std::int64_t(Expected.size()), true));
        EXPECT_EQ(Form.Player()->Image().Count(), 6);
        EXPECT_FALSE(Form.edFps->isVisible());

        Form.edQuality->setValue(20);
        EXPECT_TRUE(Form.ReadyFile().empty());  // the shown file is no longer the chosen one
        EXPECT_EQ(Form.lbPredicted->text(), QStringLiteral("Predicting..."));
        ASSERT_TRUE(WaitIdle(Form));
        EXPECT_LT(Form.ReadyFile().size(), Expected.size());
        Form.cbLossless->setChecked(true);
        EXPECT_FALSE(Form.edQuality->isEnabled());
        Form.cbLossless->setChecked(false);
        ASSERT_TRUE(WaitIdle(Form));
        Checked = true;
        Form.btnOk->click();
    });
    ASSERT_TRUE(Form.Execute(Img));
    EXPECT_TRUE(Checked);
    EXPECT_EQ(LoadFormatOptions(TSaveFormat::sfWebP).Quality, 20);
    EXPECT_EQ(Settings.Open()->value(QStringLiteral("Formats/webp/Quality")).toInt(), 20);
    EXPECT_EQ(Form.Options().Quality, 20);
}

TEST(FormatOptionsForm, VideosChooseTheTimingAndCancelStopsTheWorker)
{
    const TEditableImage Img = Moving(40);
    test::TSettingsSandbox Settings;
    TfmFormatOptions Form(TSaveFormat::sfMp4);
    QTimer::singleShot(0, &Form, [&] {
        EXPECT_TRUE(Form.rbExactTiming->isChecked());
        EXPECT_FALSE(Form.edFps->isEnabled());
        EXPECT_FALSE(Form.cbLossless->isVisible());  // H.264 in browsers has no lossless mode
        Form.rbConstantRate->setChecked(true);
        EXPECT_TRUE(Form.edFps->isEnabled());
        ASSERT_TRUE(WaitIdle(Form));
        // Forty frames: a sample predicts the size, and the preview shows the sample.
        EXPECT_TRUE(Form.ReadyFile().empty());
        EXPECT_TRUE(Form.lbPredicted->text().startsWith(QStringLiteral("about ")));
        EXPECT_GT(Form.Player()->Image().Count(), 1);
        Form.edFps->setValue(12);
        Form.reject();  // while the new prediction waits or runs
    });
    EXPECT_FALSE(Form.Execute(Img));
    EXPECT_FALSE(Form.Busy());
    // Cancel remembers nothing.
    EXPECT_EQ(LoadFormatOptions(TSaveFormat::sfMp4).Timing, TVideoTiming::vtExact);
}

}  // namespace loomstep
