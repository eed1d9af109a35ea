#include "flash_movie.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "editable_image.h"

namespace loomstep {

namespace {

// Lower-case copy for finding ASCII text regardless of letter case; lengths are unchanged.
std::string AsciiLower(std::string S)
{
    std::transform(S.begin(), S.end(), S.begin(), [](unsigned char C) { return char(std::tolower(C)); });
    return S;
}

// Every occurrence of What (any ASCII letter case) replaced by With.
std::string ReplaceAllNoCase(const std::string& Text, const std::string& What, const std::string& With)
{
    const std::string Lower = AsciiLower(Text);
    const std::string Needle = AsciiLower(What);
    std::string Out;
    std::size_t From = 0;
    for (std::size_t At; (At = Lower.find(Needle, From)) != std::string::npos; From = At + Needle.size()) {
        Out.append(Text, From, At - From);
        Out += With;
    }
    Out.append(Text, From, std::string::npos);
    return Out;
}

// Every Name="000" (name in any letter case) gets Value, the name kept as written.
std::string SetZeroAttribute(const std::string& Text, const std::string& Name, int Value)
{
    const std::string Lower = AsciiLower(Text);
    const std::string Needle = AsciiLower(Name) + "=\"000\"";
    std::string Out;
    std::size_t From = 0;
    for (std::size_t At; (At = Lower.find(Needle, From)) != std::string::npos; From = At + Needle.size()) {
        Out.append(Text, From, At + Name.size() - From);
        Out += "=\"" + std::to_string(Value) + "\"";
    }
    Out.append(Text, From, std::string::npos);
    return Out;
}

std::string PercentEncode(const std::string& S)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string Out;
    for (unsigned char C : S) {
        if (std::isalnum(C) || C == '-' || C == '.' || C == '_' || C == '~') {
            Out += char(C);
        } else {
            Out += '%';
            Out += Hex[C >> 4];
            Out += Hex[C & 15];
        }
    }
    return Out;
}

std::string HtmlEscape(const std::string& S)
{
    std::string Out;
    for (char C : S) {
        switch (C) {
        case '&': Out += "&amp;"; break;
        case '<': Out += "&lt;"; break;
        case '>': Out += "&gt;"; break;
        case '"': Out += "&quot;"; break;
        case '\'': Out += "&#39;"; break;
        default: Out += C;
        }
    }
    return Out;
}

std::string Format(const char* Text, std::int64_t N)
{
    std::string S = Text;
    const auto At = S.find("%d");
    if (At != std::string::npos)
        S.replace(At, 2, std::to_string(N));
    return S;
}

}  // namespace

int FlashFrameCount(std::int32_t Delay)
{
    // The delay in seconds is held in single precision on purpose: 175 ms then lies just below
    // 3.5 frames and gives 3, as movies made before expect.
    const float Seconds = float(double(Delay) / 1000.0);
    const double Frames = std::nearbyint(double(Seconds) * FlashFrameRate);  // halves to even
    return Frames < 1 ? 1 : int(Frames);
}

TColor32 FlashPixel(TColor32 C)
{
    if (AlphaComponent(C) == 0)
        return 0;
    if ((C & 0x00FFFFFF) == 0)
        return 0xFF000001;
    return C | 0xFF000000;
}

std::int64_t FlashMovieFrames(const TEditableImage& Img, bool SoundOnlyFirstFrame)
{
    std::int64_t N = SoundOnlyFirstFrame ? 1 : 0;
    for (const TEditableFrame& F : Img.Frames)
        N += FlashFrameCount(F.AnimateInterval);
    return N + 1;
}

bool FlashHasLink(const std::string& Website)
{
    return !Website.empty() && Website != FlashNoLink;
}

std::vector<std::uint8_t> BuildFlashMovie(const TEditableImage& Img, const TFlashOptions& Options)
{
    if (Img.Frames.empty())
        throw EFlashError("The animation has no frames");
    const bool SoundOnlyFirst = Options.Sound && Options.PlayOnce;
    const std::int64_t Frames = FlashMovieFrames(Img, SoundOnlyFirst);
    if (Frames > MaxSwfFrames)
        throw EFlashError(Format(flash_msg::TooManyFrames, Frames));

    TSwfMovie Movie({0, Img.ScreenWidth * TwipsPerPixel, 0, Img.ScreenHeight * TwipsPerPixel}, FlashFrameRate);
    Movie.SetVersion(6);
    Movie.SetCoordinateSystem(TSwfCoordinates::scPixels);
    std::vector<std::uint32_t> Pixels;
    for (const TEditableFrame& F : Img.Frames) {
        const TPictureRef Picture = F.B.Read();
        const TBitmap32& B = *Picture;
        Pixels.resize(std::size_t(B.Width()) * std::size_t(B.Height()));
        std::transform(B.Bits(), B.Bits() + Pixels.size(), Pixels.begin(), FlashPixel);
        Movie.AddShapeImage(B.Width(), B.Height(), Pixels);
    }
    Pixels = {};

    bool SoundOnlyFrame = false;
    if (Options.Sound) {
        const std::uint16_t Sound = Movie.AddSound(*Options.Sound);
        TSwfStartSound& Start = Movie.StartSound(Sound);
        Start.HasLoops = true;
        Start.SyncNoMultiple = true;  // the loop back to frame 1 must not start it again
        Start.LoopCount = Options.PlayOnce ? 1 : 1000;
        if (Options.PlayOnce) {
            Movie.ShowFrame(1);
            SoundOnlyFrame = true;
        }
    }

    if (FlashHasLink(Options.Website)) {
        TSwfButton& Button = Movie.AddButton(false);
        Button.AddRecord(Movie.Shapes().front(), bsUp | bsOver | bsDown | bsHitTest, 1);
        Button.OnClickGetUrl(Options.Website, "_blank");
        TSwfPlaceObject& Place = Movie.PlaceObject(Button.Id, 2);
        TSwfColorTransform Invisible;
        Invisible.AlphaMult = 0;  // clickable over the whole first frame, never seen
        Place.ColorTransform = Invisible;
    }

    for (std::size_t J = 0; J < Img.Frames.size(); ++J) {
        TSwfPlaceObject& Place = Movie.PlaceObject(Movie.Shapes()[J], 1);
        Place.Move = J > 0;
        Movie.ShowFrame(FlashFrameCount(Img.Frames[J].AnimateInterval));
    }
    Movie.FrameActionGotoAndPlay(SoundOnlyFrame ? 2 : 1);
    Movie.ShowFrame(1);
    return Movie.SaveToBytes();
}

const std::string& FlashHtmlTemplate()
{
    // The two player download addresses are historical: the player is no longer distributed,
    // and pages that still carry this code only need them to be well-formed.
    static const std::string Template =
        "<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" \n"
        "codebase=\"http://download.macromedia.com/pub/shockwave/cabs/flash/swflash.cab#version=7,0,0,0\""
        " width=\"000\" height=\"000\">\n"
        "  <param name=movie value=\"file.swf\" />\n"
        "  <param name=\"wmode\" value=\"transparent\" />\n"
        "  <param name=\"play\" VALUE=\"true\" />\n"
        "  <param name=\"loop\" VALUE=\"true\" />\n"
        "  <param name=\"quality\" value=\"low\" />\n"
        "  <embed src=\"file.swf\" quality=\"low\" wmode=\"transparent\""
        " pluginspage=\"http://www.macromedia.com/go/getflashplayer\" type=\"application/x-shockwave-flash\""
        " width=\"000\" height=\"000\">\n"
        "  </embed>\n"
        "</object>";
    return Template;
}

std::string FlashHtmlCode(const std::string& Template, const std::string& FileName, int Width, int Height)
{
    // A file name may hold quotes, '<', '&', '#' or blanks: as a relative address it is
    // percent-encoded, and what is left is escaped for the attribute.
    std::string Code = ReplaceAllNoCase(Template, "file.swf", HtmlEscape(PercentEncode(FileName)));
    Code = SetZeroAttribute(Code, "width", Width);
    return SetZeroAttribute(Code, "height", Height);
}

}  // namespace loomstep
