// libFuzzer target for the "name=value" data files (shipped data a user can edit). Any bytes read;
// once written and read, writing again gives the same text (a value's trailing carriage return
// is a line ending to the reader, so the first write may differ), and lookups on it hold.

#include <cstddef>
#include <cstdint>

#include "mem_data_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    loomstep::TMemDataFile File;
    File.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)));
    loomstep::TMemDataFile Once;
    Once.SetText(File.Text());
    const QString Written = Once.Text();
    loomstep::TMemDataFile Again;
    Again.SetText(Written);
    if (Again.Text() != Written) __builtin_trap();
    for (const QString& Section : Again.ReadSections().mid(0, 8)) {
        if (!Again.SectionExists(Section)) __builtin_trap();
        // Lookups are linear; a few names a section keep each run short.
        for (const QString& Name : Again.ReadSection(Section).mid(0, 8)) {
            (void)Again.ReadInteger(Section, Name, 0);
            (void)Again.ReadFloat(Section, Name, 0);
            (void)Again.ReadBool(Section, Name, false);
        }
    }
    return 0;
}
