#pragma once

// Short video clips made at test time with the ffmpeg command, and what ffprobe says about them.

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace loomstep::test {

// Runs ffmpeg with Args (after the common quiet options); throws when it fails.
inline void RunFfmpeg(const QStringList& Args)
{
    QProcess P;
    P.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + Args);
    if (!P.waitForFinished(120000) || P.exitStatus() != QProcess::NormalExit || P.exitCode() != 0)
        throw std::runtime_error("ffmpeg failed: " + P.readAllStandardError().toStdString());
}

// A clip of the moving test picture: Size "WxH", Rate frames per second, Seconds long, written
// to Path with the encoder options Codec (for example {"-c:v", "mpeg4", "-bf", "2"}).
inline void MakeTestClip(const std::filesystem::path& Path, const QString& Size, const QString& Rate,
                         const QString& Seconds, const QStringList& Codec)
{
    RunFfmpeg(QStringList{"-f", "lavfi", "-i",
                          QStringLiteral("testsrc2=size=%1:rate=%2:duration=%3").arg(Size, Rate, Seconds)} +
              Codec + QStringList{QString::fromStdString(Path.string())});
}

// A clip kept in the build tree's clip folder, made by Make(path) the first time a test asks for
// it: tests run as separate processes, and starting ffmpeg costs more than decoding. Make writes
// to a name of its own that is renamed into place, so parallel tests never see half a file.
template <class TMake>
std::filesystem::path CachedClip(const std::string& Name, TMake Make)
{
    const std::filesystem::path Dir = LOOMSTEP_CLIP_DIR;
    const std::filesystem::path Path = Dir / Name;
    if (std::filesystem::exists(Path)) return Path;
    std::filesystem::create_directories(Dir);
    const std::filesystem::path Part = Dir / (std::to_string(QCoreApplication::applicationPid()) + "-" + Name);
    Make(Part);
    std::error_code Ignored;
    std::filesystem::rename(Part, Path, Ignored);
    std::filesystem::remove_all(Part, Ignored);
    return Path;
}

struct TProbedFrame {
    double Time = 0;  // seconds from the file's start time
    bool Key = false;
};

// The frames of the first video stream in display order, as ffprobe decodes them; kept beside a
// cached clip so that each clip is probed once.
inline std::vector<TProbedFrame> ProbeFrames(const std::filesystem::path& Path)
{
    const std::filesystem::path Saved = Path.string() + ".probe";
    std::vector<TProbedFrame> Frames;
    if (std::ifstream In(Saved); In) {
        TProbedFrame F;
        while (In >> F.Time >> F.Key) Frames.push_back(F);
        if (!Frames.empty()) return Frames;
    }
    auto Run = [&](const QStringList& Args) {
        QProcess P;
        P.start(QStringLiteral("ffprobe"), QStringList{"-v", "error"} + Args + QStringList{QString::fromStdString(Path.string())});
        if (!P.waitForFinished(60000) || P.exitCode() != 0) throw std::runtime_error("ffprobe failed");
        return QString::fromUtf8(P.readAllStandardOutput());
    };
    const double Start = Run({"-show_entries", "format=start_time", "-of", "default=nw=1:nk=1"}).trimmed().toDouble();
    const QString Out = Run({"-select_streams", "v:0", "-show_entries", "frame=key_frame,best_effort_timestamp_time",
                             "-of", "compact=p=0"});
    for (const QString& Line : Out.split(u'\n', Qt::SkipEmptyParts)) {
        TProbedFrame F;
        for (const QString& Field : Line.trimmed().split(u'|')) {
            const QString Key = Field.section(u'=', 0, 0), Value = Field.section(u'=', 1);
            if (Key == QStringLiteral("key_frame")) F.Key = Value == QStringLiteral("1");
            if (Key == QStringLiteral("best_effort_timestamp_time")) F.Time = Value.toDouble() - Start;
        }
        Frames.push_back(F);
    }
    const std::filesystem::path Part = Saved.string() + "." + std::to_string(QCoreApplication::applicationPid());
    {
        std::ofstream Out(Part);
        Out.precision(17);
        for (const TProbedFrame& F : Frames) Out << F.Time << ' ' << F.Key << '\n';
    }
    std::error_code Ignored;
    std::filesystem::rename(Part, Saved, Ignored);
    return Frames;
}

// Microseconds of a probed time.
inline std::int64_t Micros(double Seconds)
{
    return std::int64_t(Seconds * 1e6 + (Seconds < 0 ? -0.5 : 0.5));
}

}  // namespace loomstep::test
