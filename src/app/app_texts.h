#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace loomstep {

// The keys of the message texts the program builds. Each has its English text built in; a
// language file can replace it.
namespace msgkey {
inline constexpr const char* strSeconds = "strSeconds";
inline constexpr const char* strNext = "strNext";
inline constexpr const char* strFinish = "strFinish";
inline constexpr const char* strAppTitle = "strAppTitle";
inline constexpr const char* strSelectionMustContainTransparency = "strSelectionMustContainTransparency";
inline constexpr const char* strTemplateNotExist = "strTemplateNotExist";
inline constexpr const char* strInvalidImage = "strInvalidImage";
inline constexpr const char* strSelectTexture = "strSelectTexture";
inline constexpr const char* strInvalidTemplate = "strInvalidTemplate";
inline constexpr const char* strSelectShape = "strSelectShape";
inline constexpr const char* strBannerTooBig = "strBannerTooBig";
inline constexpr const char* strSelectBackgroundImage = "strSelectBackgroundImage";
inline constexpr const char* strUnableToOpenImage = "strUnableToOpenImage";
inline constexpr const char* strFileDoesNotExist = "strFileDoesNotExist";
inline constexpr const char* strErrorWhileConverting = "strErrorWhileConverting";
inline constexpr const char* strImageComment = "strImageComment";
inline constexpr const char* strTipDoubleClick = "strTipDoubleClick";
inline constexpr const char* strMustSaveFirst = "strMustSaveFirst";
inline constexpr const char* strFrameBeingEdited = "strFrameBeingEdited";
inline constexpr const char* strFrameWillBeEdited = "strFrameWillBeEdited";
inline constexpr const char* strFrameEditing = "strFrameEditing";
inline constexpr const char* strCouldNotConvert2 = "strCouldNotConvert2";
inline constexpr const char* strCouldNotConvert = "strCouldNotConvert";
inline constexpr const char* strNotValidAnimation = "strNotValidAnimation";
inline constexpr const char* strEscToCancel = "strEscToCancel";
inline constexpr const char* strCouldNotBeFound = "strCouldNotBeFound";
inline constexpr const char* strSaveChanges = "strSaveChanges";
inline constexpr const char* strErrorSendingMail = "strErrorSendingMail";
inline constexpr const char* fSpecial = "fSpecial";
inline constexpr const char* strCouldNotSave = "strCouldNotSave";
}  // namespace msgkey

// The built-in English text of a message key; empty for an unknown key.
QString EnglishText(const QString& Key);
// Every message key with a built-in text.
QStringList MessageKeys();

// A language file: UTF-8 lines "key = text", '#' starts a comment line, and the key "Language"
// names the language. In texts \n, \r, \t and \\ stand for a line feed, a carriage return, a tab
// and a backslash. Any key may appear: the message keys above, and the texts of the window's
// commands, tabs and groups under the names the window gives them.
struct TLanguageFile {
    QString Name;
    QHash<QString, QString> Texts;
};
// Reads a language file; false when it cannot be read or names no language.
bool ReadLanguageFile(const QString& Path, TLanguageFile& Out);
// The same for the file's bytes.
bool ParseLanguageFile(const QByteArray& Bytes, TLanguageFile& Out);

// The language texts of the program (one per process). English is built in; the other
// languages are the files "*.lang" of the language folder.
class TDataMain {
public:
    static TDataMain& Instance();

    static inline const QString English = QStringLiteral("English");

    // The folder of the language files (data/lang beside the program).
    QString LanguageFolder() const { return FLanguageFolder; }
    void SetLanguageFolder(const QString& Folder) { FLanguageFolder = Folder; }
    // English first, then the names of the language files found, sorted.
    QStringList Languages() const;
    // Selects a language by name; an unknown name or an unreadable file leaves English and
    // returns false.
    bool SelectLanguage(const QString& Name);
    QString Language() const { return FLanguage; }

    // The text of Key in the current language, else Fallback (for a message key, its English text).
    QString Text(const QString& Key, const QString& Fallback = {}) const;

private:
    QString FileOf(const QString& Name) const;

    QString FLanguageFolder;
    QString FLanguage = English;
    QHash<QString, QString> FTexts;
};

// Shorthand for TDataMain::Instance().Text.
QString Tr(const QString& Key, const QString& Fallback = {});
// The text of Key with its "%s" replaced by Value (a path, a name).
QString TrFormat(const QString& Key, const QString& Value);

// The folder of the data shipped with the program: "data" beside the executable, or the
// installed share folder, or the source tree's when run from the build tree.
QString DataFolder();

}  // namespace loomstep
