// The quality mode's palette: variance-splitting median cut over a colour histogram, refined by
// k-means. Both steps minimise squared RGB error, the error a nearest-colour mapping makes.

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <tuple>
#include <unordered_map>

#include "quality.h"
#include "quantize.h"

namespace loomstep {

namespace {

// A colour with a weight: for a histogram point W is its pixel count, for a k-means centre the
// weight it gathered, and inside TCentreSearch W carries the centre's index instead.
struct TPoint {
    float R, G, B;
    double W;  // pixels in the bin
};

// A half-open range of the points; SplitBox reorders points only inside the range it is given, so
// boxes stay contiguous and never overlap.
struct TBox {
    std::size_t Begin, End;  // into the points
    double Error;            // squared error around the box's mean, weighted
};

// Weighted sums of a set of points: enough for its mean and its squared error around the mean.
struct TMoments {
    double W = 0, S[3] = {0, 0, 0}, Q = 0;

    void Add(const TPoint& T)
    {
        W += T.W;
        S[0] += T.W * T.R;
        S[1] += T.W * T.G;
        S[2] += T.W * T.B;
        Q += T.W * (double(T.R) * T.R + double(T.G) * T.G + double(T.B) * T.B);
    }
    // Q minus |S|²/W equals the weighted sum of squared distances to the mean. Example: red values
    // 0 and 10, weight 1 each, give W 2, S 10, Q 100, so 100 − 100/2 = 50, which is 5² + 5². An
    // empty set has error 0.
    double Error() const { return W > 0 ? Q - (S[0] * S[0] + S[1] * S[1] + S[2] * S[2]) / W : 0; }
    // The moments of the points in this set but not in O; SplitBox gets the right part this way
    // from the total and a left prefix.
    TMoments Minus(const TMoments& O) const { return {W - O.W, {S[0] - O.S[0], S[1] - O.S[1], S[2] - O.S[2]}, Q - O.Q}; }
};

TMoments MomentsOf(const std::vector<TPoint>& P, std::size_t Begin, std::size_t End)
{
    TMoments M;
    for (std::size_t I = Begin; I < End; ++I)
        M.Add(P[I]);
    return M;
}

double BoxError(const std::vector<TPoint>& P, std::size_t Begin, std::size_t End)
{
    return MomentsOf(P, Begin, End).Error();
}

// Splits the box along its widest-spread axis where the two halves' errors add up least.
std::size_t SplitBox(std::vector<TPoint>& P, const TBox& Box)
{
    // The caller only splits boxes of two or more points, and every point has positive weight, so
    // the division by W is defined.
    const TMoments Unsorted = MomentsOf(P, Box.Begin, Box.End);
    double Mean[3], Var[3] = {0, 0, 0};
    for (int C = 0; C < 3; ++C)
        Mean[C] = Unsorted.S[C] / Unsorted.W;
    for (std::size_t I = Box.Begin; I < Box.End; ++I) {
        Var[0] += P[I].W * (P[I].R - Mean[0]) * (P[I].R - Mean[0]);
        Var[1] += P[I].W * (P[I].G - Mean[1]) * (P[I].G - Mean[1]);
        Var[2] += P[I].W * (P[I].B - Mean[2]) * (P[I].B - Mean[2]);
    }
    // The axis with the largest weighted variance; on a tie max_element keeps the first, so red
    // wins over green and green over blue.
    const int Axis = int(std::max_element(Var, Var + 3) - Var);
    auto Key = [Axis](const TPoint& T) { return Axis == 0 ? T.R : Axis == 1 ? T.G : T.B; };
    std::sort(P.begin() + std::ptrdiff_t(Box.Begin), P.begin() + std::ptrdiff_t(Box.End),
              [&](const TPoint& A, const TPoint& B) { return Key(A) < Key(B); });
    // Totals of the whole box in sorted order, then a scan of the left part's running sums.
    const TMoments Total = MomentsOf(P, Box.Begin, Box.End);
    TMoments Left;
    double Best = -1;
    // Best below zero means no cut tried yet; if every neighbouring pair has equal keys, none is
    // tried and the box splits after its first point.
    std::size_t Cut = Box.Begin + 1;
    // I + 1 < End keeps at least one point on the right; each candidate costs constant time since
    // the right part is Total minus Left.
    for (std::size_t I = Box.Begin; I + 1 < Box.End; ++I) {
        Left.Add(P[I]);
        if (Key(P[I]) == Key(P[I + 1]))
            continue;  // equal keys stay together
        const double E = Left.Error() + Total.Minus(Left).Error();
        // Only a strictly smaller sum replaces Best, so among equal sums the earliest cut stays.
        if (Best < 0 || E < Best) {
            Best = E;
            Cut = I + 1;
        }
    }
    return Cut;
}

// Nearest centre by squared distance, searched outwards from the centres nearest in red.
class TCentreSearch {
public:
    explicit TCentreSearch(const std::vector<TPoint>& Centres)
    {
        for (std::size_t I = 0; I < Centres.size(); ++I)
            FByRed.push_back({Centres[I].R, Centres[I].G, Centres[I].B, double(I)});
        std::sort(FByRed.begin(), FByRed.end(), [](const TPoint& A, const TPoint& B) { return A.R < B.R; });
    }
    // Starts at the first centre whose red is not below R, scans up, then down from just before
    // it; a side stops once its red difference squared alone reaches Best, since centres further
    // along differ more in red. On equal distances the first centre tried wins.
    int Nearest(float R, float G, float B) const
    {
        const auto Start = std::lower_bound(FByRed.begin(), FByRed.end(), R,
                                            [](const TPoint& C, float V) { return C.R < V; });
        float Best = 1e30f;
        int Index = 0;
        auto Try = [&](const TPoint& C) {
            const float D = (C.R - R) * (C.R - R) + (C.G - G) * (C.G - G) + (C.B - B) * (C.B - B);
            if (D < Best) {
                Best = D;
                Index = int(C.W);
            }
        };
        for (auto It = Start; It != FByRed.end() && (It->R - R) * (It->R - R) < Best; ++It)
            Try(*It);
        for (auto It = Start; It != FByRed.begin();) {
            --It;
            if ((It->R - R) * (It->R - R) >= Best)
                break;
            Try(*It);
        }
        return Index;
    }

private:
    std::vector<TPoint> FByRed;  // W holds the centre's index
};

}  // namespace

TPalette CreateQualityPalette(std::span<const TPixels32> Pictures, int Colors, bool ReserveTransparent,
                              std::size_t MaxSamples)
{
    // At most 255 colours when index 0 is kept for transparency, 256 otherwise, and at least one.
    Colors = std::clamp(Colors, 1, ReserveTransparent ? 255 : 256);
    // A histogram of 6 bits a channel that keeps the sums, so that every bin's mean is exact.
    constexpr int Bins = 1 << 18;
    std::vector<std::uint32_t> Count(Bins, 0);
    std::vector<std::uint64_t> Sum(std::size_t(Bins) * 3, 0);
    std::size_t Total = 0;
    for (const auto& P : Pictures)
        Total += std::size_t(std::max(P.Width, 0)) * std::size_t(std::max(P.Height, 0));
    // Total / MaxSamples rounded up, so about MaxSamples pixels are read. Example: 1,000,000
    // pixels and 300,000 samples give Step 4, hence 250,000 samples.
    const std::size_t Step = std::max<std::size_t>(1, (Total + MaxSamples - 1) / std::max<std::size_t>(MaxSamples, 1));
    std::size_t Phase = 0;  // the first pixel of the next picture that the stride reaches
    for (const auto& P : Pictures) {
        const std::size_t N = std::size_t(std::max(P.Width, 0)) * std::size_t(std::max(P.Height, 0));
        std::size_t I = Phase;
        for (; I < N; I += Step) {
            const std::uint32_t C = P.Bits[I];
            const std::uint32_t R = (C >> 16) & 255, G = (C >> 8) & 255, B = C & 255;
            // Top 6 bits of each channel, red highest. Example: R 255, G 0, B 4 give (63 << 12) |
            // 1 = 258049.
            const std::size_t Bin = ((R >> 2) << 12) | ((G >> 2) << 6) | (B >> 2);
            ++Count[Bin];
            Sum[Bin * 3] += R;
            Sum[Bin * 3 + 1] += G;
            Sum[Bin * 3 + 2] += B;
        }
        // Carries the stride across pictures. Example: N 10, Step 4 reads 0, 4 and 8 and stops at
        // 12, so the next picture starts at 2; a picture shorter than Phase is skipped and Phase
        // drops by its size.
        Phase = I - N;
    }
    std::vector<TPoint> Points;
    // Pictures of few colours (drawings, screens) keep them exactly, which the bins would merge.
    {
        // Counts every pixel, not the samples, with the alpha byte masked off.
        std::unordered_map<std::uint32_t, std::uint64_t> Exact;
        bool Few = true;
        for (const auto& P : Pictures) {
            const std::size_t N = std::size_t(std::max(P.Width, 0)) * std::size_t(std::max(P.Height, 0));
            for (std::size_t I = 0; I < N && Few;) {
                const std::uint32_t C = P.Bits[I] & 0xFFFFFFu;
                std::size_t Run = 1;  // flat areas: one look-up a run
                while (I + Run < N && (P.Bits[I + Run] & 0xFFFFFFu) == C)
                    ++Run;
                Exact[C] += Run;
                I += Run;
                // Checked after every run, so the scan ends as soon as one colour too many is
                // seen.
                Few = Exact.size() <= std::size_t(Colors);
            }
            if (!Few)
                break;
        }
        if (Few) {
            for (const auto& [C, K] : Exact)
                Points.push_back({float((C >> 16) & 255), float((C >> 8) & 255), float(C & 255), double(K)});
            // Sorting removes the hash map's iteration order, so equal input gives the same
            // points.
            std::sort(Points.begin(), Points.end(), [](const TPoint& A, const TPoint& B) {
                return std::tie(A.R, A.G, A.B) < std::tie(B.R, B.G, B.B);
            });
        }
    }
    // Exact points replace the binned means entirely; with no pixels both are empty and the
    // palette falls back to black below.
    const bool Exactly = !Points.empty();
    for (std::size_t Bin = 0; Bin < std::size_t(Bins); ++Bin)
        if (const double W = Count[Bin]; W > 0 && !Exactly)
            Points.push_back({float(double(Sum[Bin * 3]) / W), float(double(Sum[Bin * 3 + 1]) / W),
                              float(double(Sum[Bin * 3 + 2]) / W), W});

    std::vector<TPoint> Centres;
    // No more points than colours: each point is its own centre, so exact colours are kept
    // unchanged.
    if (Points.size() <= std::size_t(Colors)) {
        Centres = Points;
    } else {
        std::vector<TBox> Boxes{{0, Points.size(), BoxError(Points, 0, Points.size())}};
        while (int(Boxes.size()) < Colors) {
            // The box with the largest error among those of two or more points; one-point boxes
            // rank -1, below any of them.
            auto It = std::max_element(Boxes.begin(), Boxes.end(), [](const TBox& A, const TBox& B) {
                return (A.End - A.Begin > 1 ? A.Error : -1) < (B.End - B.Begin > 1 ? B.Error : -1);
            });
            // Only one-point boxes are left, so fewer than Colors centres come out.
            if (It->End - It->Begin < 2)
                break;
            const TBox Box = *It;
            const std::size_t Cut = SplitBox(Points, Box);
            *It = {Box.Begin, Cut, BoxError(Points, Box.Begin, Cut)};
            Boxes.push_back({Cut, Box.End, BoxError(Points, Cut, Box.End)});
        }
        for (const TBox& Box : Boxes) {
            double W = 0, S[3] = {0, 0, 0};
            for (std::size_t I = Box.Begin; I < Box.End; ++I) {
                W += Points[I].W;
                S[0] += Points[I].W * Points[I].R;
                S[1] += Points[I].W * Points[I].G;
                S[2] += Points[I].W * Points[I].B;
            }
            Centres.push_back({float(S[0] / W), float(S[1] / W), float(S[2] / W), W});
        }
        // k-means: every bin to its nearest centre, every centre to the mean of its bins.
        std::vector<int> Owner(Points.size(), -1);
        // At most six rounds; it stops early once no point changes centre, when the centres
        // already equal their points' means.
        for (int Round = 0; Round < 6; ++Round) {
            const TCentreSearch Search(Centres);
            bool Moved = false;
            std::vector<double> Acc(Centres.size() * 4, 0.0);
            for (std::size_t I = 0; I < Points.size(); ++I) {
                const TPoint& T = Points[I];
                const int C = Search.Nearest(T.R, T.G, T.B);
                Moved = Moved || C != Owner[I];
                Owner[I] = C;
                double* A = &Acc[std::size_t(C) * 4];
                A[0] += T.W;
                A[1] += T.W * T.R;
                A[2] += T.W * T.G;
                A[3] += T.W * T.B;
            }
            if (!Moved)
                break;
            for (std::size_t C = 0; C < Centres.size(); ++C)
                if (const double* A = &Acc[C * 4]; A[0] > 0)
                    Centres[C] = {float(A[1] / A[0]), float(A[2] / A[0]), float(A[3] / A[0]), A[0]};
        }
    }
    // Most used first: the order does not matter to the coder, but it is stable for equal input.
    std::stable_sort(Centres.begin(), Centres.end(), [](const TPoint& A, const TPoint& B) { return A.W > B.W; });
    TPalette Palette;
    if (ReserveTransparent)
        Palette.push_back({0, 0, 0});
    auto Byte = [](float V) { return std::uint8_t(std::clamp(int(std::lround(V)), 0, 255)); };
    for (const TPoint& C : Centres)
        Palette.push_back({Byte(C.R), Byte(C.G), Byte(C.B)});
    // No centres (no pixels): one black entry, so a colour always follows the reserved one.
    if (Palette.size() == (ReserveTransparent ? 1u : 0u))
        Palette.push_back({0, 0, 0});
    return Palette;
}

// Reorders entries so those used by more images come first, then by more pixels, then by old
// position, and rewrites every image's indices in place. With Reserved, entry 0 stays put.
// Example: images {3, 1, 3} and pixels {5, 9, 7} give order 2, 0, 1.
TPalette RenumberByUse(const TPalette& Palette, bool Reserved, std::span<const std::span<std::uint8_t>> Images)
{
    const std::size_t Count = Palette.size();
    std::vector<std::uint64_t> Images_(Count, 0), Pixels(Count, 0);
    for (const auto& Image : Images) {
        std::array<std::uint64_t, 256> Used{};
        for (const std::uint8_t V : Image)
            ++Used[V];
        for (std::size_t C = 0; C < Count; ++C)
            if (Used[C] > 0) {
                ++Images_[C];
                Pixels[C] += Used[C];
            }
    }
    std::vector<int> Order(Count);
    std::iota(Order.begin(), Order.end(), 0);
    const auto First = Order.begin() + (Reserved && Count > 0 ? 1 : 0);
    std::stable_sort(First, Order.end(), [&](int A, int B) {
        return std::tie(Images_[std::size_t(A)], Pixels[std::size_t(A)]) > std::tie(Images_[std::size_t(B)], Pixels[std::size_t(B)]);
    });
    // To maps each old index to its new one, the inverse of Order.
    std::array<std::uint8_t, 256> To{};
    TPalette Out(Count);
    for (std::size_t I = 0; I < Count; ++I) {
        To[std::size_t(Order[I])] = std::uint8_t(I);
        Out[I] = Palette[std::size_t(Order[I])];
    }
    for (const auto& Image : Images)
        for (std::uint8_t& V : Image)
            V = To[V];
    return Out;
}

}  // namespace loomstep
