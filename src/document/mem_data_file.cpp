/*
 * Parses INI-style text into sections kept in file order, each holding its name=value entries in
 * order. Load reads the file and goes through LoadFromBytes, which decodes the bytes and passes
 * them to SetText, the only parser. Lookups are linear, case-insensitive scans that stop at the
 * first match; writes change the first matching entry or append one. Text serialises the sections,
 * and UpdateFile writes that to the file name last given to Load.
 */
#include "mem_data_file.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace loomstep {

TMemDataFile::TMemDataFile(const QString& FileName)
{
    Load(FileName);
}

void TMemDataFile::Load(const QString& FileName)
{
    // Recorded even when the file cannot be opened, so UpdateFile can create it later.
    FFileName = FileName;
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly)) {
        // An unreadable or missing file gives empty content.
        FSections.clear();
        return;
    }
    LoadFromBytes(F.readAll());
}

void TMemDataFile::LoadFromBytes(const QByteArray& Bytes)
{
    // Without a byte-order mark the bytes are decoded as UTF-8.
    auto Encoding = QStringConverter::encodingForData(Bytes);
    QStringDecoder Decoder(Encoding.value_or(QStringConverter::Utf8));
    QString Text = Decoder(Bytes);
    // A leading byte-order mark, if the decoder leaves one, would otherwise stay at the start of
    // the first line.
    if (Text.startsWith(QChar(0xFEFF))) Text.remove(0, 1);
    SetText(Text);
}

void TMemDataFile::SetText(const QString& Text)
{
    FSections.clear();
    TSection* Current = nullptr;
    for (QString Line : Text.split(u'\n')) {
        // Every carriage return before the line feed is line ending: a value written back
        // never ends in one, so text read and written once reads and writes the same again.
        while (Line.endsWith(u'\r')) Line.chop(1);
        // Blank and ";" lines are dropped, not stored, so Text and UpdateFile do not write them
        // back.
        if (Line.isEmpty() || Line.startsWith(u';')) continue;
        if (Line.startsWith(u'[') && Line.endsWith(u']')) {
            // The name is everything between the brackets, untrimmed: "[ A ]" names the section "
            // A ".
            FSections.push_back({Line.mid(1, Line.size() - 2), {}});
            Current = &FSections.back();
            continue;
        }
        if (!Current) continue;
        const qsizetype Eq = Line.indexOf(u'=');
        // A line without "=" becomes a name with an empty value, written back as "name=".
        if (Eq < 0) Current->Entries.emplace_back(Line, QString());
        else Current->Entries.emplace_back(Line.left(Eq), Line.mid(Eq + 1));
    }
}

const TMemDataFile::TSection* TMemDataFile::Find(const QString& Section) const
{
    // When a name occurs twice, both sections are kept but lookups reach only the first;
    // ReadSections lists both and EraseSection removes both.
    for (const TSection& S : FSections)
        if (S.Name.compare(Section, Qt::CaseInsensitive) == 0) return &S;
    return nullptr;
}

TMemDataFile::TSection& TMemDataFile::FindOrAdd(const QString& Section)
{
    if (const TSection* S = Find(Section)) return const_cast<TSection&>(*S);
    FSections.push_back({Section, {}});
    return FSections.back();
}

QString TMemDataFile::ReadString(const QString& Section, const QString& Name, const QString& Default) const
{
    if (const TSection* S = Find(Section))
        for (const auto& [N, V] : S->Entries)
            if (N.compare(Name, Qt::CaseInsensitive) == 0) return V;
    return Default;
}

int TMemDataFile::ReadInteger(const QString& Section, const QString& Name, int Default) const
{
    QString Text = ReadString(Section, Name, QString()).trimmed();
    bool Ok = false;
    int V = 0;
    // "$1F" and "0x1F" are read as hexadecimal, giving 31; other text as decimal; text that does
    // not parse gives Default.
    if (Text.startsWith(u'$')) V = Text.mid(1).toInt(&Ok, 16);
    else if (Text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) V = Text.mid(2).toInt(&Ok, 16);
    else V = Text.toInt(&Ok);
    return Ok ? V : Default;
}

bool TMemDataFile::ReadBool(const QString& Section, const QString& Name, bool Default) const
{
    // Any non-zero integer is true; text such as "true" does not parse and gives Default.
    return ReadInteger(Section, Name, Default ? 1 : 0) != 0;
}

double TMemDataFile::ReadFloat(const QString& Section, const QString& Name, double Default) const
{
    bool Ok = false;
    const double V = ReadString(Section, Name, QString()).trimmed().toDouble(&Ok);
    return Ok ? V : Default;
}

QStringList TMemDataFile::ReadSection(const QString& Section) const
{
    QStringList Names;
    if (const TSection* S = Find(Section))
        for (const auto& Entry : S->Entries) Names << Entry.first;
    return Names;
}

QStringList TMemDataFile::ReadSections() const
{
    QStringList Names;
    for (const TSection& S : FSections) Names << S.Name;
    return Names;
}

QStringList TMemDataFile::ReadSectionValues(const QString& Section) const
{
    QStringList Lines;
    if (const TSection* S = Find(Section))
        for (const auto& [N, V] : S->Entries) Lines << N + u'=' + V;
    return Lines;
}

bool TMemDataFile::SectionExists(const QString& Section) const
{
    return Find(Section) != nullptr;
}

bool TMemDataFile::ValueExists(const QString& Section, const QString& Name) const
{
    if (const TSection* S = Find(Section))
        for (const auto& Entry : S->Entries)
            if (Entry.first.compare(Name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

void TMemDataFile::WriteString(const QString& Section, const QString& Name, const QString& Value)
{
    TSection& S = FindOrAdd(Section);
    // The entry keeps the spelling its name already has; with duplicate names only the first is
    // changed.
    for (auto& [N, V] : S.Entries)
        if (N.compare(Name, Qt::CaseInsensitive) == 0) {
            V = Value;
            return;
        }
    S.Entries.emplace_back(Name, Value);
}

void TMemDataFile::WriteInteger(const QString& Section, const QString& Name, int Value)
{
    WriteString(Section, Name, QString::number(Value));
}

void TMemDataFile::WriteBool(const QString& Section, const QString& Name, bool Value)
{
    WriteString(Section, Name, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TMemDataFile::EraseSection(const QString& Section)
{
    // Removes every section whose name matches, ignoring case.
    std::erase_if(FSections, [&](const TSection& S) { return S.Name.compare(Section, Qt::CaseInsensitive) == 0; });
}

void TMemDataFile::DeleteKey(const QString& Section, const QString& Name)
{
    // Removes the matching entries from every section of that name.
    for (TSection& S : FSections)
        if (S.Name.compare(Section, Qt::CaseInsensitive) == 0)
            std::erase_if(S.Entries, [&](const auto& E) { return E.first.compare(Name, Qt::CaseInsensitive) == 0; });
}

QString TMemDataFile::Text() const
{
    QString Text;
    for (const TSection& S : FSections) {
        // Sections and entries are written verbatim in stored order, each section followed by an
        // empty line.
        Text += u'[' + S.Name + QStringLiteral("]\n");
        for (const auto& [N, V] : S.Entries) Text += N + u'=' + V + u'\n';
        Text += u'\n';
    }
    return Text;
}

bool TMemDataFile::UpdateFile() const
{
    // Written beside the file and renamed over it, so a failed write keeps the old file.
    QSaveFile F(FFileName);
    if (!F.open(QIODevice::WriteOnly)) return false;
    F.write(Text().toUtf8());
    // commit() replaces the file only when opening and writing succeeded; otherwise it returns
    // false and the old file stays.
    return F.commit();
}

}  // namespace loomstep
