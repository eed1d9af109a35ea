// HTML code, the preview page, the folders of files handed to other programs and the names of
// mail attachments.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <fstream>

#include "editable_image.h"
#include "mail_export.h"
#include "temp_dir.h"
#include "web_export.h"

namespace loomstep {
namespace {

using test::TTempDir;

// Converts through the path's narrow string form.
QString Q(const std::filesystem::path& P)
{
    return QString::fromStdString(P.string());
}

TEST(HtmlCode, ImageTagLinkAndEscapingOfEveryValue)
{
    struct TCase {
        THtmlCodeInput In;
        const char* Code;
    };
    const QString H = QStringLiteral("http://");
    const TCase Cases[] = {
        {{"a.gif", "3", "2", "", "0", H, ""}, R"(<img src="a.gif" width="3" height="2" border="0">)"},
        {{"a.gif", "3", "2", "Hi there", "5", H, ""}, R"(<img src="a.gif" width="3" height="2" border="5" alt="Hi there">)"},
        {{"a.gif", "3", "2", "", "", H, ""}, R"(<img src="a.gif" width="3" height="2" border="">)"},
        {{"a.gif", "3", "2", "", "0", "HTTP://", "_blank"}, R"(<img src="a.gif" width="3" height="2" border="0">)"},
        {{"a.gif", "3", "2", "", "0", "", "_blank"}, R"(<img src="a.gif" width="3" height="2" border="0">)"},
        {{"a.gif", "3", "2", "", "0", "www.example.org", ""},
         "<a href=\"www.example.org\">\r\n<img src=\"a.gif\" width=\"3\" height=\"2\" border=\"0\">\r\n</a>"},
        {{"a.gif", "3", "2", "x", "0", "http://e.org/?a=1&b=2", "_top"},
         "<a href=\"http://e.org/?a=1&amp;b=2\" target=\"_top\">\r\n"
         "<img src=\"a.gif\" width=\"3\" height=\"2\" border=\"0\" alt=\"x\">\r\n</a>"},
        // Hostile values stay values.
        {{"a.gif", "3", "2", "5\" onerror=\"alert(1)", "0", H, ""},
         R"~(<img src="a.gif" width="3" height="2" border="0" alt="5&quot; onerror=&quot;alert(1)">)~"},
        {{"a.gif", "3", "2", "", "0", "\"><script>x</script>", "<b>"},
         "<a href=\"&quot;&gt;&lt;script&gt;x&lt;/script&gt;\" target=\"&lt;b&gt;\">\r\n"
         "<img src=\"a.gif\" width=\"3\" height=\"2\" border=\"0\">\r\n</a>"},
        {{QString::fromUtf8("my pic \"1\"<&>\xC3\xA9.gif"), "3", "2", "", "0", H, ""},
         R"(<img src="my%20pic%20%221%22%3C%26%3E%C3%A9.gif" width="3" height="2" border="0">)"},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(GenerateHtmlCode(C.In).toStdString(), C.Code);
}

TEST(WebPreview, ThePageShowsTheSavedAnimationOnTheColourUnderUniqueNames)
{
    // The title is escaped and the colour goes in as upper-case `#RRGGBB`, but the source is
    // inserted exactly as given.
    EXPECT_EQ(WebPreviewPage("Loom & Co", QColor(255, 0, 0), "file:///tmp/a%20b.gif", 3, 2).toStdString(),
              "<html><head><meta charset=\"utf-8\"><title>Loom &amp; Co Preview Image</title></head>"
              "<body bgcolor=\"#FF0000\"><img src=\"file:///tmp/a%20b.gif\" width=\"3\" height=\"2\"></body></html>");
    // Each channel is written as two hex digits, so 0x0A and 0x01 keep their leading zeros.
    EXPECT_EQ(HtmlColor(QColor(0x0A, 0xBC, 0x01)), "#0ABC01");

    TTempDir Dir;
    // The space in the folder name checks that the page refers to the GIF by an encoded URL.
    const QString Folder = Q(Dir / "pre view");
    QDir().mkpath(Folder);
    TEditableImage Img;
    Img.AddFrame32(TBitmap32(5, 4, 0xFF112233));
    Img.Changed();
    // Two writes of the same image into the same folder must not reuse either file name.
    const TWebPreviewFiles First = WriteWebPreview(Img, Qt::blue, Folder, "App");
    const TWebPreviewFiles Second = WriteWebPreview(Img, Qt::blue, Folder, "App");
    EXPECT_NE(First.Gif, Second.Gif);
    EXPECT_NE(First.Page, Second.Page);
    EXPECT_EQ(QFileInfo(First.Gif).absolutePath(), Folder);
    QFile Page(First.Page);
    ASSERT_TRUE(Page.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf8(Page.readAll());
    EXPECT_TRUE(Text.contains(QStringLiteral("bgcolor=\"#0000FF\"")));
    // The expected source is the GIF's file URL, fully encoded.
    const QString Src = QStringLiteral("src=\"%1\"").arg(QUrl::fromLocalFile(First.Gif).toString(QUrl::FullyEncoded));
    EXPECT_TRUE(Text.contains(Src)) << Text.toStdString();
    EXPECT_TRUE(Src.contains(QStringLiteral("pre%20view")));
    TEditableImage Back;
    // Loading the written GIF back shows it is a readable file with the 5-pixel width.
    Back.LoadFromFile(First.Gif.toStdString());
    EXPECT_EQ(Back.ScreenWidth, 5);

    // A folder that cannot take the files: an error, and nothing left behind.
    EXPECT_ANY_THROW(WriteWebPreview(Img, Qt::blue, Q(Dir / "missing"), "App"));
}

TEST(ExportWorkFolder, IsPrivateToTheUserAndClearedOnRequest)
{
    TTempDir Cache;
    // The old value is kept so it can be restored, and the cache variable is pointed at a
    // temporary folder so that the work folder is created under it.
    const QByteArray Old = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(Cache.Path().string()));
    const QString Folder = ExportWorkFolder("mail-test");
    ASSERT_FALSE(Folder.isEmpty());
    EXPECT_TRUE(Folder.startsWith(Q(Cache.Path())));
    // The permissions must be exactly `owner_all`, so the folder is readable, writable and
    // searchable only by its owner.
    EXPECT_EQ(std::filesystem::status(Folder.toStdString()).permissions(), std::filesystem::perms::owner_all);
    // A leftover file checks that clearing also removes a folder that is not empty.
    std::ofstream((Folder + "/left.gif").toStdString()) << "x";
    ClearExportWorkFolder("mail-test");
    EXPECT_FALSE(QFileInfo::exists(Folder));
    qputenv("XDG_CACHE_HOME", Old);
}

TEST(MailAttachment, NamesFollowTheDocumentAndAvoidTakenFiles)
{
    // An empty path gives "animation". One trailing ".gif" is removed whatever its case, so
    // "a.gif.gif" becomes "a.gif". A name that is only ".gif", another extension, or "gif" without
    // a dot stays as it is.
    const std::pair<const char*, const char*> Bases[] = {
        {"", "animation"},           {"/x/Banner.GIF", "Banner"}, {"/x/.gif", ".gif"},
        {"/x/anim.png", "anim.png"}, {"/x/a.gif.gif", "a.gif"},   {"/x/gif", "gif"},
    };
    for (const auto& [File, Base] : Bases)
        EXPECT_EQ(AttachmentBaseName(File).toStdString(), Base) << File;

    TTempDir Dir;
    const QString Folder = Q(Dir.Path());
    EXPECT_EQ(UniqueAttachmentPath(Folder, "animation"), Folder + "/animation.gif");
    std::ofstream(Dir / "animation.gif") << "x";
    // A taken name gets "(1)" before the extension, then "(2)", and so on.
    EXPECT_EQ(UniqueAttachmentPath(Folder, "animation"), Folder + "/animation(1).gif");
    std::ofstream(Dir / "animation(1).gif") << "x";
    EXPECT_EQ(UniqueAttachmentPath(Folder, "animation"), Folder + "/animation(2).gif");

    // The subject carries the file's name, and the attachment is the full path.
    EXPECT_EQ(MailArguments("/f/Banner.gif"),
              (QStringList{"--subject", "Animated GIF - Banner.gif", "--attach", "/f/Banner.gif"}));
}

}  // namespace
}  // namespace loomstep
