#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace loomstep {

// Reads a GIF byte sequence from memory. A read that cannot be completed raises
// "Premature end of data" and leaves the position where it was.
class TGIFReader {
public:
    explicit TGIFReader(std::span<const std::uint8_t> Data, std::size_t Position = 0)
        : FData(Data), FPosition(Position < Data.size() ? Position : Data.size())
    {
    }

    std::size_t Position() const { return FPosition; }
    void SetPosition(std::size_t P) { FPosition = P < FData.size() ? P : FData.size(); }
    std::size_t Size() const { return FData.size(); }
    std::size_t Remaining() const { return FData.size() - FPosition; }
    bool AtEnd() const { return FPosition >= FData.size(); }

    // The byte at a position (which must be inside the data), without moving.
    std::uint8_t ByteAt(std::size_t P) const { return FData[P]; }
    // The next byte without moving, or -1 at the end.
    int Peek() const { return AtEnd() ? -1 : FData[FPosition]; }

    std::uint8_t ReadByte();
    std::uint16_t ReadWord();
    std::uint32_t ReadDWord();
    // Exactly N bytes as a view into the data.
    std::span<const std::uint8_t> Take(std::size_t N);
    // Up to N bytes; fewer only at the end of the data.
    std::span<const std::uint8_t> TakeSome(std::size_t N);
    void Skip(std::size_t N) { (void)Take(N); }

private:
    std::span<const std::uint8_t> FData;
    std::size_t FPosition;
};

// Appends GIF bytes to a buffer.
class TGIFWriter {
public:
    explicit TGIFWriter(std::vector<std::uint8_t>& Out) : FOut(Out) {}

    void WriteByte(std::uint8_t B) { FOut.push_back(B); }
    void WriteWord(std::uint16_t W)
    {
        FOut.push_back(std::uint8_t(W & 0xFF));
        FOut.push_back(std::uint8_t(W >> 8));
    }
    void WriteDWord(std::uint32_t D)
    {
        WriteWord(std::uint16_t(D & 0xFFFF));
        WriteWord(std::uint16_t(D >> 16));
    }
    void Write(std::span<const std::uint8_t> Bytes) { FOut.insert(FOut.end(), Bytes.begin(), Bytes.end()); }
    std::vector<std::uint8_t>& Buffer() { return FOut; }

private:
    std::vector<std::uint8_t>& FOut;
};

}  // namespace loomstep
