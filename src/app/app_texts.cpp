/*
 * Holds the built-in English texts, reads language files into a name and a key-to-text table, and
 * keeps one process-wide TDataMain that selects a language and answers lookups. A lookup tries the
 * selected language's texts first, then the caller's fallback, then the built-in English.
 * Languages and FileOf list the folder and parse every "*.lang" file on each call, so
 * SetLanguageFolder must come before either one. A failed selection always falls back to English,
 * so Text keeps answering with something.
 */
#include "app_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace loomstep {

namespace {

// EnglishText scans this table from the top and MessageKeys lists it in this order. The message
// line breaks are written as "\r\n".
const std::pair<const char*, const char*> EnglishTexts[] = {
    {msgkey::strSeconds, "seconds"},
    {msgkey::strNext, "&Next >"},
    {msgkey::strFinish, "&Finish"},
    {msgkey::strAppTitle, "Loomstep"},
    {msgkey::strSelectionMustContainTransparency,
     "Because your selection does not contain transparent areas the shadow will not be visible.\r\n"
     "Please make sure you're using selection that contains transparency to apply shadow."},
    {msgkey::strTemplateNotExist, "Template file does not exist or is invalid."},
    {msgkey::strInvalidImage, "The file %s is not a valid image."},
    {msgkey::strSelectTexture, "Please select texture image."},
    {msgkey::strInvalidTemplate, "The template file does not exist or it is invalid."},
    {msgkey::strSelectShape, "Please select button shape."},
    {msgkey::strBannerTooBig, "The specified size of the banner is too big."},
    {msgkey::strSelectBackgroundImage, "Please select background image."},
    {msgkey::strUnableToOpenImage,
     "Unable to open the image file.\r\n\r\nThis image might be damaged or recently removed from the Web."},
    {msgkey::strFileDoesNotExist, "The image file %s does not exist. Please select a valid image file."},
    {msgkey::strErrorWhileConverting, "Error while converting"},
    {msgkey::strImageComment, "Image Comment"},
    {msgkey::strTipDoubleClick, "Double click or select a template to use it for your button"},
    {msgkey::strMustSaveFirst, "You must save your animation first. Would you like to save it now?"},
    {msgkey::strFrameBeingEdited,
     "Frame is now being edited in a picture editor...\r\n\r\nWhen you have finished, save and closed the "
     "file, and then click OK to update edited frame.\r\n\r\nClick Cancel to discard frame changes."},
    {msgkey::strFrameWillBeEdited,
     "Frame number %d will now be opened for editing in a picture editor. When you have finished editing "
     "the frame, save the file and exit picture editor."},
    {msgkey::strFrameEditing, "Frame Editing"},
    {msgkey::strCouldNotConvert2, "Could not convert GIF image to AVI file %s."},
    {msgkey::strCouldNotConvert, "Could not convert AVI file %s to GIF image."},
    {msgkey::strNotValidAnimation, "The file %s is not a valid GIF animation."},
    {msgkey::strEscToCancel, "Press <Esc> to cancel"},
    {msgkey::strCouldNotBeFound, "The file %s could not be found."},
    {msgkey::strSaveChanges, "Do you want to save the changes to current animation?"},
    {msgkey::strErrorSendingMail, "Error sending mail (%s)."},
    {msgkey::fSpecial, "Special Fill"},
    {msgkey::strCouldNotSave, "Could not save file %s.\r\nPlease check if the location exists and can be written to."},
};

// A backslash and the character after it become one character: n, r and t map to line feed,
// carriage return and tab, and any other character is kept as itself. For example "a\\b" becomes
// "a\b" and "x\=y" becomes "x=y".
QString Unescape(QStringView Text)
{
    QString Out;
    Out.reserve(Text.size());
    for (qsizetype I = 0; I < Text.size(); ++I) {
        QChar C = Text[I];
        // The bound check means a backslash at the very end has nothing to pair with, so it is
        // copied as it is.
        if (C == u'\\' && I + 1 < Text.size()) {
            QChar N = Text[++I];
            if (N == u'n') Out += u'\n';
            else if (N == u'r') Out += u'\r';
            else if (N == u't') Out += u'\t';
            else Out += N;
        } else {
            Out += C;
        }
    }
    return Out;
}

}  // namespace

// Unknown keys, and keys missing from the table, give an empty string. Text relies on this as its
// last resort.
QString EnglishText(const QString& Key)
{
    for (const auto& [K, Text] : EnglishTexts)
        if (Key == QLatin1String(K)) return QString::fromUtf8(Text);
    return {};
}

QStringList MessageKeys()
{
    QStringList Keys;
    for (const auto& Entry : EnglishTexts) Keys << QString::fromLatin1(Entry.first);
    return Keys;
}

bool ReadLanguageFile(const QString& Path, TLanguageFile& Out)
{
    QFile File(Path);
    // Checking the size before readAll keeps an oversized file from being loaded into memory.
    if (!File.open(QIODevice::ReadOnly)) return false;
    // A language file is a few kilobytes; anything far larger is not one.
    if (File.size() > 4 * 1024 * 1024) return false;
    return ParseLanguageFile(File.readAll(), Out);
}

// The file is parsed into a local result, and Out is only assigned on success, so a file that
// names no language leaves Out unchanged.
bool ParseLanguageFile(const QByteArray& Bytes, TLanguageFile& Out)
{
    TLanguageFile Result;
    const QString Text = QString::fromUtf8(Bytes);
    for (QStringView Line : QStringView(Text).split(u'\n')) {
        // Trimming each line also strips the '\r' of CRLF files.
        Line = Line.trimmed();
        if (Line.isEmpty() || Line.startsWith(u'#')) continue;
        const qsizetype Eq = Line.indexOf(u'=');
        // Lines without '=' are skipped, and so are lines that start with '=' (an empty key). Only
        // the first '=' splits the line, so a text may contain '='.
        if (Eq <= 0) continue;
        const QString Key = Line.left(Eq).trimmed().toString();
        const QString Value = Unescape(Line.mid(Eq + 1).trimmed());
        // A repeated key or a repeated "Language" line replaces the earlier value: the last one
        // wins.
        if (Key == QLatin1String("Language")) Result.Name = Value;
        else Result.Texts.insert(Key, Value);
    }
    if (Result.Name.isEmpty()) return false;
    Out = std::move(Result);
    return true;
}

TDataMain& TDataMain::Instance()
{
    // A function-local static is built on first use, and C++ makes that first build thread-safe.
    static TDataMain Data;
    return Data;
}

QStringList TDataMain::Languages() const
{
    QStringList Names;
    const QDir Folder(FLanguageFolder);
    for (const QFileInfo& Info : Folder.entryInfoList({QStringLiteral("*.lang")}, QDir::Files)) {
        TLanguageFile File;
        // Unreadable files and files that call themselves "English" are skipped, so the built-in
        // English appears once and first. Two files with the same name are listed once.
        if (ReadLanguageFile(Info.filePath(), File) && File.Name != English && !Names.contains(File.Name))
            Names << File.Name;
    }
    std::sort(Names.begin(), Names.end(), [](const QString& A, const QString& B) {
        return QString::localeAwareCompare(A, B) < 0;
    });
    Names.prepend(English);
    return Names;
}

QString TDataMain::FileOf(const QString& Name) const
{
    const QDir Folder(FLanguageFolder);
    for (const QFileInfo& Info : Folder.entryInfoList({QStringLiteral("*.lang")}, QDir::Files)) {
        TLanguageFile File;
        // The first file in the folder's listing order whose language name matches is used. An
        // empty path means none matched.
        if (ReadLanguageFile(Info.filePath(), File) && File.Name == Name) return Info.filePath();
    }
    return {};
}

bool TDataMain::SelectLanguage(const QString& Name)
{
    // The state is reset to English before anything else, so an unknown name or an unreadable file
    // still leaves a consistent English state. The matching file is parsed once by FileOf and then
    // read again here.
    FLanguage = English;
    FTexts.clear();
    if (Name == English) return true;
    TLanguageFile File;
    const QString Path = FileOf(Name);
    if (Path.isEmpty() || !ReadLanguageFile(Path, File)) return false;
    FLanguage = File.Name;
    FTexts = std::move(File.Texts);
    return true;
}

QString TDataMain::Text(const QString& Key, const QString& Fallback) const
{
    if (auto It = FTexts.constFind(Key); It != FTexts.constEnd()) return *It;
    if (!Fallback.isEmpty()) return Fallback;
    return EnglishText(Key);
}

QString Tr(const QString& Key, const QString& Fallback)
{
    return TDataMain::Instance().Text(Key, Fallback);
}

QString TrFormat(const QString& Key, const QString& Value)
{
    // Every "%s" in the text is replaced. Other placeholders such as "%d" are left as they are.
    return Tr(Key).replace(QStringLiteral("%s"), Value);
}

QString DataFolder()
{
    const QString AppDir = QCoreApplication::applicationDirPath();
    const QStringList Candidates = {
        AppDir + QStringLiteral("/data"),
        AppDir + QStringLiteral("/../share/loomstep/data"),
#ifdef LOOMSTEP_BUILD_DATA_DIR
        QStringLiteral(LOOMSTEP_BUILD_DATA_DIR),
#endif
#ifdef LOOMSTEP_SOURCE_DATA_DIR
        QStringLiteral(LOOMSTEP_SOURCE_DATA_DIR),
#endif
    };
    // The first candidate that exists as a folder wins. cleanPath folds the "/../" of the share
    // candidate.
    for (const QString& Folder : Candidates)
        if (QFileInfo(Folder).isDir()) return QDir::cleanPath(Folder);
    // If no candidate exists, the "data" folder beside the executable is returned anyway.
    return QDir::cleanPath(Candidates.front());
}

}  // namespace loomstep
