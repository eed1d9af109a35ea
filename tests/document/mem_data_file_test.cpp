/*
 * Tests the in-memory INI reader and writer, which takes its text from SetText or from a file
 * given to the constructor and is queried by section and key. The first test fixes the parsing
 * rules; the others cover a missing file, UTF-16 input, writing back with UpdateFile, and line
 * endings. The last test parses the output of Text() a second time to check that writing is
 * stable.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QStringEncoder>

#include "mem_data_file.h"
#include "temp_dir.h"

namespace loomstep {
namespace {

TEST(MemDataFile, ReadsSectionsAndEntriesByTheFilesRules)
{
    TMemDataFile F;
    // "Orphan" comes before any section, so no section holds it. The comment line and the blank
    // line give no entries, and a second "[general]" follows "[Empty]".
    F.SetText(QStringLiteral("Orphan=dropped\r\n[General]\r\n; a comment\r\n\r\nAuthor=Ann = B \r\n Author=spaced\r\n"
                             "Count=42\r\nHex=$1F\r\n[Empty]\r\n[general]\r\nLate=1\r\n"));
    // Section and key lookups both ignore case.
    EXPECT_EQ(F.ReadString(QStringLiteral("GENERAL"), QStringLiteral("author"), QStringLiteral("x")),
              QStringLiteral("Ann = B "));  // untrimmed, everything after the first "="
    EXPECT_EQ(F.ReadString(QStringLiteral("General"), QStringLiteral("Orphan"), QStringLiteral("none")),
              QStringLiteral("none"));
    // Keys come back in file order with their leading space kept, so " Author" is a key of its
    // own. "Late" is missing because lookups of "General" reach only the first section of that
    // name.
    EXPECT_EQ(F.ReadSection(QStringLiteral("General")),
              (QStringList{QStringLiteral("Author"), QStringLiteral(" Author"), QStringLiteral("Count"),
                           QStringLiteral("Hex")}));
    EXPECT_EQ(F.ReadInteger(QStringLiteral("General"), QStringLiteral("Count"), 0), 42);
    // A "$" prefix makes the value hexadecimal: 1F gives 31.
    EXPECT_EQ(F.ReadInteger(QStringLiteral("General"), QStringLiteral("Hex"), 0), 31);
    // A value that is not a number gives the default.
    EXPECT_EQ(F.ReadInteger(QStringLiteral("General"), QStringLiteral("Author"), -1), -1);
    // A nonzero integer reads as true.
    EXPECT_TRUE(F.ReadBool(QStringLiteral("General"), QStringLiteral("Count"), false));
    // A section with no entries still exists, and its name is matched without case.
    EXPECT_TRUE(F.SectionExists(QStringLiteral("empty")));
    EXPECT_FALSE(F.ValueExists(QStringLiteral("Empty"), QStringLiteral("Late")));
    // The three sections are General, Empty, and the later "general", which is kept apart rather
    // than merged.
    EXPECT_EQ(F.ReadSections().size(), 3);
    EXPECT_EQ(F.ReadSectionValues(QStringLiteral("General")).first(), QStringLiteral("Author=Ann = B "));
}

TEST(MemDataFile, AMissingFileIsEmptyAndAUtf16FileIsDecoded)
{
    TMemDataFile Missing(QStringLiteral("/nonexistent/colors.ini"));
    EXPECT_TRUE(Missing.ReadSections().isEmpty());
    EXPECT_EQ(Missing.ReadString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("d")), QStringLiteral("d"));

    test::TTempDir Dir("memdata");
    const QString Path = QString::fromStdString((Dir.Path() / "u16.ini").string());
    // A byte order mark marks the file as UTF-16 LE, and the test expects the reader to decode it.
    QStringEncoder Encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    QFile Out(Path);
    ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
    Out.write(Encoder(QStringLiteral("[Names]\nred=Rot \u00FC\n")));
    Out.close();
    TMemDataFile F(Path);
    EXPECT_EQ(F.ReadString(QStringLiteral("Names"), QStringLiteral("red"), {}), QStringLiteral("Rot \u00FC"));
}

TEST(MemDataFile, WritesBackEverySectionAndReadsTheSameAgain)
{
    test::TTempDir Dir("memdata");
    const QString Path = QString::fromStdString((Dir.Path() / "out.ini").string());
    TMemDataFile F(Path);
    // On rereading, the value is everything after the first "=", so "x=y" comes back whole.
    F.WriteString(QStringLiteral("One"), QStringLiteral("A"), QStringLiteral("x=y"));
    F.WriteInteger(QStringLiteral("Two"), QStringLiteral("N"), 7);
    // Section and key match case-insensitively, so this replaces the value of One/A and keeps the
    // first spelling.
    F.WriteString(QStringLiteral("one"), QStringLiteral("a"), QStringLiteral("replaced"));
    ASSERT_TRUE(F.UpdateFile());
    QFile In(Path);
    ASSERT_TRUE(In.open(QIODevice::ReadOnly));
    // Each section is written with "\n" endings and ends in an empty line.
    EXPECT_EQ(In.readAll(), QByteArray("[One]\nA=replaced\n\n[Two]\nN=7\n\n"));
    TMemDataFile Again(Path);
    EXPECT_EQ(Again.ReadInteger(QStringLiteral("Two"), QStringLiteral("N"), 0), 7);
}

TEST(MemDataFile, CarriageReturnsEndingALineAreItsEndingSoAWrittenFileWritesTheSameAgain)
{
    struct TCase {
        const char* Text;
        const char* Written;
    };
    // A run of CRs just before a line's end, or at the end of the text, counts as part of the
    // ending and is dropped. The empty section name and the empty key are kept.
    const TCase Cases[] = {
        {"[]\n=\r\r\r", "[]\n=\n\n"},                 // found by the fuzzer: one CR was lost per round
        {"[A]\r\r\nk=v\r\n", "[A]\nk=v\n\n"},
        {"[A]\nk=a\rb\r\n", "[A]\nk=a\rb\n\n"},       // a CR inside a value stays
    };
    for (const TCase& C : Cases) {
        TMemDataFile Once;
        Once.SetText(QString::fromLatin1(C.Text));
        // Each case must write the same text again when its output is parsed a second time.
        EXPECT_EQ(Once.Text(), QString::fromLatin1(C.Written)) << C.Text;
        TMemDataFile Again;
        Again.SetText(Once.Text());
        EXPECT_EQ(Again.Text(), Once.Text()) << C.Text;
    }
}

}  // namespace
}  // namespace loomstep
