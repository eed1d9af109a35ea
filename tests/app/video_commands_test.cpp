// "Create from Video" in the main window: the hand-over of the collected frames and its failures.

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <fstream>

#include "app_fixture.h"
#include "ff_decoder.h"
#include "import_video_form.h"
#include "video_clips.h"

namespace loomstep {
namespace {

using test::Q;
using test::TModalAnswers;
using test::TSettingsSandbox;
using test::TTempDir;
using test::TWindow;

std::filesystem::path Clip25()
{
    return test::CachedClip("app-25fps.mp4", [](const std::filesystem::path& P) {
        test::MakeTestClip(P, "96x64", "25", "1", {"-c:v", "mpeg4", "-bf", "2", "-g", "12", "-f", "mp4"});
    });
}

// Chooses Path in the video file dialog, whose first filter offers the common containers.
void ChooseVideo(TModalAnswers& Answers, const QString& Path)
{
    test::ChooseFile(Answers, Path, [](QFileDialog* Dialog) {
        EXPECT_TRUE(Dialog->nameFilters().front().contains(QStringLiteral("*.webm")));
    });
}

TEST(CreateFromVideo, ARangeBecomesTheNewModifiedAnimation)
{
    TSettingsSandbox Settings;
    TWindow W;
    TEditableImage& Img = W.Form->Img();
    W.Form->SetModified(true);  // unsaved work: the question comes first
    TModalAnswers Answers;
    Answers.Press(QMessageBox::No);
    ChooseVideo(Answers, Q(Clip25()));
    Answers.Then([](QWidget* Dialog) {
        auto* Form = dynamic_cast<TfmImportVideo*>(Dialog);
        ASSERT_NE(Form, nullptr);
        auto* End = Form->findChild<QLineEdit*>(QStringLiteral("FocusKnob2Edit"));
        End->setFocus();
        for (int I = 0; I < 10; ++I) QTest::keyClick(End, Qt::Key_Right);
        Form->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    });
    W.Form->Actions()["CmdImportAVI"]->trigger();
    EXPECT_TRUE(Answers.AllUsed());
    ASSERT_EQ(Answers.Texts.size(), 1u);  // the save-changes question

    // 25 frames a second open with every second frame kept: 0, 2, ..., 10 at 80 ms.
    ASSERT_EQ(Img.Count, 6);
    TFFDecoder D;
    ASSERT_TRUE(D.LoadFile(Clip25()));
    for (int Frame = 0, K = 0; K < Img.Count; ++Frame) {
        ASSERT_TRUE(D.Decode());
        if (Frame % 2) continue;
        TBitmap32 Expected;
        D.CopyToBitmap(Expected);
        EXPECT_TRUE(Img.Frames[std::size_t(K)].B.Copy() == Expected) << "frame " << Frame;
        EXPECT_EQ(Img.Frames[std::size_t(K)].AnimateInterval, 80);
        ++K;
    }
    EXPECT_TRUE(W.Form->Modified());
    EXPECT_TRUE(W.Form->FileName().isEmpty());
    EXPECT_EQ(Img.FrameIndex, 0);
    EXPECT_EQ(W.Form->SelectedFrames(), std::vector<int>{0});
    EXPECT_EQ(W.Form->StatusText(TMainForm::spFrames), QStringLiteral("6 frames"));
    EXPECT_FALSE(W.Form->Undo().CanUndo());
}

TEST(CreateFromVideo, AFileThatIsNoVideoLeavesTheDocumentAsItWas)
{
    TSettingsSandbox Settings;
    TTempDir Dir;
    test::WriteGif(Dir / "old.gif", 3);
    TWindow W({Q(Dir / "old.gif")});
    ASSERT_EQ(W.Form->Img().Count, 3);
    {
        std::ofstream(Dir / "broken.mp4") << "not a video";
    }
    for (const auto& Name : {"broken.mp4", "missing.avi"}) {
        TModalAnswers Answers;
        QString Caption;
        Answers.Then([&](QWidget* Box) {
            auto* M = qobject_cast<QMessageBox*>(Box);
            ASSERT_NE(M, nullptr);
            Caption = M->windowTitle();
            Answers.Texts.push_back(M->text().toStdString());
            M->button(QMessageBox::Ok)->click();
        });
        W.Form->ImportVideoFile(Q(Dir / Name));
        ASSERT_EQ(Answers.Texts.size(), 1u);
        EXPECT_EQ(Answers.Texts[0], std::string("Could not convert AVI file ") + Name + " to GIF image.");
        EXPECT_EQ(Caption, QStringLiteral("Error while converting"));
        EXPECT_EQ(W.Form->Img().Count, 3);
        EXPECT_EQ(W.Form->FileName(), Q(Dir / "old.gif"));
        EXPECT_FALSE(W.Form->Modified());
    }
}

}  // namespace
}  // namespace loomstep
