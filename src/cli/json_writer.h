#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace loomstep {

// Builds compact, valid JSON text; keys and values are added in order.
class TJsonWriter {
public:
    TJsonWriter& BeginObject() { return Open('{'); }
    TJsonWriter& EndObject() { return Close('}'); }
    TJsonWriter& BeginArray() { return Open('['); }
    TJsonWriter& EndArray() { return Close(']'); }
    TJsonWriter& Key(std::string_view Name);
    TJsonWriter& String(std::string_view Value);
    TJsonWriter& Number(std::int64_t Value);
    TJsonWriter& Bool(bool Value);
    TJsonWriter& Null();

    const std::string& Text() const { return FText; }

private:
    TJsonWriter& Open(char C);
    TJsonWriter& Close(char C);
    void Separate();

    std::string FText;
    std::vector<bool> FFirst;  // per open level: nothing written yet
    bool FAfterKey = false;
};

}  // namespace loomstep
