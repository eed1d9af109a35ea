#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace loomstep {

// An INI-style data file read whole into memory. Sections are "[Name]" lines; entries are
// "name=value" lines (the value is everything after the first "=", untrimmed, up to the line's
// ending: a line feed and any carriage returns before it); empty lines and
// lines starting with ";" are skipped, and so are lines before the first section. Section and
// name lookups ignore letter case. A missing file reads as empty.
class TMemDataFile {
public:
    TMemDataFile() = default;
    explicit TMemDataFile(const QString& FileName);

    // Replaces the content with the file's (a byte-order mark selects UTF-8 or UTF-16; text
    // without one is read as UTF-8).
    void Load(const QString& FileName);
    // Replaces the content with Text.
    void SetText(const QString& Text);
    // Replaces the content with the bytes' text, decoded as Load decodes a file.
    void LoadFromBytes(const QByteArray& Bytes);
    // The content as UpdateFile writes it.
    QString Text() const;
    const QString& FileName() const { return FFileName; }

    QString ReadString(const QString& Section, const QString& Name, const QString& Default) const;
    int ReadInteger(const QString& Section, const QString& Name, int Default) const;
    bool ReadBool(const QString& Section, const QString& Name, bool Default) const;
    double ReadFloat(const QString& Section, const QString& Name, double Default) const;
    // The names of a section's entries, in file order.
    QStringList ReadSection(const QString& Section) const;
    QStringList ReadSections() const;
    // A section's entries as "name=value" lines.
    QStringList ReadSectionValues(const QString& Section) const;
    bool SectionExists(const QString& Section) const;
    bool ValueExists(const QString& Section, const QString& Name) const;

    void WriteString(const QString& Section, const QString& Name, const QString& Value);
    void WriteInteger(const QString& Section, const QString& Name, int Value);
    void WriteBool(const QString& Section, const QString& Name, bool Value);
    void EraseSection(const QString& Section);
    void DeleteKey(const QString& Section, const QString& Name);
    // Writes every section as "[Name]", its lines and an empty line, in UTF-8; false on failure.
    bool UpdateFile() const;

private:
    struct TSection {
        QString Name;
        std::vector<std::pair<QString, QString>> Entries;
    };
    const TSection* Find(const QString& Section) const;
    TSection& FindOrAdd(const QString& Section);

    QString FFileName;
    std::vector<TSection> FSections;
};

}  // namespace loomstep
