// Draws the button templates, the template pictures and the background textures shipped with the
// program, and the category files of every version that the tests read. Run by the build:
//   make_buttons DATA_FOLDER FIXTURE_FOLDER
// writes DATA_FOLDER/buttons/*.cbn, DATA_FOLDER/clipart/buttons/*.png,
// DATA_FOLDER/clipart/backgrounds/*.png and FIXTURE_FOLDER/version{1,2,3,4}.cbn.

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "cbn_writer.h"

namespace {

enum class TStyle { Glossy, Flat, Pill, Outline };
enum class TState { Normal, Hover, Pressed };

// Every template picture is this size; edges stay well inside the gallery's 130 x 38.
constexpr int PicW = 48, PicH = 36;

QColor StateColour(QColor C, TState S)
{
    return S == TState::Hover ? C.lighter(125) : S == TState::Pressed ? C.darker(130) : C;
}

// Paints one state of a button on a transparent PicW x PicH canvas and returns it as ARGB32 with
// straight alpha, the form Bitmap32 stores; the painter is ended before the conversion so every
// stroke is already in the image.
QImage DrawTemplate(TStyle Style, QColor Base, TState S)
{
    QImage Image(PicW, PicH, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    QPainter P(&Image);
    P.setRenderHint(QPainter::Antialiasing);
    const QColor C = StateColour(Base, S);
    // Inset by one pixel so the anti-aliased pens (up to 2.5 pixels wide) are not clipped at the
    // canvas border.
    const QRectF R(1, 1, PicW - 2, PicH - 2);
    switch (Style) {
    case TStyle::Glossy: {
        QLinearGradient G(0, 0, 0, PicH);
        // Pressed reverses the gradient, dark at the top and light at the bottom, so the button
        // looks sunk rather than raised.
        const bool Down = S == TState::Pressed;
        G.setColorAt(0, Down ? C.darker(115) : C.lighter(140));
        G.setColorAt(1, Down ? C.lighter(120) : C.darker(110));
        P.setPen(QPen(C.darker(160), 1.5));
        P.setBrush(G);
        P.drawRoundedRect(R, 9, 9);
        // The shine over the upper half, half transparent.
        QColor Shine(255, 255, 255, S == TState::Hover ? 140 : 100);
        P.setPen(Qt::NoPen);
        P.setBrush(Shine);
        // Starts at y 3 and is 36 / 2 - 3 = 15 high, so the shine ends at y 18, the middle of the
        // picture.
        P.drawRoundedRect(QRectF(4, 3, PicW - 8, PicH / 2.0 - 3), 6, 6);
        break;
    }
    case TStyle::Flat:
        P.setPen(Qt::NoPen);
        P.setBrush(C);
        // Pressed moves only the top-left corner by one pixel, so the shape shrinks towards the
        // bottom right.
        P.drawRoundedRect(R.adjusted(S == TState::Pressed ? 1 : 0, S == TState::Pressed ? 1 : 0, 0, 0), 3, 3);
        // The hover highlight covers the full rectangle with white at alpha 60 over the base
        // colour.
        if (S == TState::Hover) {
            P.setBrush(QColor(255, 255, 255, 60));
            P.drawRoundedRect(R, 3, 3);
        }
        break;
    case TStyle::Pill: {
        QLinearGradient G(0, 0, 0, PicH);
        G.setColorAt(0, C.lighter(115));
        G.setColorAt(1, C.darker(115));
        P.setPen(QPen(C.darker(150), 1));
        P.setBrush(G);
        // A corner radius of half the height (34 / 2 = 17) makes both ends semicircles.
        P.drawRoundedRect(R, R.height() / 2, R.height() / 2);
        break;
    }
    case TStyle::Outline: {
        // The inside stays see-through; hover and press tint it more and more.
        const int Fill = S == TState::Normal ? 0 : S == TState::Hover ? 60 : 130;
        // Taken from Base, not the state colour C, so the tint keeps one hue and only its alpha
        // changes per state.
        QColor Tint = Base;
        Tint.setAlpha(Fill);
        P.setPen(QPen(C, 2.5));
        P.setBrush(Fill ? QBrush(Tint) : Qt::NoBrush);
        // One more pixel of inset keeps the 2.5-pixel outline inside the canvas.
        P.drawRoundedRect(R.adjusted(1, 1, -1, -1), 7, 7);
        break;
    }
    }
    P.end();
    return Image.convertToFormat(QImage::Format_ARGB32);
}

// Returns the stream's state after writing; a file that cannot be opened also makes the write
// fail, so the result is false.
bool WriteFile(const QString& Path, const cbn::TBytes& Bytes)
{
    std::ofstream Out(Path.toStdString(), std::ios::binary);
    Out.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
    return bool(Out);
}

// Writes one category file per style, each holding five templates (one per colour) with three
// state pictures apiece.
bool WriteCategories(const QString& Folder)
{
    struct TCategory {
        const char* Name;
        TStyle Style;
        int Ex, Ey;
    };
    const TCategory Categories[] = {
        {"Glossy", TStyle::Glossy, 12, 12},
        {"Flat", TStyle::Flat, 6, 6},
        {"Pill", TStyle::Pill, 18, 12},
        {"Outline", TStyle::Outline, 10, 10},
    };
    const QColor Colours[] = {QColor(40, 110, 210), QColor(40, 160, 70), QColor(200, 50, 50),
                              QColor(120, 120, 130), QColor(235, 140, 20)};
    for (const auto& C : Categories) {
        std::vector<cbn::TTemplate> Templates;
        for (const QColor& Colour : Colours) {
            cbn::TTemplate T;
            // Listed in the order of the template's States slots: 0 normal, 1 hover, 2 pressed.
            const TState States[] = {TState::Normal, TState::Hover, TState::Pressed};
            for (int S = 0; S < 3; ++S) {
                auto& St = T.States[S];
                St.Picture = cbn::Bitmap32(DrawTemplate(C.Style, Colour, States[S]));
                // Each style's single horizontal and vertical edge value fills both edge fields of
                // every state.
                St.Ex1 = St.Ex2 = C.Ex;
                St.Ey1 = St.Ey2 = C.Ey;
                St.OfsX = St.OfsY = S == 2 ? 1 : 0;  // the caption sinks with the pressed button
            }
            Templates.push_back(std::move(T));
        }
        // Version 3 is the first that stores OfsX and OfsY; a lower version would drop the pressed
        // offset.
        if (!WriteFile(Folder + "/" + C.Name + ".cbn", cbn::CategoryFile(3, Templates)))
            return false;
    }
    return true;
}

// Template pictures for the wizard's "picture file" choice: the shape is wherever alpha is above 0.
bool WriteTemplatePictures(const QString& Folder)
{
    struct TPicture {
        const char* Name;
        QColor Colour;
        int Kind;  // 0 rounded, 1 arrow, 2 tab, 3 badge
    };
    const TPicture Pictures[] = {{"rounded-blue", QColor(50, 120, 220), 0},
                                 {"arrow-green", QColor(50, 170, 80), 1},
                                 {"tab-orange", QColor(235, 140, 20), 2},
                                 {"badge-red", QColor(200, 50, 60), 3}};
    for (const auto& Pic : Pictures) {
        QImage Image(160, 48, QImage::Format_ARGB32_Premultiplied);
        Image.fill(Qt::transparent);
        QPainter P(&Image);
        P.setRenderHint(QPainter::Antialiasing);
        QLinearGradient G(0, 0, 0, 48);
        G.setColorAt(0, Pic.Colour.lighter(140));
        G.setColorAt(1, Pic.Colour.darker(120));
        P.setBrush(G);
        P.setPen(QPen(Pic.Colour.darker(170), 2));
        QPainterPath Path;
        switch (Pic.Kind) {
        case 0: Path.addRoundedRect(QRectF(2, 2, 156, 44), 12, 12); break;
        // A closed arrow pointing right: the tip at (158, 24) is halfway down, and the first point
        // is repeated to close the outline.
        case 1: Path.addPolygon(QPolygonF({{2, 4}, {130, 4}, {158, 24}, {130, 44}, {2, 44}, {2, 4}})); break;
        // A trapezoid, narrow at the top and wide at the bottom.
        case 2: Path.addPolygon(QPolygonF({{2, 46}, {18, 2}, {142, 2}, {158, 46}, {2, 46}})); break;
        // Kind 3, and any other value, gives an ellipse.
        default: Path.addEllipse(QRectF(2, 2, 156, 44)); break;
        }
        P.drawPath(Path);
        P.end();
        // Pixels outside the path keep alpha 0, which is what marks them as outside the shape.
        if (!Image.convertToFormat(QImage::Format_ARGB32).save(Folder + "/" + Pic.Name + ".png"))
            return false;
    }
    return true;
}

bool WriteBackgrounds(const QString& Folder)
{
    const int N = 128;
    QImage Noise(N, N, QImage::Format_RGB32), Stripes(N, N, QImage::Format_RGB32), Checks(N, N, QImage::Format_RGB32);
    // A fixed seed makes every run write the same noise.
    std::uint32_t Seed = 12345;
    for (int Y = 0; Y < N; ++Y)
        for (int X = 0; X < N; ++X) {
            Seed = Seed * 1103515245u + 12345u;
            // Bits 16 and up, modulo 64, give a grey between 160 and 223; blue is 10 lower for a
            // slightly warm tone.
            const int V = 160 + int((Seed >> 16) % 64);
            Noise.setPixel(X, Y, qRgb(V, V, V - 10));
            // Diagonal bands 8 pixels wide: at (5, 4), (5 + 4) / 8 = 1 is odd, so that pixel gets
            // the darker blue.
            Stripes.setPixel(X, Y, ((X + Y) / 8) % 2 ? qRgb(70, 110, 190) : qRgb(110, 150, 225));
            // 16-pixel squares that alternate between two greys.
            Checks.setPixel(X, Y, ((X / 16) + (Y / 16)) % 2 ? qRgb(235, 235, 235) : qRgb(200, 200, 200));
        }
    const auto Gradient = [&](QColor A, QColor B, bool Radial) {
        QImage Image(N, N, QImage::Format_RGB32);
        for (int Y = 0; Y < N; ++Y)
            for (int X = 0; X < N; ++X) {
                // Linear runs from A at the top row to B at the bottom row (T = Y / 127). Radial
                // uses the distance from the centre over 64, capped at 1, so the corners are plain
                // B.
                const double T = Radial ? std::min(1.0, std::hypot(X - N / 2.0, Y - N / 2.0) / (N / 2.0)) : Y / double(N - 1);
                Image.setPixel(X, Y, qRgb(int(A.red() + (B.red() - A.red()) * T), int(A.green() + (B.green() - A.green()) * T),
                                          int(A.blue() + (B.blue() - A.blue()) * T)));
            }
        return Image;
    };
    // Stops at the first file that fails to save.
    return Noise.save(Folder + "/noise.png") && Stripes.save(Folder + "/stripes.png") &&
           Checks.save(Folder + "/checks.png") &&
           Gradient(QColor(250, 250, 255), QColor(120, 150, 210), false).save(Folder + "/gradient-sky.png") &&
           Gradient(QColor(255, 240, 200), QColor(220, 120, 40), true).save(Folder + "/gradient-sun.png");
}

// Small pictures with known pixels, one file per version, for the reader's tests.
QImage Solid(int W, int H, QRgb C)
{
    // ARGB32 keeps the alpha of colours made with qRgba.
    QImage Image(W, H, QImage::Format_ARGB32);
    Image.fill(C);
    return Image;
}

bool WriteFixtures(const QString& Folder)
{
    // Version 1: a template without transparency whose pictures are white, and one whose
    // pictures hold magenta (the normal state's key), green (the hover state's) and blue
    // (the pressed state's) pixels on white.
    cbn::TTemplate Plain;
    for (auto& S : Plain.States)
        S.Picture = cbn::BitmapViaQt(Solid(8, 6, qRgb(255, 255, 255)));
    // Version 1 stores edges only from the normal state, so only those are set.
    Plain.States[0].Ex1 = 2;
    Plain.States[0].Ey1 = 3;
    cbn::TTemplate Keyed;
    Keyed.Transparent = true;
    // Each key is 0xRRGGBB, matching one of the first three pixels of Mixed below.
    Keyed.Keys[0] = 0xFF00FF;
    Keyed.Keys[1] = 0x00FF00;
    Keyed.Keys[2] = 0x0000FF;
    QImage Mixed = Solid(3, 2, qRgb(255, 255, 255));
    Mixed.setPixel(0, 0, qRgb(255, 0, 255));
    Mixed.setPixel(1, 0, qRgb(0, 255, 0));
    Mixed.setPixel(2, 0, qRgb(0, 0, 255));
    // All three states share one picture, so each state's key matches a different pixel, and the
    // white row never matches.
    for (auto& S : Keyed.States)
        S.Picture = cbn::BitmapViaQt(Mixed);
    // Version 2 to 4: a 4 x 3 picture, (0, 0) half-transparent red, the rest opaque blue; the
    // hover picture stored top-down.
    QImage Small = Solid(4, 3, qRgba(0, 0, 255, 255));
    // Bitmap32 stores this alpha of 128 as it is, with straight colour.
    Small.setPixel(0, 0, qRgba(255, 0, 0, 128));
    cbn::TTemplate Alpha;
    for (int S = 0; S < 3; ++S) {
        // Only the hover picture (S == 1) is top-down, with a negative height.
        Alpha.States[S].Picture = cbn::Bitmap32(Small, S == 1);
        Alpha.States[S].Ex1 = S == 0 ? 1 : 9;  // only the normal state's edges count
        Alpha.States[S].Ex2 = S == 0 ? 2 : 9;
        Alpha.States[S].Ey1 = S == 0 ? 1 : 9;
        Alpha.States[S].Ey2 = S == 0 ? 0 : 9;
        // Offsets of 1, 2, 3 and -1, -2, -3 tell the states apart; the negative ones are stored as
        // 32-bit two's complement.
        Alpha.States[S].OfsX = S + 1;
        Alpha.States[S].OfsY = -(S + 1);
    }
    // A template whose pictures Qt decodes: opaque whatever the file says.
    cbn::TTemplate Opaque;
    // BitmapViaQt writes these through RGB32, so the files hold no alpha.
    for (auto& S : Opaque.States)
        S.Picture = cbn::BitmapViaQt(Solid(5, 5, qRgb(10, 20, 30)));
    // Versions 2 to 4 hold the same two templates. Version 2 leaves out the offsets, and version 4
    // adds the byte 0xA7 right after its tag.
    return WriteFile(Folder + "/version1.cbn", cbn::CategoryFile(1, {Plain, Keyed})) &&
           WriteFile(Folder + "/version2.cbn", cbn::CategoryFile(2, {Alpha, Opaque})) &&
           WriteFile(Folder + "/version3.cbn", cbn::CategoryFile(3, {Alpha, Opaque})) &&
           WriteFile(Folder + "/version4.cbn", cbn::CategoryFile(4, {Alpha, Opaque}, 0xA7));
}

}  // namespace

int main(int argc, char** argv)
{
    // Exit code 2 for wrong usage and 1 for a failed write.
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_buttons DATA_FOLDER FIXTURE_FOLDER\n");
        return 2;
    }
    // Set before QGuiApplication is built, so the tool runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication App(argc, argv);  // fonts and painting need it
    const QString Data = QString::fromLocal8Bit(argv[1]), Fixtures = QString::fromLocal8Bit(argv[2]);
    // mkpath also creates missing parent folders; its result is not checked.
    for (const QString& Sub : {Data + "/buttons", Data + "/clipart/buttons", Data + "/clipart/backgrounds", Fixtures})
        QDir().mkpath(Sub);
    if (!WriteCategories(Data + "/buttons") || !WriteTemplatePictures(Data + "/clipart/buttons") ||
        !WriteBackgrounds(Data + "/clipart/backgrounds") || !WriteFixtures(Fixtures)) {
        std::fprintf(stderr, "make_buttons: cannot write the pictures\n");
        return 1;
    }
    return 0;
}
