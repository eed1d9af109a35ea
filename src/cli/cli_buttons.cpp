// loomstep-cli buttons: a button category file as the template gallery reads it, and its
// templates nine-sliced to a chosen size.

#include <QBuffer>
#include <QImage>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "button_templates.h"
#include "cli_common.h"
#include "file_io.h"
#include "json_writer.h"

namespace loomstep {

namespace {

// Splits at the first 'x', so "120x40" gives W 120 and H 40. A second 'x' leaves "40x2" in the
// height part, which ParseInt refuses. Text with no 'x' is a usage error before any number is
// read.
std::pair<int, int> ParseButtonSize(const std::string& Text)
{
    const auto X = Text.find('x');
    if (X == std::string::npos)
        throw TUsageError{"--size must be WxH: \"" + Text + "\""};
    const int W = ParseInt(Text.substr(0, X), "--size");
    const int H = ParseInt(Text.substr(X + 1), "--size");
    // The button wizard's limits.
    if (W < 1 || W > 800 || H < 1 || H > 800)
        throw TUsageError{"--size takes 1 to 800 for each side: \"" + Text + "\""};
    return {W, H};
}

// Encodes the bitmap as PNG into an in-memory QByteArray through QImage, so WriteFileAtomic gets
// the whole file as one byte vector.
std::vector<std::uint8_t> Png(const TBitmap32& B)
{
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    B.ToQImage().save(&Buffer, "PNG");
    return std::vector<std::uint8_t>(Bytes.begin(), Bytes.end());
}

}  // namespace

// Without -o, the category is described as one JSON line on Out and nothing is written to disk.
// With -o, every state of every template is nine-sliced and saved as a PNG. Options may come in
// any order, and the single non-option argument is the category file.
int CmdButtons(const std::vector<std::string>& Args, std::ostream& Out)
{
    std::optional<std::string> File, OutDir, Size;
    for (std::size_t I = 0; I < Args.size(); ++I) {
        const std::string& A = Args[I];
        // The three value options share one path, and the ternary picks the target. A repeated
        // option overwrites the value given before it.
        if (A == "-o" || A == "--output" || A == "--size") {
            if (I + 1 >= Args.size())
                throw TUsageError{A + " needs a value"};
            (A == "--size" ? Size : OutDir) = Args[++I];
        } else if (!A.empty() && A[0] == '-') {
            throw TUsageError{"unknown option " + A};
        } else if (!File) {
            File = A;
        } else {
            throw TUsageError{"buttons takes one category file"};
        }
    }
    if (!File)
        throw TUsageError{"buttons needs a category file"};
    // --size only affects the images written under -o, so it is refused when nothing would be
    // written.
    if (Size && !OutDir)
        throw TUsageError{"--size needs -o DIR"};
    const TButtonCategory Category = ReadButtonCategoryFile(*File);
    // A non-empty Error from the reader fails the command against the file, giving exit status 1.
    if (!Category.Error.empty())
        throw TFailure{*File, Category.Error};
    if (!OutDir) {
        TJsonWriter J;
        J.BeginObject();
        J.Key("version").Number(Category.Version);
        J.Key("templates").BeginArray();
        for (const auto& T : Category.Templates) {
            J.BeginObject();
            // The first state's size stands for the template's size; States[0] is indexed without
            // a check.
            J.Key("width").Number(T.States[0].Width());
            J.Key("height").Number(T.States[0].Height());
            // The edges are listed as Ex1, Ex2, Ey1, Ey2, while GenerateButton below takes them as
            // Ex1, Ey1, Ex2, Ey2.
            J.Key("edges").BeginArray().Number(T.Ex1).Number(T.Ex2).Number(T.Ey1).Number(T.Ey2).EndArray();
            J.Key("caption_offsets").BeginArray();
            for (const auto& O : T.CaptionOffsets)
                J.BeginArray().Number(O.X).Number(O.Y).EndArray();
            J.EndArray();
            J.Key("states").BeginArray();
            for (const auto& S : T.States)
                J.BeginObject().Key("width").Number(S.Width()).Key("height").Number(S.Height()).EndObject();
            J.EndArray();
            J.EndObject();
        }
        J.EndArray();
        J.EndObject();
        Out << J.Text() << '\n';
        return 0;
    }
    // Without --size, the category's fixed width and height are the target size of every generated
    // button.
    const auto [W, H] = Size ? ParseButtonSize(*Size) : std::pair{Category.FixedWidth(), Category.FixedHeight()};
    const std::filesystem::path Dir = *OutDir;
    std::error_code Ec;
    // create_directories reports no error for a folder that already exists, so only a real failure
    // sets Ec.
    std::filesystem::create_directories(Dir, Ec);
    if (Ec)
        throw TFailure{Dir.string(), "Cannot create folder: " + Ec.message()};
    static const char* const StateNames[] = {"normal", "hover", "pressed"};
    for (std::size_t I = 0; I < Category.Templates.size(); ++I) {
        const auto& T = Category.Templates[I];
        // States 0 to 2 are indexed directly, one per name in StateNames, so each template must
        // hold three states.
        for (int S = 0; S < 3; ++S) {
            char Name[48];
            // Templates are numbered from 1 and zero-padded: the second template's pressed state
            // becomes button-002-pressed.png.
            std::snprintf(Name, sizeof Name, "button-%03d-%s.png", int(I + 1), StateNames[S]);
            const TBitmap32 Image =
                TMenuEditor::GenerateButton(T.States[std::size_t(S)], T.Ex1, T.Ey1, T.Ex2, T.Ey2, W, H);
            try {
                WriteFileAtomic(Dir / Name, Png(Image));
            } catch (const EFileError& E) {
                throw TFailure{(Dir / Name).string(), E.what()};
            }
        }
    }
    return 0;
}

}  // namespace loomstep
