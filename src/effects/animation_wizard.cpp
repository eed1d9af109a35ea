/*
 * Turns the animation wizard's choices into frames of an editable image and formats the wizard's
 * delay text. Each listed file is read as every image of a GIF or as one picture; unreadable or
 * empty files are collected and returned. Pictures are padded to the largest size while the image
 * is empty, then the loop settings and the same delay are applied to every frame.
 */
#include "animation_wizard.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>

#include "picture_loader.h"

namespace loomstep {

std::string WizardSecondsText(int DelayTime)
{
    // 150 gives "= 1.5 second(s)", 105 gives "= 1.05 second(s)" and 200 gives "= 2 second(s)".
    // Since Hundredths is not 0, at most one trailing zero can be dropped.
    const int Whole = DelayTime / 100;
    const int Hundredths = DelayTime % 100;
    std::string Text = "= " + std::to_string(Whole);
    if (Hundredths != 0) {
        char Buf[4];
        std::snprintf(Buf, sizeof Buf, "%02d", Hundredths);
        std::string Fraction = Buf;
        if (Fraction.back() == '0') Fraction.pop_back();
        Text += "." + Fraction;
    }
    return Text + " second(s)";
}

namespace {

// The pictures of one file: every image of an animated GIF, else the one picture.
std::vector<TBitmap32> ReadPictures(const std::filesystem::path& File)
{
    std::vector<TBitmap32> Pictures;
    std::string Ext = File.extension().string();
    std::transform(Ext.begin(), Ext.end(), Ext.begin(), [](unsigned char C) { return char(std::tolower(C)); });
    if (Ext == ".gif") {
        TEditableImage Gif;
        Gif.LoadFromFile(File);
        for (const TEditableFrame& F : Gif.Frames)
            if (!F.B.Empty()) Pictures.push_back(F.B.Copy());
        return Pictures;
    }
    TBitmap32 Picture;
    if (LoadPictureToBitmap32(File, Picture) && !Picture.Empty()) Pictures.push_back(std::move(Picture));
    return Pictures;
}

}  // namespace

std::vector<std::filesystem::path> LoadWizardValues(TEditableImage& Img, const TWizardValues& V)
{
    std::vector<std::filesystem::path> Failed;
    std::vector<TBitmap32> Pictures;
    for (const auto& File : V.Files) {
        std::vector<TBitmap32> Read;
        // An exception while reading counts as a failure, just like a file with no pictures.
        try {
            Read = ReadPictures(File);
        } catch (const std::exception&) {
            Read.clear();
        }
        if (Read.empty()) {
            Failed.push_back(File);
            continue;
        }
        for (TBitmap32& P : Read) Pictures.push_back(std::move(P));
    }

    // The frames take the largest width and height, so no picture is cut in top-left or centre.
    int W = 0, H = 0;
    for (const TBitmap32& P : Pictures) {
        W = std::max(W, P.Width());
        H = std::max(H, P.Height());
    }
    for (TBitmap32& P : Pictures) {
        if (Img.Empty && (P.Width() != W || P.Height() != H)) {
            // The first frame sets the document's size: place the picture into a frame of it.
            TBitmap32 Frame;
            Frame.SetSize(W, H);
            Frame.Clear(0);
            const TPlacement Place = PlacePicture(W, H, P.Width(), P.Height(), V.Placement);
            P.DrawTo(Frame, Place.Target, Place.Source, TDrawOptions::Opaque(TResampler::Draft));
            Img.AddFrame(std::move(Frame), V.Placement);
        } else {
            Img.AddFrame(std::move(P), V.Placement);
        }
    }

    // Not forever with RepeatCnt 1 means one play with no loop and RepeatCount 0; RepeatCnt 3
    // loops with RepeatCount 2.
    if (V.Forever) {
        Img.Looping = true;
        Img.RepeatCount = 0;
    } else {
        Img.Looping = V.RepeatCnt != 1;
        Img.RepeatCount = V.RepeatCnt - 1;
    }
    for (TEditableFrame& F : Img.Frames) {
        // The delay is in hundredths of a second, so 50 becomes 500 ms.
        F.AnimateInterval = V.DelayTime * 10;
        F.TransparentColor = clNone;
    }
    Img.Changed();
    return Failed;
}

}  // namespace loomstep
