// Lossy LZW: at every code, a search of the dictionary EncodeLZW will hold for the string that
// costs least per pixel, counting the code's bits and the squared error its pixels add.

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <limits>

#include "quality.h"

namespace loomstep {

namespace {

constexpr int MaxCodes = 4096;
// Trie nodes one search may expand: enough for the strings that matter, bounded for speed.
constexpr int SearchBudget = 384;
// Colours near a pixel's own that may start a string.
constexpr int Neighbours = 8;
// An error that stays on the screen counts once for every frame it is seen, up to this many more:
// beyond that, still frames would take the bits the moving ones need.
constexpr float MostLasting = 3;
// The share of an error that counts where what shows through was written for the colour still
// wanted: it was weighed when it was written.
constexpr float SettledShare = 0.5f;
// Bits that taking another index than the preferred one is counted as.
constexpr float SwitchBits = 0.25f;

inline float Distance2(std::uint32_t A, std::uint32_t B)
{
    const int R = int((A >> 16) & 255) - int((B >> 16) & 255);
    const int G = int((A >> 8) & 255) - int((B >> 8) & 255);
    const int Bl = int(A & 255) - int(B & 255);
    return float(R * R + G * G + Bl * Bl);
}

class TLossyCoder {
public:
    TLossyCoder(const TLossyImage& Image, int BitsPerPixel)
        : FImage(Image), FPixel(Image.Indices.data()), FN(Image.Indices.size()), FM(std::max(BitsPerPixel, 2)),
          FClear(1 << FM), FShowThrough(!Image.Under.empty() && Image.TransparentIndex >= 0)
    {
        FPref.assign(Image.Indices.begin(), Image.Indices.end());
        FSwitch = std::max(Image.Lambda * SwitchBits, 1e-3f);
        const std::size_t Entries = Image.Palette ? std::min<std::size_t>(Image.Palette->size(), 256) : 0;
        for (std::size_t I = 0; I < Entries; ++I) {
            const TGIFColor& C = (*Image.Palette)[I];
            FColour[I] = (std::uint32_t(C.Red) << 16) | (std::uint32_t(C.Green) << 8) | C.Blue;
        }
        FBase.resize(FN);
        for (std::size_t K = 0; K < FN; ++K) {
            const int Own = Image.Nearest.empty() ? FPref[K] : Image.Nearest[K];
            FBase[K] = Own == Image.TransparentIndex ? 0.0f : Distance2(FColour[std::size_t(Own)], Image.Target[K]);
        }
        // Each colour's nearest others, the strings' first pixels besides the pixel's own.
        std::vector<std::pair<float, int>> Order;
        for (std::size_t I = 0; I < Entries; ++I) {
            Order.clear();
            for (std::size_t J = 0; J < Entries; ++J)
                if (J != I && int(J) != Image.TransparentIndex)
                    Order.push_back({Distance2(FColour[I], FColour[J]), int(J)});
            const std::size_t K = std::min<std::size_t>(Neighbours, Order.size());
            std::partial_sort(Order.begin(), Order.begin() + std::ptrdiff_t(K), Order.end());
            for (std::size_t J = 0; J < K; ++J)
                FNear[I][J] = std::int16_t(Order[J].second);
            for (std::size_t J = K; J < Neighbours; ++J)
                FNear[I][J] = -1;
        }
        Reset();
    }

    // Returns the bits of the codes, without the first clear code and the end code.
    std::size_t Run()
    {
        std::size_t Total = 0;
        int Prev = -1;  // the string written last, while its entry is still to be added
        std::bitset<256> Excluded;
        for (std::size_t J = 0; J < FN;) {
            const auto [Node, Length, Root] = Search(J, Prev, Excluded);
            // The string may run through the entry its first pixel adds (only trials so far).
            if (Prev >= 0)
                AddEntry(Prev, std::uint8_t(Root));
            Write(Node, Length, J);
            Total += std::size_t(CodeBits());
            J += std::size_t(Length);
            // The encoder ends the string here only because the next pixel's index does not
            // continue it: those that would must not start the next one.
            Excluded.reset();
            for (int C = FFirstChild[std::size_t(Node)]; C >= 0; C = FNextSibling[std::size_t(C)])
                Excluded.set(FLast[std::size_t(C)]);
            if (FFree >= MaxCodes - 1) {
                Reset();
                Prev = -1;
            } else {
                Prev = Node;
            }
        }
        return Total;
    }

private:
    struct TFound {
        int Node;
        int Length;
        int Root;
    };

    void Reset()
    {
        FFirstChild.fill(-1);
        for (int I = 0; I < FClear; ++I) {
            FLast[std::size_t(I)] = std::uint8_t(I);
            FParent[std::size_t(I)] = -1;
            FDepth[std::size_t(I)] = 1;
            FBelow[std::size_t(I)] = 0;
        }
        FFree = FClear + 2;
    }

    // Bits of the next code.
    int CodeBits() const
    {
        int Bits = FM + 1;
        while (Bits < 12 && FFree >= (1 << Bits))
            ++Bits;
        return Bits;
    }

    // Whether pixel K may be written as index X, and the squared error it then adds, weighted
    // by the frames it stays on the screen.
    bool Allowed(std::size_t K, int X, float& Error) const
    {
        const float Limit = FImage.Limit[K];
        if (Limit < 0) {
            Error = 0;
            return X == FPref[K];
        }
        float D;
        if (X == FImage.TransparentIndex) {
            if (!FShowThrough)
                return false;
            D = Distance2(FImage.Under[K], FImage.Target[K]);
        } else {
            D = Distance2(FColour[std::size_t(X)], FImage.Target[K]);
        }
        // An error left where the wanted colour has not changed was weighed when it was written.
        // Only what a choice adds to the nearest colour's error counts.
        Error = std::max(D - FBase[K], 0.0f) * (FImage.Lasting.empty() ? 1.0f : 1.0f + std::min(MostLasting, float(FImage.Lasting[K])));
        if (X == FImage.TransparentIndex && !FImage.Settled.empty() && FImage.Settled[K])
            Error *= SettledShare;
        // Other choices than the preferred one cost a little more, so that the dictionary keeps
        // to the strings of the preferred ones unless another string is clearly longer.
        if (X != FPref[K])
            Error += FSwitch;
        // The preferred index and colours as close as the nearest always are (whatever the
        // rounding of the limit).
        return D <= Limit || D <= FBase[K] || X == FPref[K];
    }

    void Link(int Node, int Parent, std::uint8_t Index)
    {
        FLast[std::size_t(Node)] = Index;
        FParent[std::size_t(Node)] = std::int16_t(Parent);
        FDepth[std::size_t(Node)] = std::uint16_t(FDepth[std::size_t(Parent)] + 1);
        FBelow[std::size_t(Node)] = 0;
        FFirstChild[std::size_t(Node)] = -1;
        FNextSibling[std::size_t(Node)] = FFirstChild[std::size_t(Parent)];
        FFirstChild[std::size_t(Parent)] = std::int16_t(Node);
        // How deep the strings below each ancestor reach, for the search's bound; a bound
        // that stays too high after a trial entry goes again only prunes less.
        const int Depth = FDepth[std::size_t(Node)];
        for (int A = Parent; A >= 0; A = FParent[std::size_t(A)]) {
            const int Below = Depth - FDepth[std::size_t(A)];
            if (FBelow[std::size_t(A)] >= Below)
                break;
            FBelow[std::size_t(A)] = std::uint16_t(Below);
        }
    }

    void Unlink(int Node)
    {
        FFirstChild[std::size_t(FParent[std::size_t(Node)])] = FNextSibling[std::size_t(Node)];
    }

    void AddEntry(int Parent, std::uint8_t Index) { Link(FFree++, Parent, Index); }

    // The string to write from pixel J: the one of least cost per pixel among those the
    // dictionary holds whose pixels all stay within their limits.
    TFound Search(std::size_t J, int Prev, const std::bitset<256>& Excluded)
    {
        // A code's bits, counted as the squared error they are worth.
        const float Bits = FImage.Lambda * float(CodeBits());
        TFound Best{-1, 0, -1};
        float BestCost = std::numeric_limits<float>::max();
        int Budget = SearchBudget;
        const bool Entry = Prev >= 0 && FFree < MaxCodes - 1;

        std::array<int, 3 + Neighbours> Roots;
        int RootCount = 0;
        auto AddRoot = [&](int X) {
            if (X < 0 || X >= FClear || Excluded.test(std::size_t(X)))
                return;
            for (int I = 0; I < RootCount; ++I)
                if (Roots[std::size_t(I)] == X)
                    return;
            Roots[std::size_t(RootCount++)] = X;
        };
        const int Pref = FPref[J];
        AddRoot(Pref);
        if (FImage.Limit[J] >= 0) {
            const int Own = FImage.Nearest.empty() ? Pref : FImage.Nearest[J];
            AddRoot(Own);
            if (FShowThrough)
                AddRoot(FImage.TransparentIndex);
            if (Own != FImage.TransparentIndex)
                for (const std::int16_t X : FNear[std::size_t(Own)])
                    AddRoot(X);
        }

        for (int R = 0; R < RootCount; ++R) {
            const int Root = Roots[std::size_t(R)];
            float RootError;
            if (!Allowed(J, Root, RootError))
                continue;
            // No string from this root can be longer than its longest (and the trial entry).
            if ((Bits + RootError) / float(2 + FBelow[std::size_t(Root)]) > BestCost)
                continue;
            // The entry the previous string and this first pixel make is already there for
            // the encoder when it reads on.
            if (Entry)
                Link(FFree, Prev, std::uint8_t(Root));
            FStack.clear();
            FStack.push_back({Root, RootError});
            while (!FStack.empty()) {
                const auto [Node, Error] = FStack.back();
                FStack.pop_back();
                const int Length = FDepth[std::size_t(Node)];
                const std::size_t K = J + std::size_t(Length);
                bool Ends = true;  // whether the encoder would stop after this string
                if (K < FN) {
                    const int Next = FPref[K];
                    const bool Expand = Budget-- > 0;
                    const std::size_t Pushed = FStack.size();
                    for (int C = FFirstChild[std::size_t(Node)]; C >= 0; C = FNextSibling[std::size_t(C)]) {
                        const int X = FLast[std::size_t(C)];
                        if (X == Next)
                            Ends = false;
                        float E;
                        if (!Expand || !Allowed(K, X, E))
                            continue;
                        // No string below C can cost less than its longest with no more error.
                        const float Reach = float(Length + 1 + FBelow[std::size_t(C)]);
                        if ((Bits + Error + E) / Reach <= BestCost)
                            FStack.push_back({C, Error + E});
                    }
                    // The closest continuation is tried first, so that a good string is known
                    // early and bounds the rest.
                    if (FStack.size() > Pushed + 1) {
                        auto Closest = std::min_element(FStack.begin() + std::ptrdiff_t(Pushed), FStack.end(),
                                                        [](const TOpen& A, const TOpen& B) { return A.Error < B.Error; });
                        std::iter_swap(Closest, FStack.end() - 1);
                    }
                }
                if (!Ends)
                    continue;
                const float Cost = (Bits + Error) / float(Length);
                if (Cost < BestCost || (Cost == BestCost && Length > Best.Length)) {
                    BestCost = Cost;
                    Best = {Node, Length, Root};
                }
            }
            if (Entry)
                Unlink(FFree);
        }
        if (Best.Node < 0) {
            // Nothing within the search: the exact choices, as plain coding reads them.
            int Node = Pref;
            if (Entry)
                Link(FFree, Prev, std::uint8_t(Pref));
            for (std::size_t K = J + 1; K < FN;) {
                int C = FFirstChild[std::size_t(Node)];
                while (C >= 0 && FLast[std::size_t(C)] != FPref[K])
                    C = FNextSibling[std::size_t(C)];
                if (C < 0)
                    break;
                Node = C;
                ++K;
            }
            if (Entry)
                Unlink(FFree);
            Best = {Node, FDepth[std::size_t(Node)], Pref};
        }
        return Best;
    }

    // Writes the string's indices from pixel J.
    void Write(int Node, int Length, std::size_t J)
    {
        for (int K = Length - 1; K >= 0; --K) {
            FPixel[J + std::size_t(K)] = FLast[std::size_t(Node)];
            Node = FParent[std::size_t(Node)];
        }
    }

    struct TOpen {
        int Node;
        float Error;
    };

    const TLossyImage& FImage;
    std::uint8_t* FPixel;
    std::size_t FN;
    int FM, FClear;
    bool FShowThrough;
    std::vector<std::uint8_t> FPref;
    float FSwitch;  // the cost of a choice other than the preferred one
    std::vector<float> FBase;  // every pixel's squared error in its nearest colour
    std::array<std::uint32_t, 256> FColour{};
    std::array<std::array<std::int16_t, Neighbours>, 256> FNear{};
    // The dictionary as a tree: each string's first child, next sibling, parent, last index,
    // length, and how much longer the longest string below it is.
    std::array<std::int16_t, MaxCodes> FFirstChild{}, FNextSibling{}, FParent{};
    std::array<std::uint8_t, MaxCodes> FLast{};
    std::array<std::uint16_t, MaxCodes> FDepth{}, FBelow{};
    int FFree = 0;
    std::vector<TOpen> FStack;
};

}  // namespace

std::size_t ApplyLossyLZW(const TLossyImage& Image, int BitsPerPixel)
{
    if (Image.Indices.empty())
        return 0;
    TLossyCoder Coder(Image, BitsPerPixel);
    return Coder.Run();
}

}  // namespace loomstep
