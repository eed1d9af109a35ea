/*
 * Tests the image-search import path in two layers. The first layer calls pure functions directly:
 * keyword encoding, server address checks, building the request URL, sorting answers into kinds
 * and hits, paging and detecting picture formats. The second layer uses TSession to drive a
 * TWebSearch against a local TFakeWebService through Qt's event loop. Each of these tests first
 * sets a fake answer per path with Set. It then calls Search, ShowPage or DownloadPicture and
 * waits for the results or download callback. The service records request lines and the user
 * agent, so tests check both what was sent and the message the user would see.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include <optional>

#include "fake_web_service.h"
#include "temp_dir.h"
#include "web_search.h"

// Test failures print Qt strings as text.
inline void PrintTo(const QString& S, std::ostream* Out) { *Out << '"' << S.toStdString() << '"'; }

namespace loomstep {
namespace {

using test::TFakeAnswer;
using test::TFakeWebService;

// Each case maps keywords to the exact bytes placed after q=. A space becomes '+', and letters,
// digits and -._ stay as they are. Reserved characters such as & = # + / are percent-encoded, so
// keywords can never start a new parameter or a fragment.
TEST(WebSearchRequest, KeywordsAreEncodedByteForByte)
{
    const struct {
        const char* In;
        const char* Out;
    } Cases[] = {
        {"red car", "red+car"},
        {"\xC3\xA9", "%C3%A9"},
        {"a-b.c_D9", "a-b.c_D9"},
        {"~", "%7E"},  // kept as is by the generic percent-encoder, not by the service's rule
        {"a&key=x#", "a%26key%3Dx%23"},
        {"1+1/2", "1%2B1%2F2"},
    };
    // Input goes through fromUtf8, so a non-ASCII character is encoded from its UTF-8 bytes, one
    // %XX triple per byte; streaming C.In names the failing case.
    for (const auto& C : Cases) EXPECT_EQ(EncodeKeywords(QString::fromUtf8(C.In)), QByteArray(C.Out)) << C.In;
}

TEST(WebSearchRequest, ServerMustBeHttpsOrLoopbackHttp)
{
    const struct {
        const char* Server;
        const char* Base;  // nullptr: refused
    } Cases[] = {
        {"https://images.example.org", "https://images.example.org"},
        {"https://images.example.org:8443/", "https://images.example.org:8443"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://localhost", "http://localhost"},
        {"http://[::1]:81", "http://[::1]:81"},
        {"http://images.example.org", nullptr},
        {"http://10.0.0.1", nullptr},
        {"ftp://images.example.org", nullptr},
        {"https://user:pw@images.example.org", nullptr},
        {"https://images.example.org/api/", nullptr},
        {"https://images.example.org/?x=1", nullptr},
        {"images.example.org", nullptr},
        {"", nullptr},
    };
    for (const auto& C : Cases) {
        QUrl Base;
        const bool Ok = CheckSearchServer(QString::fromLatin1(C.Server), Base);
        // The check must succeed exactly for the cases that list a Base.
        EXPECT_EQ(Ok, C.Base != nullptr) << C.Server;
        // Base is compared only for accepted servers; what it holds after a refusal is not part of
        // the contract.
        if (Ok && C.Base) {
            EXPECT_EQ(Base.toString(), QString::fromLatin1(C.Base)) << C.Server;
        }
    }
}

// The query order is fixed: key, q, image_type, pretty, per_page, page, safesearch. The key is
// percent-encoded (& becomes %26), while keywords arrive already encoded and are not encoded
// twice. per_page is 12, and page repeats the argument 3.
TEST(WebSearchRequest, ParametersInTheServicesOrder)
{
    QUrl Base;
    ASSERT_TRUE(CheckSearchServer(QStringLiteral("https://images.example.org:444"), Base));
    EXPECT_EQ(SearchRequestUrl(Base, QStringLiteral("12345-a&b"), EncodeKeywords(QStringLiteral("red car")), 3).toEncoded(),
              QByteArray("https://images.example.org:444/api/?key=12345-a%26b&q=red+car&image_type=all&pretty=true"
                         "&per_page=12&page=3&safesearch=true"));
}

// Anything that is not a JSON object (empty, HTML, an array, a truncated object) is akNoMatch. An
// object without a numeric totalHits, without a hits array of objects, or with a hit missing
// pageURL is akError. Among the six hits, .webp is dropped while jpg, JPEG, Png, gif and bmp are
// kept, so 5 are shown. Hits with a file: preview or a javascript: picture are dropped too; with
// none left the kind is akNoMatch but TotalHits still reads 2. totalHits is clamped: 1e300 gives
// 2147483647 and -4 gives 0.
TEST(WebSearchAnswer, KindsAndShownHits)
{
    const QByteArray Hit = R"({"previewURL":"https://p.example/t.png","webformatURL":"https://p.example/%1",)"
                           R"("pageURL":"https://p.example/page"})";
    // H builds one hit whose webformatURL ends in the given file name, so only the picture's name
    // differs between hits.
    auto H = [&](const char* Picture) { return QString::fromLatin1(Hit).arg(QLatin1String(Picture)).toLatin1(); };
    const struct {
        QByteArray Body;
        TAnswerKind Kind;
        int Shown;
        int Total;
    } Cases[] = {
        {"", TAnswerKind::akNoMatch, 0, 0},
        {"<html>busy</html>", TAnswerKind::akNoMatch, 0, 0},
        {"[1,2]", TAnswerKind::akNoMatch, 0, 0},
        {R"({"total":3})", TAnswerKind::akError, 0, 0},
        {R"({"totalHits":"3","hits":[]})", TAnswerKind::akError, 0, 0},
        {R"({"totalHits":3,"hits":[7]})", TAnswerKind::akError, 0, 0},
        {R"({"totalHits":3,"hits":[{"previewURL":"https://a/b.png","webformatURL":"https://a/b.png"}]})",
         TAnswerKind::akError, 0, 0},
        {R"({"totalHits":0,"hits":[]})", TAnswerKind::akNoMatch, 0, 0},
        {R"({"totalHits":5,"hits":[)" + H("a.jpg") + "," + H("b.JPEG") + "," + H("c.webp") + "," + H("d.Png") + "," +
             H("e.gif") + "," + H("f.bmp") + "]}",
         TAnswerKind::akHits, 5, 5},
        {R"({"totalHits":2,"hits":[)" + H("a.webp") + R"(,{"previewURL":"file:///etc/t.png",)"
             R"("webformatURL":"https://p.example/x.png","pageURL":"https://p.example/"},)"
             R"({"previewURL":"https://p.example/t.png","webformatURL":"javascript:alert(1)//.png",)"
             R"("pageURL":"https://p.example/"}]})",
         TAnswerKind::akNoMatch, 0, 2},
        {R"({"totalHits":1e300,"hits":[)" + H("a.png") + "]}", TAnswerKind::akHits, 1, 2147483647},
        {R"({"totalHits":-4,"hits":[)" + H("a.png") + "]}", TAnswerKind::akHits, 1, 0},
    };
    for (const auto& C : Cases) {
        const TSearchAnswer A = ParseSearchAnswer(C.Body);
        EXPECT_EQ(A.Kind, C.Kind) << C.Body.toStdString();
        EXPECT_EQ(int(A.Hits.size()), C.Shown) << C.Body.toStdString();
        // TotalHits is checked only for answers that are not errors.
        if (C.Kind != TAnswerKind::akError) {
            EXPECT_EQ(A.TotalHits, C.Total) << C.Body.toStdString();
        }
    }
    // "{" cannot be parsed as an object, so it reads as no match; "{}" parses but lacks the
    // fields, so it reads as a search error.
    EXPECT_EQ(ParseSearchAnswer("{").Message(), QString::fromLatin1(websearch_msg::NoMatch));
    EXPECT_EQ(ParseSearchAnswer("{}").Message(), QString::fromLatin1(websearch_msg::SearchError));
    // A kept hit's three addresses reach the result unchanged.
    const TSearchAnswer A = ParseSearchAnswer(R"({"totalHits":1,"hits":[)" + H("a.gif") + "]}");
    ASSERT_EQ(A.Hits.size(), 1u);
    EXPECT_EQ(A.Hits[0].PreviewURL, QStringLiteral("https://p.example/t.png"));
    EXPECT_EQ(A.Hits[0].WebformatURL, QStringLiteral("https://p.example/a.gif"));
    EXPECT_EQ(A.Hits[0].PageURL, QStringLiteral("https://p.example/page"));
}

// Thirty hits arrive but only ResultsPerPage are kept, so an answer longer than a page cannot
// overfill it.
TEST(WebSearchAnswer, ALongListShowsOnePage)
{
    QByteArray Body = R"({"totalHits":40,"hits":[)";
    for (int I = 0; I < 30; ++I)
        Body += QByteArray(I ? "," : "") + R"({"previewURL":"https://a/t.png","webformatURL":"https://a/p.png","pageURL":"https://a/"})";
    EXPECT_EQ(ParseSearchAnswer(Body + "]}").Hits.size(), std::size_t(ResultsPerPage));
}

// Pages is Total divided by 12, rounded up: 25 gives 3, 24 gives 2, 12 gives 1. Prev is enabled
// above page 1 and Next below the last page. With Total 0 there are no pages and the label is
// empty. A page below 1 is reported as page 1, still with 3 pages, but both buttons are off and
// the label is empty.
TEST(WebSearchAnswer, Pager)
{
    const struct {
        int Page, Total;
        int WantPage, Pages;
        bool Prev, Next;
        const char* Label;
    } Cases[] = {
        {1, 25, 1, 3, false, true, "Page 1 of 3"},
        {2, 25, 2, 3, true, true, "Page 2 of 3"},
        {3, 25, 3, 3, true, false, "Page 3 of 3"},
        {1, 24, 1, 2, false, true, "Page 1 of 2"},
        {1, 12, 1, 1, false, false, "Page 1 of 1"},
        {1, 0, 1, 0, false, false, ""},
        {0, 25, 1, 3, false, false, ""},
        {-2, 25, 1, 3, false, false, ""},
    };
    for (const auto& C : Cases) {
        const TPager P = PagerFor(C.Page, C.Total);
        EXPECT_EQ(P.Page, C.WantPage) << C.Page << ' ' << C.Total;
        EXPECT_EQ(P.Pages, C.Pages) << C.Page << ' ' << C.Total;
        EXPECT_EQ(P.PrevEnabled, C.Prev) << C.Page << ' ' << C.Total;
        EXPECT_EQ(P.NextEnabled, C.Next) << C.Page << ' ' << C.Total;
        EXPECT_EQ(P.Label, QString::fromLatin1(C.Label)) << C.Page << ' ' << C.Total;
    }
}

// The format is judged only by the leading bytes: GIF87a or GIF89a, the JPEG start bytes, the
// eight-byte PNG signature, or "BM" followed by enough bytes for a header. A bare "BM", HTML, a
// WebP header and empty input all give pfNone.
TEST(WebSearchAnswer, PictureFormatBySignature)
{
    const struct {
        QByteArray Bytes;
        TPictureFormat Format;
    } Cases[] = {
        {"GIF89a....", TPictureFormat::pfGif},
        {"GIF87a....", TPictureFormat::pfGif},
        {"GIF90a....", TPictureFormat::pfNone},
        {QByteArray("\xFF\xD8\xFF\xE0", 4), TPictureFormat::pfJpeg},
        {QByteArray("\x89PNG\r\n\x1A\n", 8), TPictureFormat::pfPng},
        {QByteArray("BM") + QByteArray(40, '\0'), TPictureFormat::pfBmp},
        {"BM", TPictureFormat::pfNone},
        {"<!DOCTYPE html>", TPictureFormat::pfNone},
        {"RIFF....WEBPVP8 ", TPictureFormat::pfNone},
        {"", TPictureFormat::pfNone},
    };
    for (const auto& C : Cases) EXPECT_EQ(PictureFormatOf(C.Bytes), C.Format) << C.Bytes.toStdString();
}

// A session against the fake service, with the last results it reported.
struct TSession {
    TFakeWebService Service;
    // Downloads go to the "work" subfolder of this temporary folder, as Folder() builds it.
    test::TTempDir Dir{"web-search"};
    std::unique_ptr<TWebSearch> Search;
    std::vector<TResultsPage> Results;
    // A fixed key lets tests match it in the request line and check that no message contains it.
    QString Key = QStringLiteral("1234567-0123456789abcdef0123456789");

    // An empty Server means the fake service's own address; WithKey false passes an empty key so
    // refusal can be tested.
    explicit TSession(QString Server = {}, bool WithKey = true)
    {
        // Service and Dir are declared before Search, so they are built before this body runs and
        // Base() and Folder() are ready here.
        Search = std::make_unique<TWebSearch>(Server.isEmpty() ? Service.Base() : Server,
                                              WithKey ? Key : QString(), Folder());
        // Stalled answers are cut off after 400 ms, so the tests that stall finish quickly.
        Search->Fetcher().TimeoutMs = 400;
        // Every reported page is kept, refusals and errors included, so tests can count reports.
        Search->OnResults = [this](const TResultsPage& R) { Results.push_back(R); };
    }
    QString Folder() const { return QString::fromStdString(Dir.Path().string()) + QStringLiteral("/work"); }
    // Runs the event loop for up to 5 s and returns false if fewer than N reports arrived.
    bool WaitResults(std::size_t N = 1) { return QTest::qWaitFor([&] { return Results.size() >= N; }, 5000); }
    // Blocks by running the event loop until the callback fires. On a timeout it records a test
    // failure and returns a default TPictureResult.
    TPictureResult Download(const QString& Url)
    {
        std::optional<TPictureResult> R;
        Search->DownloadPicture(Url, [&](const TPictureResult& P) { R = P; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return R.has_value(); }, 5000));
        return R.value_or(TPictureResult{});
    }
};

// The first request line must match exactly, asking for page 1; the second must carry the UTF-8
// keywords percent-encoded. A successful answer leaves Message empty.
TEST(WebSearchService, RequestLineAndUserAgent)
{
    TSession S;
    S.Service.Set("/api/", {200, S.Service.Answer(1, {S.Service.Base() + "/a.png"})});
    // Search returns true when a request was started. The first search is awaited before the
    // second, so both reach the service.
    ASSERT_TRUE(S.Search->Search(QStringLiteral("red car")));
    ASSERT_TRUE(S.WaitResults());
    ASSERT_TRUE(S.Search->Search(QString::fromUtf8("caf\xC3\xA9")));
    ASSERT_TRUE(S.WaitResults(2));
    ASSERT_EQ(S.Service.Requests.size(), 2);
    EXPECT_EQ(S.Service.Requests[0], QStringLiteral("GET /api/?key=") + S.Key +
                                         QStringLiteral("&q=red+car&image_type=all&pretty=true&per_page=12&page=1"
                                                        "&safesearch=true HTTP/1.1"));
    EXPECT_TRUE(S.Service.Requests[1].contains(QStringLiteral("&q=caf%C3%A9&"))) << S.Service.Requests[1].toStdString();
    EXPECT_EQ(S.Service.UserAgent, QByteArray(WebSearchUserAgent));
    ASSERT_EQ(S.Results[0].Hits.size(), 1u);
    EXPECT_TRUE(S.Results[0].Message.isEmpty());
}

// An answer of 25 total with 12 hits gives three pages. ShowPage(CurrentPage + 2) jumps straight
// from page 1 to page 3: it sends page=3, CurrentPage becomes 3, and only Prev is enabled.
TEST(WebSearchService, PagesThroughTwentyFiveHits)
{
    TSession S;
    QStringList Twelve;
    for (int I = 0; I < 12; ++I) Twelve << S.Service.Base() + QStringLiteral("/p%1.jpg").arg(I);
    S.Service.Set("/api/", {200, S.Service.Answer(25, Twelve)});
    S.Search->Search(QStringLiteral("cat"));
    ASSERT_TRUE(S.WaitResults());
    EXPECT_EQ(S.Results.back().Hits.size(), 12u);
    EXPECT_EQ(S.Results.back().Pager.Label, QStringLiteral("Page 1 of 3"));
    EXPECT_TRUE(S.Results.back().Pager.NextEnabled);
    EXPECT_FALSE(S.Results.back().Pager.PrevEnabled);
    // The answer is swapped before ShowPage, so the next request gets a one-hit body.
    S.Service.Set("/api/", {200, S.Service.Answer(25, {S.Service.Base() + "/last.gif"})});
    S.Search->ShowPage(S.Search->CurrentPage + 2);
    ASSERT_TRUE(S.WaitResults(2));
    EXPECT_EQ(S.Search->CurrentPage, 3);
    EXPECT_TRUE(S.Service.Requests.last().contains(QStringLiteral("&page=3&")));
    EXPECT_FALSE(S.Results.back().Pager.NextEnabled);
    EXPECT_TRUE(S.Results.back().Pager.PrevEnabled);
}

// Each case gets its own service and session. The message must name the cause, no hits may be
// shown, the key must not appear, and the search must no longer be Busy.
TEST(WebSearchService, FailuresNameTheirCauseAndNeverTheKey)
{
    quint16 ClosedPort = 0;
    {
        // A service is started and destroyed only to obtain a port that nothing listens on, giving
        // a refused connection.
        TFakeWebService Gone;
        ClosedPort = Gone.Port();
    }
    enum TServer { Plain, Tls, Closed };
    const struct {
        const char* Name;
        TFakeAnswer Answer;
        TServer Server;
        QString Message;
    } Cases[] = {
        {"status", {503, "down"}, Plain, QStringLiteral("The image search service answered with an error (HTTP 503).")},
        {"stalled", {200, {}, true}, Plain,
         QStringLiteral("The image search service could not be reached: no answer within 30 seconds.")},
        {"oversized", {200, QByteArray(AnswerLimit + 1, ' ')}, Plain,
         QStringLiteral("The image search service could not be reached: the answer is larger than 4 MiB.")},
        {"not json", {200, "<html></html>"}, Plain, QString::fromLatin1(websearch_msg::NoMatch)},
        {"fields", {200, R"({"hits":3})"}, Plain, QString::fromLatin1(websearch_msg::SearchError)},
        {"tls", {200, "{}"}, Tls,
         QStringLiteral("The image search service could not be reached: the secure connection could not be established.")},
        {"refused", {200, "{}"}, Closed,
         QStringLiteral("The image search service could not be reached: the connection was refused.")},
    };
    for (const auto& C : Cases) {
        TFakeWebService Service;
        Service.Set("/api/", C.Answer);
        // Tls sends https to the plain fake service so the secure connection fails, and Closed
        // uses the freed port.
        const QString Server = C.Server == Plain ? Service.Base()
                               : C.Server == Tls ? QStringLiteral("https://127.0.0.1:%1").arg(Service.Port())
                                                 : QStringLiteral("http://127.0.0.1:%1").arg(ClosedPort);
        TSession S(Server);
        ASSERT_TRUE(S.Search->Search(QStringLiteral("car"))) << C.Name;
        ASSERT_TRUE(S.WaitResults()) << C.Name;
        EXPECT_EQ(S.Results[0].Message, C.Message) << C.Name;
        EXPECT_TRUE(S.Results[0].Hits.empty()) << C.Name;
        EXPECT_FALSE(S.Results[0].Message.contains(S.Key)) << C.Name;
        EXPECT_FALSE(S.Search->Busy()) << C.Name;
    }
}

// Without a key, Search returns false and reports NoKey at once, with no waiting. The 50 ms wait
// gives a stray request time to arrive before checking that none did. A plain http server that is
// not loopback is refused the same way, with BadServer.
TEST(WebSearchService, NothingIsSentWithoutKeyOrToAPlainHttpHost)
{
    {
        TSession S({}, false);
        S.Service.Set("/api/", {200, S.Service.Answer(1, {S.Service.Base() + "/a.png"})});
        EXPECT_FALSE(S.Search->Search(QStringLiteral("car")));
        ASSERT_EQ(S.Results.size(), 1u);
        EXPECT_EQ(S.Results[0].Message, QString::fromLatin1(websearch_msg::NoKey));
        QTest::qWait(50);
        EXPECT_TRUE(S.Service.Requests.isEmpty());
    }
    TSession S(QStringLiteral("http://images.example.org"));
    EXPECT_FALSE(S.Search->Search(QStringLiteral("car")));
    ASSERT_EQ(S.Results.size(), 1u);
    EXPECT_EQ(S.Results[0].Message, QString::fromLatin1(websearch_msg::BadServer));
}

// The first search stalls. A second search must replace it, so only the second one's results are
// ever reported.
TEST(WebSearchService, ANewerSearchCancelsTheRunningOne)
{
    TSession S;
    S.Service.Set("/api/", {200, {}, true});
    S.Search->Search(QStringLiteral("slow"));
    // Waiting until the service has seen the first request makes sure it is in flight when it is
    // replaced.
    ASSERT_TRUE(QTest::qWaitFor([&] { return S.Service.Requests.size() == 1; }, 5000));
    S.Service.Set("/api/", {200, S.Service.Answer(1, {S.Service.Base() + "/a.png"})});
    S.Search->Search(QStringLiteral("fast"));
    ASSERT_TRUE(S.WaitResults());
    QTest::qWait(600);  // past the stalled request's timeout: it must not report anything
    ASSERT_EQ(S.Results.size(), 1u);
    EXPECT_EQ(S.Results[0].Hits.size(), 1u);
}

// A good download is saved in Folder() under a "searchimage-" prefix, with the extension taken
// from its bytes: PNG bytes served at .jpg end in .png, and the file holds exactly the served
// bytes. Each failure gives Ok false, an empty File and its cause. HTML, or a PNG signature
// followed by junk, is unusable; a status error names its code; a stalled answer times out.
TEST(WebSearchDownload, PictureIsCheckedAndGetsAFreshFile)
{
    TSession S;
    S.Service.Set("/good.jpg", {200, test::PngBytes(5, 4, 0xFF00FF00)});
    S.Service.Set("/page.jpg", {200, "<html>not a picture</html>"});
    S.Service.Set("/broken.png", {200, QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(100, 'x')});
    S.Service.Set("/error.png", {500, "oops"});
    // The eight signature bytes plus PictureLimit bytes put this answer just over the limit.
    S.Service.Set("/huge.png", {200, QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(PictureLimit, 'x')});
    S.Service.Set("/stall.png", {200, {}, true});

    const TPictureResult Good = S.Download(S.Service.Base() + "/good.jpg");
    ASSERT_TRUE(Good.Ok) << Good.Message.toStdString();
    EXPECT_TRUE(Good.File.startsWith(S.Folder() + QStringLiteral("/searchimage-")));
    EXPECT_TRUE(Good.File.endsWith(QStringLiteral(".png")));  // by its bytes, not its address
    QFile F(Good.File);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(F.readAll(), test::PngBytes(5, 4, 0xFF00FF00));

    const QString Unusable = QString::fromLatin1(websearch_msg::PictureUnusable);
    const struct {
        const char* Path;
        QString Message;
    } Failures[] = {
        {"/page.jpg", Unusable},
        {"/broken.png", Unusable},
        {"/error.png", QStringLiteral("The picture's server answered with an error (HTTP 500).")},
        {"/huge.png", QStringLiteral("The picture could not be downloaded: the answer is larger than 20 MiB.")},
        {"/stall.png", QStringLiteral("The picture could not be downloaded: no answer within 30 seconds.")},
    };
    for (const auto& C : Failures) {
        const TPictureResult R = S.Download(S.Service.Base() + QLatin1String(C.Path));
        EXPECT_FALSE(R.Ok) << C.Path;
        EXPECT_TRUE(R.File.isEmpty()) << C.Path;
        EXPECT_EQ(R.Message, C.Message) << C.Path;
    }
    // No half-written or rejected file is left to be taken for a picture later.
    EXPECT_EQ(QDir(S.Folder()).entryList(QDir::Files).size(), QDir(S.Folder()).exists(Good.File) ? 1 : 0);
    // Downloading the same address again gives a file that is left alone in the folder, so the
    // earlier download does not stay beside it.
    const TPictureResult Again = S.Download(S.Service.Base() + "/good.jpg");
    ASSERT_TRUE(Again.Ok);
    EXPECT_EQ(QDir(S.Folder()).entryList(QDir::Files), QStringList{QFileInfo(Again.File).fileName()});
    // A file: address is refused rather than read.
    EXPECT_FALSE(S.Download(QStringLiteral("file:///etc/passwd")).Ok);
}

}  // namespace
}  // namespace loomstep
