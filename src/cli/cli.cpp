/*
 * Implements the command-line tool. RunCli answers help and version itself and dispatches the
 * first argument, through a name-to-handler map, to a handler that gets the remaining arguments
 * and the output stream. Handlers report problems only by throwing. RunCli turns usage errors into
 * status 2 plus the usage text, and every other caught exception into status 1 with a one-line
 * "loomstep-cli: file: message". The handlers defined here inspect a GIF through the codec (dump,
 * recode), show a file as the editor opens it (info, frames), or build and save an animation
 * (save).
 */
#include "cli.h"
#include "cli_quality.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <thread>
#include <functional>
#include <map>
#include <string_view>

#include "animation_file.h"
#include "cli_common.h"
#include "editable_image.h"
#include "file_io.h"
#include "gif_error.h"
#include "gif_image.h"
#include "gif_text.h"
#include "json_writer.h"
#include "picture_loader.h"
#include "cli_common.h"
#include "cli_save_options.h"
#include "cli_video.h"

namespace loomstep {

namespace {

// Printed for help, on an unknown command and after every usage error. LOOMSTEP_VERSION is joined
// by literal concatenation, so it must expand to a string literal.
constexpr const char* Usage =
    "Usage: loomstep-cli COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  dump   FILE            GIF structure as the codec reads it (JSON)\n"
    "  recode FILE -o OUT     read with the codec, write back unchanged through the codec's writer\n"
    "  info   FILE            the animation as the editor holds it after opening FILE (JSON); FILE\n"
    "                         may be a GIF, an animated WebP, APNG or AVIF\n"
    "  frames FILE DIR        every frame as the editor holds it, DIR/frame-0001.png ... (RGBA PNG)\n"
    "  save   INPUT... -o OUT.gif [options]\n"
    "                         one GIF re-saved, or pictures (GIF, PNG, JPEG, BMP, ICO) as the frames\n"
    "                         of a new animation; prints the size written in bytes\n"
    "      --colors N         2, 4, 8, 16, 32, 64, 128 or 256 (256)\n"
    "      --dither M         nearest, floyd-steinberg, stucki, sierra, burkes (floyd-steinberg)\n"
    "      --merge-colors     pixels repeating the previous frame become transparent\n"
    "      --palette P        shared or per-frame (per-frame when the GIF read had one per frame)\n"
    "      --grayscale        grey ramp with 256 colours, black and white with 2\n"
    "      --delay MS         delay of frames made from still pictures (500)\n"
    "      --loop L           forever, none, or a play count n >= 1 (the input's, else forever)\n"
    "      --fit F            fit, top-left, center: placing pictures of another size (fit)\n"
    "      --progress         a progress bar on standard error\n"
    "      --quality Q        1-100: the smallest file at that quality (own palette, transparency, lossy coding)\n"
    "      --max-size BYTES   the highest quality whose file is at most BYTES (suffix k = 1024, M = 1024 k)\n"
    "      --reencode-all     every frame encoded anew (else frames unchanged since a GIF was read\n"
    "                         keep their encoding); -o OUT.loomstep writes a project file instead:\n"
    "                         every frame without loss, no GIF options\n"
    "      OUT may also end in .webp (animated WebP), .png (APNG), .avif (animated AVIF), .mp4 (H.264)\n"
    "      or .webm (VP9); then:\n"
    "      --format F         gif, webp, apng, avif, mp4, webm: the format whatever OUT's extension\n"
    "      --quality Q        1-100, the encoder's quality (WebP 75, AVIF 60, MP4 and WebM 55)\n"
    "      --lossless         WebP and AVIF without loss (APNG always is)\n"
    "      --fps N            MP4 and WebM at a constant N frames a second, 1-60 (default: every\n"
    "                         frame at its own time, exact to the millisecond)\n"
    "  edit   IN -o OUT.gif OPERATION... [--frames RANGE] [--smooth|--nearest] [--anchor POS]\n"
    "                         the editor's transforms, adjustments and timing tools in the order given\n"
    "                         (--resize, --canvas, --crop, --convert-grayscale, --grayscale, --invert,\n"
    "                         --flip, --hsl, --dedupe, --speed, --every, --fps, --ping-pong);\n"
    "                         see loomstep-cli edit --help\n"
    "  transition IN -o OUT.gif --effect NAME [--at N] [--length N] [--speed P] [effect options]\n"
    "                         a transition effect from frame N to the next one, inserted after it;\n"
    "                         see loomstep-cli transition --help\n"
    "  text IN -o OUT.gif [--text TEXT] [--at N] [--in EFFECT] [--out EFFECT] [--duration S] [options]\n"
    "                         animated text over frame N, its frames inserted after it;\n"
    "                         see loomstep-cli text --help\n"
    "  export IN --avi OUT.avi\n"
    "                         the animation as an uncompressed AVI video\n"
    "  export IN --html OUT.html [--alt TEXT] [--border N] [--href URL] [--target T]\n"
    "                         the HTML code that shows IN on a web page\n"
    "  export IN --swf OUT.swf [--link URL] [--sound FILE [--play-once]]\n"
    "                         the animation as a Flash movie; prints the HTML code that embeds it\n"
    "  video  IN -o OUT.gif [--from T] [--to T] [--every N] [--size WxH|N%] [--nearest] [options]\n"
    "                         a range of a video file collected as the video import does; T is\n"
    "                         seconds (2.5) or [HH:]MM:SS[.fff]; the options of save but --delay, --fit\n"
    "  record -o OUT.gif (--area X,Y,W,H | --window ID | --screen [N]) [--fps N] [--duration S]\n"
    "         [--delay-start S] [--no-pointer] [--backend x11|portal] [options]\n"
    "                         records the screen as the editor's recorder does (1-60 fps, default 15;\n"
    "                         until Ctrl+C or SIGTERM without --duration, the file is still written);\n"
    "                         the options of save but --delay, --fit\n"
    "  buttons FILE.cbn [-o DIR [--size WxH]]\n"
    "                         a button category file as JSON, or its templates' state images\n"
    "                         as DIR/button-001-normal.png, -hover.png, -pressed.png ...\n"
    "\n"
    "Exit status: 0 success, 1 an input or output failed, 2 usage error.\n"
    "This is loomstep-cli " LOOMSTEP_VERSION " (--version prints the version alone).\n";

// A frame as a 32-bit RGBA PNG file's bytes.
std::vector<std::uint8_t> EncodePng(const TBitmap32& Frame)
{
    // Qt writes the PNG into an in-memory buffer backed by Bytes. A failed save becomes
    // EDocumentError, which RunCli reports against the command's first argument.
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    if (!Frame.ToQImage().save(&Buffer, "PNG"))
        throw EDocumentError("Cannot encode PNG");
    return std::vector<std::uint8_t>(Bytes.begin(), Bytes.end());
}

// Bytes of a file field (a version, an identifier) as text: each byte one Latin-1 character.
std::string ByteText(std::string_view Bytes)
{
    // The chars are reinterpreted as unsigned bytes so that values above 127 go through
    // Latin1ToUtf8 instead of being written out as raw bytes.
    return Latin1ToUtf8({reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size()});
}

// Writes a JSON array of strings, one per line. It is used for comment and plain-text extensions
// and for the dump's warnings.
void WriteLines(TJsonWriter& J, const std::vector<std::string>& Lines)
{
    J.BeginArray();
    for (const auto& Line : Lines)
        J.String(Line);
    J.EndArray();
}

void WriteExtension(TJsonWriter& J, const TGIFExtension& Ext)
{
    // The casts are tried in order, and the first matching class decides the fields. An extension
    // of none of these classes is written as an empty object {}.
    J.BeginObject();
    if (auto* G = dynamic_cast<const TGIFGraphicControlExtension*>(&Ext)) {
        J.Key("type").String("graphic_control");
        J.Key("disposal").Number(int(G->Disposal()));
        J.Key("delay_cs").Number(G->Delay());
        J.Key("user_input").Bool(G->UserInput());
        J.Key("transparent").Bool(G->Transparent());
        J.Key("transparent_index").Number(G->TransparentColorIndex());
    } else if (auto* C = dynamic_cast<const TGIFCommentExtension*>(&Ext)) {
        J.Key("type").String("comment");
        J.Key("text");
        WriteLines(J, C->Text());
    } else if (auto* T = dynamic_cast<const TGIFTextExtension*>(&Ext)) {
        const auto& R = T->Record();
        J.Key("type").String("plain_text");
        J.Key("left").Number(R.Left);
        J.Key("top").Number(R.Top);
        J.Key("width").Number(R.Width);
        J.Key("height").Number(R.Height);
        J.Key("cell_width").Number(R.CellWidth);
        J.Key("cell_height").Number(R.CellHeight);
        J.Key("foreground_index").Number(R.TextFGColorIndex);
        J.Key("background_index").Number(R.TextBGColorIndex);
        J.Key("text");
        WriteLines(J, T->Text());
    } else if (auto* L = dynamic_cast<const TGIFAppExtNSLoop*>(&Ext)) {
        J.Key("type").String("application");
        J.Key("identifier").String(ByteText(L->IdentText()));
        J.Key("loop_count").Number(L->Loops());
        J.Key("buffer_size").Number(L->BufferSize());
    } else if (auto* A = dynamic_cast<const TGIFUnknownAppExtension*>(&Ext)) {
        // The total is summed in 64 bits because it adds up every sub-block's size.
        std::int64_t Bytes = 0;
        for (const auto& Block : A->Blocks())
            Bytes += std::int64_t(Block.size());
        J.Key("type").String("application");
        J.Key("identifier").String(ByteText(A->IdentText()));
        J.Key("data_blocks").Number(std::int64_t(A->Blocks().size()));
        J.Key("data_bytes").Number(Bytes);
    }
    J.EndObject();
}

void WriteBlock(TJsonWriter& J, const TGIFSubImage& Sub)
{
    J.BeginObject();
    // An entry without an image carries only extensions that stand on their own, so it is written
    // with its extension list alone.
    if (Sub.Empty()) {
        J.Key("type").String("extensions");
    } else {
        const auto* G = Sub.GraphicControlExtension();
        J.Key("type").String("image");
        J.Key("left").Number(Sub.Left());
        J.Key("top").Number(Sub.Top());
        J.Key("width").Number(Sub.Width());
        J.Key("height").Number(Sub.Height());
        J.Key("interlaced").Bool(Sub.Interlaced());
        J.Key("local_colors").Number(Sub.ColorMap().Count());
        J.Key("transparent_index");
        // The index is null unless the image is transparent and also has a graphic control
        // extension to hold it.
        if (Sub.Transparent() && G)
            J.Number(G->TransparentColorIndex());
        else
            J.Null();
        J.Key("disposal").Number(int(Sub.RenderDisposal()));
        // Without a graphic control extension, the delay is reported as 0 and user_input as false.
        J.Key("delay_cs").Number(G ? G->Delay() : 0);
        J.Key("user_input").Bool(G && G->UserInput());
    }
    J.Key("extensions").BeginArray();
    for (const auto& Ext : Sub.Extensions())
        WriteExtension(J, *Ext);
    J.EndArray();
    J.EndObject();
}

int CmdDump(const std::vector<std::string>& Args, std::ostream& Out)
{
    if (Args.size() != 1)
        throw TUsageError{"dump takes one FILE"};
    TGIFImage Gif;
    std::vector<std::string> Warnings;
    // Warnings are collected instead of printed and appear at the end of the JSON. Exceptions from
    // LoadFromFile still go up to RunCli.
    Gif.OnWarning = [&](TGIFSeverity, const std::string& Message) { Warnings.push_back(Message); };
    Gif.LoadFromFile(Args[0]);

    const auto& Screen = Gif.Header().FLogicalScreenDescriptor;
    const auto& Version = Gif.Header().FVersionRead;
    TJsonWriter J;
    J.BeginObject();
    J.Key("version").String(ByteText(std::string_view(Version.data(), Version.size())));
    J.Key("width").Number(Gif.Width());
    J.Key("height").Number(Gif.Height());
    J.Key("global_colors").Number(Gif.GlobalColorMap().Count());
    J.Key("background_index").Number(Screen.BackgroundColorIndex);
    J.Key("aspect").Number(Screen.AspectRatio);
    J.Key("blocks").BeginArray();
    for (const auto& Sub : Gif.ImageList())
        WriteBlock(J, *Sub);
    J.EndArray();
    J.Key("warnings");
    WriteLines(J, Warnings);
    J.EndObject();
    Out << J.Text() << '\n';
    return 0;
}

int CmdRecode(const std::vector<std::string>& Args, std::ostream&)
{
    std::string Input;
    std::string Output;
    // Arguments are taken in any order. -o/--output consumes the next argument, the first other
    // argument becomes the input, and a second one is a usage error. Anything not -o, even text
    // starting with '-', is taken as a file name.
    for (std::size_t I = 0; I < Args.size(); ++I) {
        if (Args[I] == "-o" || Args[I] == "--output") {
            if (I + 1 >= Args.size())
                throw TUsageError{"-o needs a file name"};
            Output = Args[++I];
        } else if (Input.empty()) {
            Input = Args[I];
        } else {
            throw TUsageError{"recode takes one FILE"};
        }
    }
    if (Input.empty() || Output.empty())
        throw TUsageError{"recode needs FILE and -o OUT"};
    TGIFImage Gif;
    // No editor model is involved: the codec's own object is written straight back, so only its
    // reader and writer are exercised.
    Gif.LoadFromFile(Input);
    Gif.SaveToFile(Output);
    return 0;
}

std::string HexColor(TSysColor C)
{
    char Buf[8];
    // The low byte is written first, followed by the next two, each masked to two hex digits. Buf
    // holds the seven characters plus the terminator.
    std::snprintf(Buf, sizeof Buf, "#%02X%02X%02X", C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF);
    return Buf;
}

// Opens FILE as the editor does.
void OpenDocument(const std::string& File, TEditableImage& Doc)
{
    Doc.LoadFromFile(File);
}

int CmdInfo(const std::vector<std::string>& Args, std::ostream& Out)
{
    if (Args.size() != 1)
        throw TUsageError{"info takes one FILE"};
    TEditableImage Doc;
    OpenDocument(Args[0], Doc);
    TJsonWriter J;
    J.BeginObject();
    J.Key("width").Number(Doc.ScreenWidth);
    J.Key("height").Number(Doc.ScreenHeight);
    J.Key("looping").Bool(Doc.Looping);
    J.Key("repeat_count").Number(Doc.RepeatCount);
    J.Key("comment").String(Doc.Comment);
    // The document colour goes through WinColor before formatting, so that HexColor gets its byte
    // order.
    J.Key("background").String(HexColor(WinColor(Doc.BackgroundColor)));
    J.Key("multi_palettes").Bool(Doc.MultiPalettes);
    J.Key("duration_ms").Number(Doc.GetAnimationDuration());
    J.Key("frames").BeginArray();
    for (const auto& F : Doc.Frames) {
        J.BeginObject();
        J.Key("delay_ms").Number(F.AnimateInterval);
        J.Key("transparent_color");
        // clNone means the frame has no transparent colour, written as null.
        if (F.TransparentColor == clNone)
            J.Null();
        else
            J.String(HexColor(F.TransparentColor));
        J.Key("comment").String(F.Comment);
        J.EndObject();
    }
    J.EndArray();
    J.EndObject();
    Out << J.Text() << '\n';
    return 0;
}

int CmdFrames(const std::vector<std::string>& Args, std::ostream&)
{
    if (Args.size() != 2)
        throw TUsageError{"frames takes FILE and DIR"};
    TEditableImage Doc;
    OpenDocument(Args[0], Doc);
    const std::filesystem::path Dir = Args[1];
    std::error_code Ec;
    // Creates DIR and any missing parents; a DIR that already exists gives no error.
    std::filesystem::create_directories(Dir, Ec);
    if (Ec)
        throw EFileError(Dir, "Cannot create folder: " + Ec.message());
    for (int I = 0; I < Doc.Count; ++I) {
        char Name[32];
        // File names are 1-based and zero-padded to four digits, so frame 0 becomes
        // frame-0001.png. From 10000 frames on, the number simply grows wider, which Name still
        // has room for.
        std::snprintf(Name, sizeof Name, "frame-%04d.png", I + 1);
        const TPictureRef Frame = Doc.Frames[std::size_t(I)].B.Read();
        WriteFileAtomic(Dir / Name, EncodePng(*Frame));
    }
    return 0;
}

int CmdSave(const std::vector<std::string>& Args, std::ostream& Out)
{
    std::vector<std::string> Inputs;
    std::string Output;
    int Delay = 500;
    TSaveOptions Save;
    // The default is the mode that "fit" names in the --fit choices.
    TFrameResizeMode Fit = TFrameResizeMode::tfrmFitTopLeft;
    for (std::size_t I = 0; I < Args.size(); ++I) {
        const std::string& A = Args[I];
        auto Value = [&]() -> const std::string& {
            if (I + 1 >= Args.size())
                throw TUsageError{A + " needs a value"};
            return Args[++I];
        };
        if (A == "-o" || A == "--output") {
            Output = Value();
        } else if (ParseSaveOption(Args, I, Save)) {
        } else if (A == "--delay") {
            Delay = ParseInt(Value(), "--delay");
            if (Delay < 0)
                throw TUsageError{"--delay must not be negative"};
        } else if (A == "--fit") {
            Fit = Choice<TFrameResizeMode>(Value(), {{"fit", TFrameResizeMode::tfrmFitTopLeft},
                                                     {"top-left", TFrameResizeMode::tfrmTopLeft},
                                                     {"center", TFrameResizeMode::tfrmCenter}},
                                           "fit");
        } else if (A.starts_with("-") && A.size() > 1) {
            throw TUsageError{"unknown option " + A};
        } else {
            Inputs.push_back(A);
        }
    }
    if (Inputs.empty() || Output.empty())
        throw TUsageError{"save needs INPUT... and -o OUT.gif"};
    CheckSaveOptions(Save);

    TEditableImage Doc;
    // A single input that IsAnimationFile accepts is opened whole, keeping its frames and
    // settings. Any other input list, including several animations, is read picture by picture,
    // one frame per input.
    if (Inputs.size() == 1 && IsAnimationFile(Inputs[0])) {
        OpenGifInput(Inputs[0], Doc);
    } else {
        Doc.Looping = true;
        // The pictures are read on two threads; the first one that fails is reported.
        std::vector<TBitmap32> Pictures(Inputs.size());
        std::vector<std::string> Errors(Inputs.size());
        // Each failure is stored under its own index, so one bad picture does not stop the others.
        // No exception can leave the helper thread, where it would end the process.
        auto ReadOne = [&](std::size_t I) {
            try {
                LoadPictureToBitmap32(Inputs[I], Pictures[I]);
            } catch (const std::exception& E) {
                Errors[I] = OneLine(E.what());
            }
        };
        // The first picture is read here, so that Qt's image plugins are made on this thread: a
        // plugin first made on the helper belongs to a thread that is gone when the plugins are
        // unloaded at exit, which then reads freed memory and can break the heap.
        ReadOne(0);
        // Each fetch-and-increment hands out a different index, so the two threads fill disjoint
        // slots of Pictures and Errors. For example, with three inputs, index 0 is already read
        // and the two threads take 1 and 2; each loop ends once it draws an index past the end.
        std::atomic<std::size_t> Next{1};
        auto Read = [&] {
            for (std::size_t I = Next++; I < Inputs.size(); I = Next++)
                ReadOne(I);
        };
        {
            // Qt's image plugins are loaded here first: objects the helper thread created would
            // belong to it and be torn down against its freed thread data when the process ends.
            (void)QImageReader::supportedImageFormats();
            // The calling thread reads alongside the helper, and the join makes all slots complete
            // before they are used.
            std::thread Helper(Read);
            Read();
            Helper.join();
        }
        // Errors are checked in input order, so the one reported belongs to the earliest input
        // that failed, not to the failure that happened first in time.
        for (std::size_t I = 0; I < Inputs.size(); ++I) {
            if (!Errors[I].empty())
                throw TFailure{Inputs[I], Errors[I]};
            // Frames keep input order because each picture has its own slot, whichever thread read
            // it.
            const int K = Doc.AddFrame(std::move(Pictures[I]), Fit);
            Doc.Frames[std::size_t(K)].AnimateInterval = Delay;
            Pictures[I] = TBitmap32();
        }
    }
    // Inputs[0] is passed as the source name even when several pictures were combined.
    SaveWithOptions(Doc, Save, Inputs[0], Output, Out);
    return 0;
}

}  // namespace

int RunCli(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err)
{
    // With no arguments at all, the usage goes to the error stream with status 2, unlike an
    // explicit help request, which prints to Out with status 0.
    if (Args.empty()) {
        Err << Usage;
        return 2;
    }
    const std::string& Command = Args[0];
    if (Command == "--help" || Command == "-h" || Command == "help") {
        Out << Usage;
        return 0;
    }
    if (Command == "--version") {
        Out << "loomstep-cli " << LOOMSTEP_VERSION << '\n';
        return 0;
    }
    using THandler = std::function<int(const std::vector<std::string>&, std::ostream&)>;
    // The map is built once, on the first call. Every handler shares the signature taking the
    // remaining arguments and the output stream.
    static const std::map<std::string, THandler> Commands = {
        {"dump", CmdDump},
        {"recode", CmdRecode},
        {"info", CmdInfo},
        {"frames", CmdFrames},
        {"save", CmdSave},
        {"transition", CmdTransition},
        {"edit", CmdEdit},
        {"text", CmdText},
        {"export", CmdExport},
        {"video", CmdVideo},
        {"record", CmdRecord},
        {"buttons", CmdButtons},
    };
    const auto It = Commands.find(Command);
    if (It == Commands.end()) {
        Err << "loomstep-cli: unknown command \"" << Command << "\"\n" << Usage;
        return 2;
    }
    const std::vector<std::string> Rest(Args.begin() + 1, Args.end());
    // Codec errors belong to the input; file errors name their own file.
    const std::string File = Rest.empty() ? std::string() : Rest[0];
    // Only TUsageError yields status 2. TFailure returns 1 at once, and the other catches fall
    // through to the final return 1.
    try {
        return It->second(Rest, Out);
    } catch (const TFailure& E) {
        Err << "loomstep-cli: " << E.File << ": " << E.Message << '\n';
        return 1;
    } catch (const TUsageError& E) {
        Err << "loomstep-cli: " << E.Message << '\n' << Usage;
        return 2;
    } catch (const EGIFError& E) {
        Err << "loomstep-cli: " << File << ": " << E.what() << '\n';
    } catch (const EDocumentError& E) {
        // The message goes through OneLine before printing, as picture errors in save do.
        Err << "loomstep-cli: " << File << ": " << OneLine(E.what()) << '\n';
    } catch (const EFileError& E) {
        Err << "loomstep-cli: " << E.File().string() << ": " << E.what() << '\n';
    } catch (const std::exception& E) {
        Err << "loomstep-cli: " << File << ": " << E.what() << '\n';
    }
    return 1;
}

}  // namespace loomstep
