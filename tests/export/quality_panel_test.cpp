// The optimised save dialog's quality panel: the quality mode's file, the size search, and the
// lists it takes over.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include "optimize_form.h"
#include "preview_player.h"
#include "quality_save.h"

namespace loomstep {
namespace {

// Frames of a soft gradient that moves on, large enough for the quality to matter.
TEditableImage Moving(int Frames, int W, int H)
{
    // Red shifts by 3 pixels per frame and blue mixes X * Y / 7 with the frame index times 5,
    // modulo 256, so neighbouring pixels and frames differ.
    TEditableImage Img;
    for (int I = 0; I < Frames; ++I) {
        TBitmap32 B(W, H);
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X)
                B.SetPixel(X, Y, Color32(std::uint8_t((X + 3 * I) * 255 / (W + 3 * Frames)), std::uint8_t(Y * 255 / H),
                                         std::uint8_t((X * Y / 7 + I * 5) % 256)));
        Img.AddFrame32(B);
        Img.Frames[std::size_t(I)].AnimateInterval = 50;
    }
    return Img;
}

// The timeout is 60000 ms, twice the one the list tests use.
bool WaitIdle(const TfmOptimize& Form)
{
    return QTest::qWaitFor([&] { return !Form.Busy(); }, 60000);
}

TEST(QualityPanel, TakesOverTheListsAndOkMeansTheQualityFile)
{
    TEditableImage Img = Moving(4, 80, 60);
    TfmOptimize Form;
    Form.InitializeOptimization(Img);
    ASSERT_TRUE(WaitIdle(Form));
    // This file is kept so it can be compared with the result after the panel is turned off again.
    const auto Plain = Form.OptimizedBytes();

    // Checking the panel disables the colours list and the merge box, so only the quality decides
    // the file.
    Form.QualityPanel->setChecked(true);
    EXPECT_FALSE(Form.cmbColors->isEnabled());
    EXPECT_FALSE(Form.cbMergeSimilarColors->isEnabled());
    Form.QualityPanel->slQuality->setValue(30);
    EXPECT_EQ(Form.QualityPanel->edQuality->value(), 30) << "slider and number go together";
    ASSERT_TRUE(WaitIdle(Form));
    // `TQualitySave` encodes the same document on its own, which gives the expected bytes for each
    // quality.
    const TQualitySave Save(Img);
    const auto At30 = Save.EncodeBytes(30);
    EXPECT_EQ(Form.OptimizedBytes(), At30);
    // The prediction is the size divided by 1024 and truncated; for example, 5000 bytes would read
    // "4 Kb".
    EXPECT_EQ(Form.QualityPanel->lbPredicted->text(), QStringLiteral("%1 Kb").arg(At30.size() / 1024));
    EXPECT_EQ(Form.Player()->Image().Count(), 4);
    EXPECT_TRUE(Form.btnOk->isEnabled());

    // Several quick changes: only the last one counts.
    Form.QualityPanel->edQuality->setValue(90);
    Form.QualityPanel->edQuality->setValue(60);
    ASSERT_TRUE(WaitIdle(Form));
    EXPECT_EQ(Form.OptimizedBytes(), Save.EncodeBytes(60));

    Form.QualityPanel->setChecked(false);
    EXPECT_TRUE(Form.cmbColors->isEnabled());
    ASSERT_TRUE(WaitIdle(Form));
    EXPECT_EQ(Form.OptimizedBytes(), Plain) << "without the panel the lists decide, as before";
}

TEST(QualityPanel, TargetSizeFindsAQualityWithinItOrSaysNoneFits)
{
    TEditableImage Img = Moving(4, 80, 60);
    const TQualitySave Save(Img);
    // These are the file sizes at quality 1 and at quality 100.
    const auto Lowest = Save.EncodeBytes(1).size(), Highest = Save.EncodeBytes(100).size();
    // The gap of more than 2048 bytes keeps the Kb midpoint computed below above the lowest size.
    // For example, sizes of 10000 and 20000 give 15000 / 1024 = 14 Kb, a target of 14336 bytes.
    ASSERT_GT(Highest, Lowest + 2048) << "room for a target between them";
    TfmOptimize Form;
    Form.InitializeOptimization(Img);
    ASSERT_TRUE(WaitIdle(Form));
    Form.QualityPanel->setChecked(true);
    // As a user sets it: a click in the box, select all, a number, Tab.
    Form.show();
    Form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    QSpinBox* Box = Form.QualityPanel->edTargetSize;
    // A click in the target-size box selects the target-size radio button.
    QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(10, Box->height() / 2));
    EXPECT_TRUE(Form.QualityPanel->rbTargetSize->isChecked());
    const int Kb = int((Lowest + Highest) / 2 / 1024);
    QTest::keyClick(Box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(Box, QString::number(Kb));
    QTest::keyClick(Box, Qt::Key_Tab);
    EXPECT_EQ(Box->value(), Kb);
    ASSERT_TRUE(WaitIdle(Form));
    // The file the search finds must not exceed the target in bytes.
    EXPECT_LE(Form.OptimizedBytes().size(), std::size_t(Kb) * 1024);
    const QString Found = Form.QualityPanel->lbFound->text();
    ASSERT_TRUE(Found.startsWith(QStringLiteral("Quality found: "))) << Found.toStdString();
    // "Quality found: " has 15 characters, so `mid(15)` is the quality number, and the file must
    // equal the encoding at that quality.
    EXPECT_EQ(Form.OptimizedBytes(), Save.EncodeBytes(Found.mid(15).toInt()));

    // This part runs only when even the smallest file is over 1 Kb, so that a 1 Kb target cannot
    // be met.
    if (Lowest > 1024) {
        Form.QualityPanel->edTargetSize->setValue(1);
        ASSERT_TRUE(WaitIdle(Form));
        EXPECT_EQ(Form.QualityPanel->lbFound->text(),
                  QStringLiteral("Even the lowest quality is larger than the target size."));
        EXPECT_EQ(Form.OptimizedBytes(), Save.EncodeBytes(1)) << "the smallest file is shown";
    }
}

}  // namespace
}  // namespace loomstep
