/*
 * Builds JSON text in FText as values are called in order. FFirst holds one flag per open object
 * or array. Separate, called before every value and every opening, turns that flag into a comma
 * for all but the first item. FAfterKey lets the value that follows a key go in with no comma.
 * Close writes no separator and pops a level, so each Begin call needs a matching End.
 */
#include "json_writer.h"

#include <cstdio>

namespace loomstep {

// A value right after Key only clears FAfterKey. At the top level, with FFirst empty, no comma is
// ever written.
void TJsonWriter::Separate()
{
    if (FAfterKey) {
        FAfterKey = false;
        return;
    }
    if (!FFirst.empty()) {
        if (!FFirst.back())
            FText += ',';
        FFirst.back() = false;
    }
}

TJsonWriter& TJsonWriter::Open(char C)
{
    Separate();
    FText += C;
    FFirst.push_back(true);
    return *this;
}

TJsonWriter& TJsonWriter::Close(char C)
{
    FText += C;
    FFirst.pop_back();
    return *this;
}

TJsonWriter& TJsonWriter::Key(std::string_view Name)
{
    String(Name);
    FText += ':';
    FAfterKey = true;
    return *this;
}

TJsonWriter& TJsonWriter::String(std::string_view Value)
{
    Separate();
    FText += '"';
    for (const char Ch : Value) {
        const auto C = static_cast<unsigned char>(Ch);
        switch (C) {
        case '"': FText += "\\\""; break;
        case '\\': FText += "\\\\"; break;
        case '\n': FText += "\\n"; break;
        case '\r': FText += "\\r"; break;
        case '\t': FText += "\\t"; break;
        default:
            if (C < 0x20) {
                char Buf[8];
                std::snprintf(Buf, sizeof Buf, "\\u%04x", C);
                FText += Buf;
            } else {
                FText += Ch;
            }
        }
    }
    FText += '"';
    return *this;
}

TJsonWriter& TJsonWriter::Number(std::int64_t Value)
{
    Separate();
    FText += std::to_string(Value);
    return *this;
}

TJsonWriter& TJsonWriter::Bool(bool Value)
{
    Separate();
    FText += Value ? "true" : "false";
    return *this;
}

TJsonWriter& TJsonWriter::Null()
{
    Separate();
    FText += "null";
    return *this;
}

}  // namespace loomstep
