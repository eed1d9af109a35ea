/*
 * Checks how the product's web addresses are read from an optional product.dat in a given folder,
 * and how the about box and the help commands report when a link cannot be opened. The no-browser
 * tests point PATH at an empty temporary folder so no desktop opener can be found, and put PATH
 * back afterwards. Modal boxes are answered ahead of time through TModalAnswers, whose recorded
 * texts hold the failure messages that are checked.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

#include "app_fixture.h"
#include "desktop_open.h"
#include "product_links.h"
#include "temp_dir.h"

namespace loomstep {
namespace {

TEST(ProductLinks, TheDataFileReplacesTheAddressesOnlyWithWebAddresses)
{
    test::TTempDir Dir("loomstep-product");
    const QString Folder = QString::fromStdString(Dir.Path().string());
    const TProductLinks Builtin;
    struct TCase {
        const char* Name;
        const char* Text;  // of product.dat; null: no file
        QString General, Support, Forum;
    };
    // Key names match in any case, but only under a [URL] section and only when the value is an
    // http or https address with a host. An indented key or a key in another section is ignored,
    // so every such case keeps the built-in addresses.
    const TCase Cases[] = {
        {"no file", nullptr, Builtin.General, Builtin.Support, Builtin.Forum},
        {"all three, names in any case", "; ours\n[url]\nSTRURLGENERAL=https://example.org/\nstrURLSupport=http://help.example.org/a?b=1&c=2\nstrURLForum=https://forum.example.org/\n",
         "https://example.org/", "http://help.example.org/a?b=1&c=2", "https://forum.example.org/"},
        {"not web addresses", "[URL]\nstrURLGeneral=javascript:alert(1)\nstrURLSupport=file:///usr/bin/xterm\nstrURLForum=https://\n",
         Builtin.General, Builtin.Support, Builtin.Forum},
        {"a space before the name, another section", "[URL]\n strURLGeneral=https://example.org/\n[Other]\nstrURLForum=https://example.org/\n",
         Builtin.General, Builtin.Support, Builtin.Forum},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // The file is removed first so that one case's file cannot leak into the next.
        QFile::remove(Folder + "/product.dat");
        if (C.Text) {
            QFile F(Folder + "/product.dat");
            ASSERT_TRUE(F.open(QIODevice::WriteOnly));
            F.write(C.Text);
        }
        const TProductLinks Links = ReadProductLinks(Folder);
        EXPECT_EQ(Links.General, C.General);
        EXPECT_EQ(Links.Support, C.Support);
        EXPECT_EQ(Links.Forum, C.Forum);
    }
}

TEST(ProductLinks, TheAboutBoxLinksTheAddressesAndSaysSoWhenNoBrowserStarts)
{
    TProductLinks Links;
    // The "&" in the address checks that the link's href escapes it as "&amp;".
    Links.Support = QStringLiteral("https://help.example.org/?a=1&b=2");
    // No desktop opener at all: following a link says that no browser could be started.
    const QByteArray OldPath = qgetenv("PATH");
    test::TTempDir Empty("loomstep-no-programs");
    qputenv("PATH", QByteArray::fromStdString(Empty.Path().string()));
    test::TModalAnswers Answers;
    QString Text;
    Answers.Then([&](QWidget* W) {
        auto* Box = qobject_cast<QMessageBox*>(W);
        ASSERT_NE(Box, nullptr);
        Text = Box->text();
        // The label showing the message is found by its text. Emitting linkActivated stands in for
        // a click on the Support link.
        for (auto* Label : Box->findChildren<QLabel*>())
            if (Label->text() == Text) {
                // The label must route clicks to the program's own opener rather than opening
                // links itself.
                EXPECT_FALSE(Label->openExternalLinks());  // our opener, which reports a failure
                emit Label->linkActivated(Links.Support);
            }
        Box->accept();
    });
    // This answer closes the report that the failed link opens after the about box.
    Answers.Press(QMessageBox::Ok);
    ShowAboutBox(nullptr, Links);
    // The report may arrive after ShowAboutBox returns, so the check waits for it.
    QTRY_VERIFY(Answers.AllUsed());
    qputenv("PATH", OldPath);
    EXPECT_TRUE(Text.contains(QStringLiteral("<a href=\"https://help.example.org/?a=1&amp;b=2\">Support</a>"))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("<a href=\"") + Links.Forum + QStringLiteral("\">Forum</a>")));
    ASSERT_EQ(Answers.Texts.size(), 1u);
    EXPECT_EQ(Answers.Texts[0], QString::fromLatin1(desktop_msg::NoBrowser).arg(Links.Support).toStdString());
}

TEST(HelpLinks, HelpTopicsWithoutABrowserSaySo)
{
    test::TSettingsSandbox Sandbox;
    test::TWindow W;
    const QByteArray OldPath = qgetenv("PATH");
    test::TTempDir Empty("loomstep-no-programs");
    qputenv("PATH", QByteArray::fromStdString(Empty.Path().string()));
    // Each help command opens a web page, so each one must report the missing browser exactly
    // once.
    for (const char* Action : {"CmdHelp", "CmdTutorial", "CmdDemo"}) {
        test::TModalAnswers Answers;
        Answers.Press(QMessageBox::Ok);
        W.Form->Actions()[QString::fromLatin1(Action)]->trigger();
        QTRY_VERIFY(Answers.AllUsed());
        ASSERT_EQ(Answers.Texts.size(), 1u) << Action;
        EXPECT_EQ(Answers.Texts[0].rfind("No web browser could be started to show https://loomstep.org/", 0), 0u) << Answers.Texts[0];
    }
    qputenv("PATH", OldPath);
}

}  // namespace
}  // namespace loomstep
