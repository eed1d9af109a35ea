// The "Preview" tab: the animation as it will play after saving.

#include <QMessageBox>
#include <QResizeEvent>
#include <QTabWidget>
#include <QToolBar>

#include "app_texts.h"
#include "editable_image.h"
#include "main_form.h"
#include "preview_animation.h"
#include "preview_player.h"

namespace loomstep {

namespace {

// Lays out the player and its tool bar whenever its size changes.
class TPreviewArea : public QWidget {
public:
    explicit TPreviewArea(QWidget* Parent) : QWidget(Parent) {}
    std::function<void()> OnResize;

protected:
    // The base handler runs first. OnResize stays empty until BuildPreviewPage sets it, so early
    // resizes only resize the widget itself.
    void resizeEvent(QResizeEvent* Event) override
    {
        QWidget::resizeEvent(Event);
        if (OnResize) OnResize();
    }
};

}  // namespace

QWidget* TMainForm::BuildPreviewPage()
{
    TActionSet& A = *FActions;
    auto* Area = new TPreviewArea(this);
    Area->setObjectName(QStringLiteral("PreviewPage"));
    Area->setAutoFillBackground(true);
    Area->setBackgroundRole(QPalette::Base);
    FPreviewPage = Area;
    FPreviewArea = Area;
    FPlayer = new TPreviewPlayer(Area);
    FPlayer->setObjectName(QStringLiteral("imgPreview"));
    FPreviewBar = new QToolBar(Area);
    FPreviewBar->setObjectName(QStringLiteral("PreviewBar"));
    FPreviewBar->setIconSize(QSize(20, 20));
    // An empty name adds a separator; every other name is looked up in the action set.
    for (const char* Name : {"CmdAnimate", "CmdPause", "", "CmdRewind", "CmdPreviousFrame", "CmdNextFrame", "CmdForward"}) {
        if (*Name) FPreviewBar->addAction(A[Name]);
        else FPreviewBar->addSeparator();
    }
    FPreviewBar->adjustSize();
    Area->OnResize = [this] { LayoutPreview(); };
    FPlayer->OnFrameChanged = [this] { PlayerFrameChanged(); };
    FPlayer->OnStart = [this] { UpdateActions(); };
    FPlayer->OnStop = [this] { UpdateActions(); };
    // A click toggles playback and restarts the pass count, as CmdAnimate does.
    FPlayer->OnClick = [this] {
        FPlayer->SetAnimate(!FPlayer->Animate());
        FTimesToAnimatePreview = FImg.RepeatCount + 1;
    };
    return Area;
}

bool TMainForm::PreviewShowing() const
{
    return pcEditor && pcEditor->currentWidget() == FPreviewPage;
}

void TMainForm::StopPreview()
{
    if (FPlayer && FPlayer->Animate()) FPlayer->SetAnimate(false);
}

void TMainForm::ClearPreviewImage()
{
    FPlayer->Image().Clear();
    FPlayer->ImageChanged();
}

void TMainForm::BuildPreview()
{
    // The preview is only built while its tab is showing; switching to the tab is what builds it,
    // which CmdAnimate relies on.
    if (!PreviewShowing()) return;
    // The old screen size decides at the end whether the player needs a new layout.
    const QSize Before(FPlayer->Image().ScreenWidth(), FPlayer->Image().ScreenHeight());
    try {
        if (FImg.Empty) {
            FPlayer->Image().Clear();
        } else {
            std::unique_ptr<TPreviewAnimation> Preview = FImg.ReturnPreviewGIF(false, true);
            FPlayer->Image() = std::move(*Preview);
        }
    } catch (const std::exception&) {
        ClearPreviewImage();
        QMessageBox::warning(this, Tr(msgkey::strAppTitle),
                             QStringLiteral("This animation is too large to fit in memory.\r\nPlease reduce the animation size."));
        return;
    }
    FPlayer->ImageChanged();
    if (FPlayer->Image().Count() > 0)
        FPlayer->SetFrameIndex(std::clamp(FImg.FrameIndex, 0, FPlayer->Image().Count() - 1));
    FTimesToAnimatePreview = FImg.RepeatCount + 1;
    if (Before != QSize(FPlayer->Image().ScreenWidth(), FPlayer->Image().ScreenHeight())) LayoutPreview();
}

void TMainForm::LayoutPreview()
{
    const QSize Client = FPreviewArea->size();
    const QSize Image(FPlayer->Image().ScreenWidth(), FPlayer->Image().ScreenHeight());
    FPlayer->resize(Image);
    // The player is centred when it is smaller than the area: a 100-pixel image in a 400-pixel
    // area sits at X 150. Larger images start at 0.
    const int X = Image.width() < Client.width() ? (Client.width() - Image.width()) / 2 : 0;
    const int Y = Image.height() < Client.height() ? (Client.height() - Image.height()) / 2 : 0;
    FPlayer->move(X, Y);
    const QSize Bar = FPreviewBar->sizeHint();
    FPreviewBar->resize(Bar);
    const int Below = Y + Image.height() + 5;
    // The bar goes 5 pixels under the image when at least its height plus 10 is free below;
    // otherwise it sits 7 pixels from the bottom. Example: in an area 300 high, an image 200 high
    // at Y 50 leaves 50 free. A bar 30 high needs 40, so it sits at 255.
    const int BarY = !FImg.Empty && Client.height() - (Y + Image.height()) >= Bar.height() + 10
                         ? Below
                         : Client.height() - Bar.height() - 7;
    FPreviewBar->move((Client.width() - Bar.width()) / 2, BarY);
}

// Counts passes: each time the animating player reports frame 0, one pass is used up. With
// RepeatCount 2 the count starts at 3, and playback stops on the third return to frame 0. A
// looping animation with RepeatCount 0 plays until it is paused.
void TMainForm::PlayerFrameChanged()
{
    if (!FPlayer->Animate() || FPlayer->FrameIndex() != 0) return;
    if (FTimesToAnimatePreview > 0) --FTimesToAnimatePreview;
    if (FTimesToAnimatePreview == 0 && (FImg.RepeatCount > 0 || !FImg.Looping)) FPlayer->SetAnimate(false);
}

void TMainForm::CmdAnimate()
{
    if (!PreviewShowing()) {
        pcEditor->setCurrentWidget(FPreviewPage);  // builds the preview
        if (FPlayer->Image().Count() > 0) FPlayer->SetFrameIndex(0);
    }
    FTimesToAnimatePreview = FImg.RepeatCount + 1;
    FPlayer->SetAnimate(true);
}

void TMainForm::CmdPause()
{
    FPlayer->SetAnimate(false);
}

void TMainForm::CmdRewind()
{
    if (FPlayer->Image().Count() == 0) return;
    FPlayer->SetFrameIndex(0);
    FTimesToAnimatePreview = FImg.RepeatCount + 1;
}

void TMainForm::CmdPreviousFrame()
{
    const int N = FPlayer->Image().Count();
    if (N == 0) return;
    FTimesToAnimatePreview = FImg.RepeatCount + 1;
    // Steps back with wrap-around: from frame 0 it goes to the last frame.
    FPlayer->SetFrameIndex(FPlayer->FrameIndex() <= 0 ? N - 1 : FPlayer->FrameIndex() - 1);
}

void TMainForm::CmdNextFrame()
{
    const int N = FPlayer->Image().Count();
    if (N == 0) return;
    FTimesToAnimatePreview = FImg.RepeatCount + 1;
    // Steps forward with wrap-around: from the last frame it goes to frame 0.
    FPlayer->SetFrameIndex(FPlayer->FrameIndex() >= N - 1 ? 0 : FPlayer->FrameIndex() + 1);
}

void TMainForm::CmdForward()
{
    const int N = FPlayer->Image().Count();
    // Jumps to the last frame without resetting the pass count.
    if (N > 0) FPlayer->SetFrameIndex(N - 1);
}

}  // namespace loomstep
