#pragma once

// The image search on the web, without widgets: the request to the service, the reading of its
// answers, paging, and the downloads of thumbnails and pictures. Everything the service answers
// is untrusted: addresses other than http(s) are dropped, every body has a size limit and a
// transfer timeout, and a picture is used only when its bytes are one of the formats we read.

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <vector>

class QNetworkAccessManager;

namespace loomstep {

namespace websearch_msg {
inline constexpr const char* NoKey = "No access key for the image search service is set. Enter it in Options.";
inline constexpr const char* NoMatch = "Your search did not match any images.";
inline constexpr const char* SearchError = "Error while searching images.";
// %1: a reason from FetchFailureReason.
inline constexpr const char* Unreachable = "The image search service could not be reached: %1.";
// %1: the HTTP status code.
inline constexpr const char* ErrorStatus = "The image search service answered with an error (HTTP %1).";
inline constexpr const char* BadServer =
    "The image search server must be an https:// address (http:// only on this computer). "
    "Correct it in Options.";
// %1: a reason from FetchFailureReason.
inline constexpr const char* PictureUnreachable = "The picture could not be downloaded: %1.";
inline constexpr const char* PictureErrorStatus = "The picture's server answered with an error (HTTP %1).";
inline constexpr const char* PictureUnusable =
    "Unable to open the image file.\r\n\r\nThis image might be damaged or recently removed from the Web.";
// %1: the folder.
inline constexpr const char* PictureNotWritten = "The downloaded picture could not be written to %1.";
inline constexpr const char* EnterKeywords = "Please enter the search string.";
}  // namespace websearch_msg

inline constexpr int ResultsPerPage = 12;
inline constexpr qint64 AnswerLimit = 4 << 20;      // bytes
inline constexpr qint64 ThumbnailLimit = 2 << 20;   // bytes
inline constexpr qint64 PictureLimit = 20 << 20;    // bytes
inline constexpr int TransferTimeout = 30000;       // milliseconds
inline constexpr const char* WebSearchUserAgent = "Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 5.0)";

// Keywords as the service's query wants them: letters, digits, "-", "." and "_" stay, a space
// becomes "+", every other character its UTF-8 bytes as %XX (uppercase hexadecimal).
QByteArray EncodeKeywords(const QString& Keywords);

// The server setting: scheme, host and an optional port. https for any host; http only for a
// loopback host, because the access key travels in the query. False when it is anything else.
bool CheckSearchServer(const QString& Server, QUrl& Base);

// The search request for Page: Base + "/api/" with key, q, image_type, pretty, per_page, page and
// safesearch, in that order.
QUrl SearchRequestUrl(const QUrl& Base, const QString& Key, const QByteArray& EncodedKeywords, int Page);

// True for an absolute http or https address with a host.
bool IsWebAddress(const QString& Address);

struct TSearchHit {
    QString PreviewURL;    // thumbnail
    QString WebformatURL;  // the picture
    QString PageURL;       // the picture's web page
};

enum class TAnswerKind : std::uint8_t { akHits, akNoMatch, akError };

struct TSearchAnswer {
    TAnswerKind Kind = TAnswerKind::akNoMatch;
    int TotalHits = 0;
    std::vector<TSearchHit> Hits;  // only the hits that are shown
    // The text shown in place of the results; empty with hits.
    QString Message() const;
};

// Reads an answer of the service. Empty or not JSON: no match; JSON whose fields cannot be read:
// an error; hits are shown only when their picture is a JPEG, GIF, BMP or PNG address and all
// three addresses are http(s).
TSearchAnswer ParseSearchAnswer(const QByteArray& Body);

struct TPager {
    int Page = 1;
    int Pages = 0;
    bool PrevEnabled = false;
    bool NextEnabled = false;
    QString Label;  // "Page n of m"; empty when there is nothing to page through
};
TPager PagerFor(int Page, int TotalHits);

enum class TPictureFormat : std::uint8_t { pfNone, pfGif, pfJpeg, pfPng, pfBmp };
// The format by the bytes' signature, whatever the address or the server says.
TPictureFormat PictureFormatOf(const QByteArray& Bytes);
QString PictureExtension(TPictureFormat Format);

enum class TFetchError : std::uint8_t {
    feNone, feNotWeb, feHostNotFound, feRefused, feTls, feTimeout, feStatus, feTooLarge, feCancelled, feNetwork
};
struct TFetchResult {
    TFetchError Error = TFetchError::feNone;
    int Status = 0;  // HTTP status, when an answer came
    QByteArray Body;
};
// Our own words for a failure: Qt's error strings contain the request's address, and with it the key.
QString FetchFailureReason(TFetchError Error, qint64 Limit);

// One outstanding download; abandoning it (Cancel or destroying the fetcher) never calls back.
using TFetchDone = std::function<void(const TFetchResult&)>;

// GET requests through the system proxy, with our user agent, a transfer timeout and a body limit
// (reading stops there). TLS errors are never ignored.
class TWebFetcher : public QObject {
public:
    explicit TWebFetcher(QObject* Parent = nullptr);
    ~TWebFetcher() override;

    int TimeoutMs = TransferTimeout;

    // Starts a download; Done runs later on this thread, unless it is cancelled first.
    QNetworkReply* Get(const QUrl& Url, qint64 Limit, TFetchDone Done);
    void Cancel(QNetworkReply* Reply);
    void CancelAll();
    int Running() const;

private:
    QNetworkAccessManager* FManager;
};

struct TResultsPage {
    std::vector<TSearchHit> Hits;
    TPager Pager;
    QString Message;  // shown instead of hits; empty with hits
};

struct TPictureResult {
    bool Ok = false;
    QString File;     // the downloaded picture, complete and readable
    QString Message;  // why not
};

// A search session: the keywords, the page shown, and the requests in flight. A newer search or
// page request cancels the one still running.
class TWebSearch : public QObject {
public:
    TWebSearch(const QString& Server, const QString& Key, const QString& WorkFolder, QObject* Parent = nullptr);

    TWebFetcher& Fetcher() { return *FFetcher; }

    int CurrentPage = 1;
    QByteArray CurrentSearch;  // encoded keywords

    std::function<void(const TResultsPage&)> OnResults;
    std::function<void(bool Busy)> OnBusyChanged;

    // False (with a message to OnResults) when nothing was sent: no key or a bad server.
    bool Search(const QString& Keywords);
    bool ShowPage(int Page);
    void Cancel();
    bool Busy() const { return FSearchReply || FPictureReply; }
    // The last answer's pager.
    const TPager& Pager() const { return FPager; }

    // A thumbnail's bytes (a picture by signature) or an empty array.
    void FetchThumbnail(const QString& Url, std::function<void(const QByteArray&)> Done);
    // Downloads a picture into a fresh file of the work folder, checks it and test-loads it.
    void DownloadPicture(const QString& Url, std::function<void(const TPictureResult&)> Done);

private:
    bool Request(int Page);
    void Answered(const TFetchResult& Result, int Page);
    void PictureFetched(const TFetchResult& Result, const std::function<void(const TPictureResult&)>& Done);

    QString FServer;
    QString FKey;
    QString FWorkFolder;
    TWebFetcher* FFetcher;
    QPointer<QNetworkReply> FSearchReply;
    QPointer<QNetworkReply> FPictureReply;
    std::vector<QPointer<QNetworkReply>> FThumbReplies;
    TPager FPager;
};

}  // namespace loomstep
